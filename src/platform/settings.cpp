/*
 * Keeps settings in a map in memory and, for the SQLite store, mirrors them to one table. Getters
 * and setters touch only the maps. The SQLite constructor reads the whole table once, and save()
 * writes back the keys collected in dirty_, preceded by a full delete when wipe_ is set. The
 * constructor also settles how the run works: writable, read-only, or in memory alone, and save()
 * follows that choice.
 */
#include "platform/settings.h"

#include <sqlite3.h>

#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"

namespace plat {

// A value stored under another type counts as missing, without conversion: after setFloat("a",
// 2.0f), getInt("a", 7) returns 7 although hasKey("a") is true. The other getters work alike.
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

// Setting a key marks it dirty even when the value is unchanged. save() looks only at the keys of
// dirty_, not at the flag.
void MemorySettings::setInt(const std::string& key, int v) { values_[key] = v; dirty_[key] = true; }
void MemorySettings::setFloat(const std::string& key, float v) { values_[key] = v; dirty_[key] = true; }
void MemorySettings::setString(const std::string& key, const std::string& v) { values_[key] = v; dirty_[key] = true; }
bool MemorySettings::hasKey(const std::string& key) const { return values_.count(key) != 0; }
// The key stays in dirty_ after leaving values_; that combination is how save() recognises a
// deletion.
void MemorySettings::deleteKey(const std::string& key) { values_.erase(key); dirty_[key] = true; }
// The wipe covers every earlier change, so the dirty keys can go. Keys set afterwards become dirty
// again and are written after the wipe.
void MemorySettings::deleteAll() { values_.clear(); dirty_.clear(); wipe_ = true; }

namespace {
// These tests compare primary result codes, so the functions below mask extended codes with 0xFF
// first: SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY.
bool damaged(int rc) { return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT; }
bool busy(int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; }
} // namespace

SqliteSettings::SqliteSettings(std::string path) : SqliteSettings(std::move(path), Options{}) {}

// Tries the strongest mode first and falls back step by step. Each openAndLoad() starts from a
// closed handle and empty values, so a failed attempt leaves nothing for the next.
SqliteSettings::SqliteSettings(std::string path, Options options) : path_(std::move(path)), options_(options) {
    int rc = openAndLoad(true, options_.busyTimeoutMs);
    if (rc == SQLITE_OK) return;
    if (busy(rc)) {
        Log::write("Settings store busy, trying again: " + path_);
        rc = openAndLoad(true, options_.retryTimeoutMs);
        if (rc == SQLITE_OK) return;
    }
    // Tested apart from the busy case because the second attempt may be the one that finds the
    // damage.
    if (damaged(rc)) {
        Log::write(std::string("Settings store damaged (") + sqlite3_errstr(rc) + "), set aside, starting empty: " + path_);
        setAside();
        rc = openAndLoad(true, options_.busyTimeoutMs);
        if (rc == SQLITE_OK) return;
    }
    // Busy, no access or an I/O error: the file is left as it was. What can
    // be read serves this run; nothing is written.
    readOnly_ = true;
    std::string why = sqlite3_errstr(rc);
    if (!damaged(rc) && openAndLoad(false, options_.busyTimeoutMs) == SQLITE_OK) {
        Log::write("Settings store not writable (" + why + "), read-only for this run: " + path_);
        return;
    }
    close();
    values_.clear();
    Log::write("Settings store unusable (" + why + "), in memory for this run; settings will not persist: " + path_);
}

SqliteSettings::~SqliteSettings() { close(); }

// Clearing the pointer makes repeated calls harmless. SQLite refuses to close a connection with
// open statements, so load() and save() finalize theirs before returning.
void SqliteSettings::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

// The damaged file and its journal go to the first free numbered name; a
// journal is never deleted (it could belong to another process's write).
void SqliteSettings::setAside() {
    std::string aside = path_ + ".corrupt";
    // A name is free only when its journal name is free too, so the pair keeps one number. With
    // ".corrupt" and ".corrupt.1" taken, the loop stops at ".corrupt.2".
    for (int n = 1; Files::exists(aside) || Files::exists(aside + "-journal"); ++n) aside = path_ + ".corrupt." + std::to_string(n);
    if (std::rename(path_.c_str(), aside.c_str()) != 0) Log::write("Settings store could not be set aside: " + path_);
    // SQLite finds a journal by the database's name; one left here could be applied to the new,
    // empty database.
    std::string journal = path_ + "-journal";
    if (Files::exists(journal)) std::rename(journal.c_str(), (aside + "-journal").c_str());
}

// All or nothing: if opening or reading fails, even halfway through the rows, no connection and no
// values remain.
int SqliteSettings::openAndLoad(bool writable, int timeoutMs) {
    close();
    values_.clear();
    int rc = open(writable, timeoutMs);
    if (rc == SQLITE_OK) rc = load();
    if (rc != SQLITE_OK) {
        close();
        values_.clear();
    }
    return rc;
}

int SqliteSettings::open(bool writable, int timeoutMs) {
    int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    // SQLite usually hands back a handle even when opening fails; it holds the detailed code, and
    // close() must still release it.
    if (rc != SQLITE_OK) return db_ ? sqlite3_extended_errcode(db_) & 0xFF : rc;
    sqlite3_busy_timeout(db_, timeoutMs);
    if (!writable) return SQLITE_OK;
    // Running this now brings out a lock or a damaged file during construction rather than at the
    // first save. The kind column says which value column counts: 0 ival, 1 fval, 2 sval.
    const char* ddl =
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL,"
        " ival INTEGER, fval REAL, sval TEXT);";
    if (sqlite3_exec(db_, ddl, nullptr, nullptr, nullptr) != SQLITE_OK) return sqlite3_extended_errcode(db_) & 0xFF;
    // A file opened read-only by the system (no write permission) says so
    // only at the first write.
    if (sqlite3_db_readonly(db_, "main") == 1) return SQLITE_READONLY;
    return SQLITE_OK;
}

int SqliteSettings::load() {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, ival, fval, sval FROM prefs", -1, &st, nullptr) != SQLITE_OK)
        return sqlite3_extended_errcode(db_) & 0xFF;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // SQLite permits NULL in a TEXT primary key, and a null pointer cannot become a map key.
        if (!k) continue;
        switch (sqlite3_column_int(st, 1)) {
        case 0: values_[k] = sqlite3_column_int(st, 2); break;
        case 1: values_[k] = static_cast<float>(sqlite3_column_double(st, 3)); break;
        default: {
            // The text is fetched before its byte count, so the count is that of the text form.
            // Using the count keeps zero bytes inside a string.
            const unsigned char* s = sqlite3_column_text(st, 4);
            int n = sqlite3_column_bytes(st, 4);
            values_[k] = std::string(s ? reinterpret_cast<const char*>(s) : "", static_cast<size_t>(n));
        }
        }
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc & 0xFF;
}

// Counts every call, including those with nothing to write. On failure the pending changes stay in
// dirty_ and wipe_, so a later call tries them again.
bool SqliteSettings::save() {
    ++saves_;
    if (!db_ || readOnly_) {
        if (!wipe_ && dirty_.empty()) return true;
        Log::write("Settings save failed: the store is read-only for this run: " + path_);
        return false;
    }
    if (!wipe_ && dirty_.empty()) return true;
    // Takes the write lock at the start, so waiting for another process happens here and not
    // midway through the keys.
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
        // A statement must be reset before it is bound again. Clearing the bindings leaves unused
        // columns NULL; otherwise a string written after an int would carry the int's ival.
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
    // Finalizing a null statement does nothing, so both calls are valid whichever prepare failed.
    sqlite3_finalize(up);
    sqlite3_finalize(del);
    if (ok) ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        // The reason, read before the rollback replaces it.
        std::string why = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        Log::write("Settings save failed: " + why);
        return false;
    }
    // Forgotten only once the commit has succeeded.
    dirty_.clear();
    wipe_ = false;
    return true;
}

} // namespace plat
