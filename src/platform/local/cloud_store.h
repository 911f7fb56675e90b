#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database.h"
#include "platform/database_rules.h"

struct sqlite3;
struct sqlite3_stmt;

namespace plat::local {

// One prepared statement; finalized when it goes out of scope.
class SqlStatement {
public:
    SqlStatement() = default;
    SqlStatement(sqlite3* db, const char* sql);
    ~SqlStatement();
    SqlStatement(SqlStatement&& o) noexcept;
    SqlStatement& operator=(SqlStatement&& o) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool ok() const { return st_ != nullptr; }
    SqlStatement& bind(int index, std::string_view text);
    SqlStatement& bind(int index, int64_t value);
    SqlStatement& bindNull(int index);
    // True on a row; false when done or failed (failed() tells which).
    bool next();
    // Steps to the end; true when the statement succeeded.
    bool run();
    bool failed() const { return failed_; }
    bool isNull(int column) const;
    // Text of a column (a blob as its bytes); nullopt for NULL.
    std::optional<std::string> text(int column) const;
    int64_t int64(int column) const;

private:
    sqlite3_stmt* st_ = nullptr;
    bool failed_ = false;
};

// The embedded cloud's SQLite file ("cloud.db" in the cloud folder), shared
// by the authentication service, the database and the operator tool of every
// process on the machine. WAL mode, so readers never wait for a writer; a
// busy timeout, so a writer waits for another process's short transaction
// instead of failing. The file is outside input: every row read from it is
// checked before use, and a file that is not a database only makes requests
// fail.
class CloudStore {
public:
    static constexpr const char* kFileName = "cloud.db";

    CloudStore(std::string cloudDir, int busyTimeoutMs = 5000);
    ~CloudStore();
    CloudStore(const CloudStore&) = delete;
    CloudStore& operator=(const CloudStore&) = delete;

    // Opens the file (creating the folder and the tables) unless it is open.
    // False with a reason when the file cannot serve.
    bool open(std::string& error);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const std::string& dir() const { return dir_; }
    std::string path() const;

    SqlStatement prepare(const char* sql);
    bool exec(const char* sql);
    // A write transaction, taken at once so that it never has to upgrade.
    bool begin();
    bool commit();
    void rollback();
    std::string lastError() const;

    // The node tree: one row per value, keyed by its full path.
    using Row = NodeRow;
    enum class ReadResult { Ok, Failed, TooLarge };
    // Rows at and under path ("" for every row), in path order.
    ReadResult readTree(const std::string& path, size_t maxRows, std::vector<Row>& out);
    // Replaces the subtree at path with one value (removing values of its
    // ancestors, which become parents) and logs the change; one transaction.
    bool writeValue(const std::string& path, const std::string& value);
    // Removes the subtree at path and logs the change; one transaction.
    bool removeTree(const std::string& path);
    // Within an open transaction: the same two steps without their own.
    bool writeValueLocked(const std::string& path, const std::string& value);
    bool removeTreeLocked(const std::string& path);

    // The change log that tells other processes which paths were written.
    struct Change {
        int64_t seq = 0;
        std::string path;
    };
    std::optional<int64_t> lastChange();
    std::optional<int64_t> firstChange();
    // At most `limit` changes after `seq`, in order; nullopt when the log
    // cannot be read.
    std::optional<std::vector<Change>> changesAfter(int64_t seq, int limit);

    // Entries older than this many changes are pruned as writes add more.
    static constexpr int64_t kChangeLogKeep = 5000;

private:
    bool logChange(const std::string& path);
    std::string dir_;
    int busyTimeoutMs_;
    sqlite3* db_ = nullptr;
};

// The database's rules for paths and values, shared with the network client.
using plat::kMaxPathBytes;
using plat::kMaxPathDepth;
using plat::kMaxSnapshotRows;
using plat::kMaxValueBytes;
using plat::snapshotFromRows;
using plat::splitPath;
using plat::validDeviceId;
using plat::validPath;
using plat::validUtf8;
using plat::validValue;

// Milliseconds since 1970 by the system clock.
int64_t systemNowMs();
// Random bytes as lower-case hex.
std::string randomHex(size_t bytes);
// A one-way digest (hex) under which secrets such as session tokens are kept.
std::string digestHex(std::string_view secret);

} // namespace plat::local

namespace plat::local {

// The operator's view of the accounts (the cloud tool).
struct CloudUser {
    std::string uid, email, displayName, provider;
    int64_t createdMs = 0;
};
// Every account in creation order; nullopt when the file cannot be read.
std::optional<std::vector<CloudUser>> listUsers(CloudStore& store);
// The id of the account with this id or e-mail address (any case).
std::optional<std::string> findUser(CloudStore& store, const std::string& uidOrEmail);
// Removes the account, its sessions, logins and reset codes, and every node
// under its id ("player_progress/<uid>", ...), in one transaction. Returns
// the number of values removed, or nullopt when it failed.
std::optional<int> removeUser(CloudStore& store, const std::string& uid);

} // namespace plat::local
