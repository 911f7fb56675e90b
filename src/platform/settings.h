#pragma once
#include <map>
#include <memory>
#include <string>
#include <variant>

struct sqlite3;

namespace plat {

class SaveReport;

// The persistent key-value settings store. Writes are visible at once and
// become durable at save(), which commits every change in one transaction.
class Settings {
public:
    virtual ~Settings() = default;
    virtual int getInt(const std::string& key, int def = 0) const = 0;
    virtual float getFloat(const std::string& key, float def = 0.0f) const = 0;
    virtual std::string getString(const std::string& key, const std::string& def = "") const = 0;
    virtual void setInt(const std::string& key, int v) = 0;
    virtual void setFloat(const std::string& key, float v) = 0;
    virtual void setString(const std::string& key, const std::string& v) = 0;
    virtual bool hasKey(const std::string& key) const = 0;
    virtual void deleteKey(const std::string& key) = 0;
    virtual void deleteAll() = 0;
    virtual bool save() = 0;
    // Changes with every change of a value: what a caller derives from the
    // values holds while it stays.
    unsigned revision() const { return revision_; }

protected:
    unsigned revision_ = 0;
};

using SettingValue = std::variant<int, float, std::string>;

// In-memory store: the base of the SQLite store and a fixture for tests.
class MemorySettings : public Settings {
public:
    int getInt(const std::string& key, int def = 0) const override;
    float getFloat(const std::string& key, float def = 0.0f) const override;
    std::string getString(const std::string& key, const std::string& def = "") const override;
    void setInt(const std::string& key, int v) override;
    void setFloat(const std::string& key, float v) override;
    void setString(const std::string& key, const std::string& v) override;
    bool hasKey(const std::string& key) const override;
    void deleteKey(const std::string& key) override;
    void deleteAll() override;
    bool save() override { ++saves_; return true; }
    int saveCount() const { return saves_; }

protected:
    std::map<std::string, SettingValue> values_;
    // Keys changed or deleted since the last save.
    std::map<std::string, bool> dirty_;
    bool wipe_ = false;
    int saves_ = 0;
};

class SqliteSettings : public MemorySettings {
public:
    struct Options {
        int busyTimeoutMs = 2000;
        // A store another process holds is tried once more, this long.
        int retryTimeoutMs = 10000;
    };
    // Opens (or creates) the database. Only a file SQLite reports as damaged
    // (not a database, corrupt) is moved aside, with its journal, to
    // "<path>.corrupt" (then ".corrupt.1", ...: earlier copies are kept) and
    // replaced. A store that stays busy or cannot be opened for writing is
    // left as it is: read-only for this run, or in memory when it cannot be
    // read either; saves then fail and say so.
    explicit SqliteSettings(std::string path);
    SqliteSettings(std::string path, Options options);
    ~SqliteSettings() override;
    bool save() override;
    const std::string& path() const { return path_; }
    // True when this run's changes cannot reach the file.
    bool readOnly() const { return readOnly_; }
    // Where a failed save is reported (and retried from), and a success.
    void reportTo(SaveReport* report) { report_ = report; }
    // Saves asked for while held are made as one at releaseSaves(): the
    // window's start-up writes cost one commit, after the first frame.
    void holdSaves() { held_ = true; }
    bool releaseSaves() {
        bool was = held_;
        held_ = false;
        return was ? save() : true;
    }

private:
    int open(bool writable, int timeoutMs);
    int load();
    int openAndLoad(bool writable, int timeoutMs);
    void close();
    void setAside();
    std::string path_;
    Options options_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    bool held_ = false;
    SaveReport* report_ = nullptr;
    bool report(bool saved);
};

} // namespace plat
