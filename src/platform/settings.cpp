#include "platform/settings.h"

#include <sqlite3.h>

#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"

namespace plat {

int MemorySettings::getInt(const std::string& key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto p = std::get_if<int>(&it->second)) return *p;
    return def;
}

float MemorySettings::getFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto p = std::get_if<float>(&it->second)) return *p;
    return def;
}

std::string MemorySettings::getString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto p = std::get_if<std::string>(&it->second)) return *p;
    return def;
}

void MemorySettings::setInt(const std::string& key, int v) { values_[key] = v; dirty_[key] = true; }
void MemorySettings::setFloat(const std::string& key, float v) { values_[key] = v; dirty_[key] = true; }
void MemorySettings::setString(const std::string& key, const std::string& v) { values_[key] = v; dirty_[key] = true; }
bool MemorySettings::hasKey(const std::string& key) const { return values_.count(key) != 0; }
void MemorySettings::deleteKey(const std::string& key) { values_.erase(key); dirty_[key] = true; }
void MemorySettings::deleteAll() { values_.clear(); dirty_.clear(); wipe_ = true; }

SqliteSettings::SqliteSettings(std::string path) : path_(std::move(path)) {
    if (open() && load()) return;
    close();
    Log::write("Settings store unreadable, starting empty: " + path_);
    std::string aside = path_ + ".corrupt";
    Files::remove(aside);
    std::rename(path_.c_str(), aside.c_str());
    Files::remove(path_ + "-journal");
    values_.clear();
    if (!open() || !load()) {
        close();
        Log::write("Settings store cannot be created; settings will not persist: " + path_);
    }
}

SqliteSettings::~SqliteSettings() { close(); }

void SqliteSettings::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool SqliteSettings::open() {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db_, 2000);
    const char* ddl =
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL,"
        " ival INTEGER, fval REAL, sval TEXT);";
    return sqlite3_exec(db_, ddl, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteSettings::load() {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, ival, fval, sval FROM prefs", -1, &st, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!k) continue;
        switch (sqlite3_column_int(st, 1)) {
        case 0: values_[k] = sqlite3_column_int(st, 2); break;
        case 1: values_[k] = static_cast<float>(sqlite3_column_double(st, 3)); break;
        default: {
            const unsigned char* s = sqlite3_column_text(st, 4);
            int n = sqlite3_column_bytes(st, 4);
            values_[k] = std::string(s ? reinterpret_cast<const char*>(s) : "", static_cast<size_t>(n));
        }
        }
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

bool SqliteSettings::save() {
    ++saves_;
    if (!db_) return false;
    if (!wipe_ && dirty_.empty()) return true;
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok && wipe_) ok = sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* up = nullptr;
    sqlite3_stmt* del = nullptr;
    if (ok) ok = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO prefs(key, kind, ival, fval, sval) VALUES(?,?,?,?,?)", -1, &up, nullptr) == SQLITE_OK;
    if (ok) ok = sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?", -1, &del, nullptr) == SQLITE_OK;
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        const std::string& key = it->first;
        auto v = values_.find(key);
        sqlite3_stmt* st = v == values_.end() ? del : up;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (v != values_.end()) {
            if (auto i = std::get_if<int>(&v->second)) { sqlite3_bind_int(st, 2, 0); sqlite3_bind_int(st, 3, *i); }
            else if (auto f = std::get_if<float>(&v->second)) { sqlite3_bind_int(st, 2, 1); sqlite3_bind_double(st, 4, *f); }
            else {
                auto& s = std::get<std::string>(v->second);
                sqlite3_bind_int(st, 2, 2);
                sqlite3_bind_text(st, 5, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
        }
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(up);
    sqlite3_finalize(del);
    if (ok) ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        Log::write(std::string("Settings save failed: ") + sqlite3_errmsg(db_));
        return false;
    }
    dirty_.clear();
    wipe_ = false;
    return true;
}

} // namespace plat
