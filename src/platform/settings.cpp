/*
 * Keeps typed key-value settings in memory and makes them durable through an SQLite table. Getters
 * and setters work on a map in memory; setters also record the touched keys, and a save turns that
 * record into one transaction. Construction reads the whole table into the map, and a store that
 * can't be used for writing leaves the object working from memory. SQLite reaches its file through
 * a thin VFS wrapper that asks the file layer before each write and sync. Changes stay recorded
 * until a commit succeeds, so a failed save can simply be run again.
 */
#include "platform/settings.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/save_report.h"

namespace plat {

// The stored type must match the one asked for: a key set with setFloat reads as `def` here,
// without conversion. The other getters follow the same rule.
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

// Setting an equal value still counts as a change: the key becomes dirty and the revision moves.
void MemorySettings::setInt(const std::string& key, int v) { values_[key] = v; dirty_[key] = true; ++revision_; }
void MemorySettings::setFloat(const std::string& key, float v) { values_[key] = v; dirty_[key] = true; ++revision_; }
void MemorySettings::setString(const std::string& key, const std::string& v) { values_[key] = v; dirty_[key] = true; ++revision_; }
// Looks at the key alone, whatever its type, so a typed getter can still return its default when
// this is true.
bool MemorySettings::hasKey(const std::string& key) const { return values_.count(key) != 0; }
// The key stays in dirty_ after leaving values_; that pairing is how save() recognises a row to
// delete. An unknown key is marked too, and its DELETE then matches no row.
void MemorySettings::deleteKey(const std::string& key) { values_.erase(key); dirty_[key] = true; ++revision_; }
// Earlier dirty marks are dropped because the wipe covers them. Keys set afterwards are marked
// anew and survive: set a, deleteAll(), set b saves as a table holding only b.
void MemorySettings::deleteAll() { values_.clear(); dirty_.clear(); wipe_ = true; ++revision_; }

namespace {
// Compares primary result codes, so callers mask extended ones with 0xFF first. The same goes for
// busy().
bool damaged(int rc) { return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT; }
bool busy(int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; }

// The system's VFS with its writes and syncs first put to the file layer, so
// a test can fail the store's save part-way like any other save.
struct LayeredFile {
    // Must stay the first member: SQLite holds a sqlite3_file pointer that layered() casts back to
    // the whole struct. The system VFS's own file object lies directly behind this struct, in the
    // extra room that szOsFile asks for.
    sqlite3_file base;
    const char* name; // SQLite keeps it valid until xClose
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
LayeredFile* layered(sqlite3_file* f) { return reinterpret_cast<LayeredFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return layered(f)->real(); }
const sqlite3_io_methods* realMethods(sqlite3_file* f) { return real(f)->pMethods; }

// The file layer is asked before any byte reaches the file. Its non-zero answer is read as an
// errno: ENOSPC becomes SQLITE_FULL, anything else a write I/O error. SQLite passes no name for
// some temporary files, hence the null check.
int layeredWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
    const char* name = layered(f)->name;
    if (int err = FileLayer::current().admitWrite(name ? name : "", static_cast<size_t>(n)))
        return err == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return realMethods(f)->xWrite(real(f), data, n, offset);
}
int layeredSync(sqlite3_file* f, int flags) {
    const char* name = layered(f)->name;
    if (FileLayer::current().admitSync(name ? name : "") != 0) return SQLITE_IOERR_FSYNC;
    return realMethods(f)->xSync(real(f), flags);
}
int layeredClose(sqlite3_file* f) {
    int rc = realMethods(f)->xClose(real(f));
    // Null methods mark the file as not open.
    f->pMethods = nullptr;
    return rc;
}
// The rest passes straight through.
int layeredRead(sqlite3_file* f, void* d, int n, sqlite3_int64 o) { return realMethods(f)->xRead(real(f), d, n, o); }
int layeredTruncate(sqlite3_file* f, sqlite3_int64 size) { return realMethods(f)->xTruncate(real(f), size); }
int layeredFileSize(sqlite3_file* f, sqlite3_int64* size) { return realMethods(f)->xFileSize(real(f), size); }
int layeredLock(sqlite3_file* f, int l) { return realMethods(f)->xLock(real(f), l); }
int layeredUnlock(sqlite3_file* f, int l) { return realMethods(f)->xUnlock(real(f), l); }
int layeredCheckLock(sqlite3_file* f, int* out) { return realMethods(f)->xCheckReservedLock(real(f), out); }
int layeredControl(sqlite3_file* f, int op, void* arg) { return realMethods(f)->xFileControl(real(f), op, arg); }
int layeredSectorSize(sqlite3_file* f) { return realMethods(f)->xSectorSize(real(f)); }
int layeredCharacteristics(sqlite3_file* f) { return realMethods(f)->xDeviceCharacteristics(real(f)); }
int layeredShmMap(sqlite3_file* f, int i, int sz, int ext, void volatile** p) { return realMethods(f)->xShmMap(real(f), i, sz, ext, p); }
int layeredShmLock(sqlite3_file* f, int o, int n, int fl) { return realMethods(f)->xShmLock(real(f), o, n, fl); }
void layeredShmBarrier(sqlite3_file* f) { realMethods(f)->xShmBarrier(real(f)); }
int layeredShmUnmap(sqlite3_file* f, int del) { return realMethods(f)->xShmUnmap(real(f), del); }
int layeredFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return realMethods(f)->xFetch(real(f), o, n, p); }
int layeredUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return realMethods(f)->xUnfetch(real(f), o, p); }

// The leading 3 is the method table's version: version 2 adds the shared-memory calls, version 3
// fetch and unfetch.
const sqlite3_io_methods kLayeredMethods = {
    3, layeredClose, layeredRead, layeredWrite, layeredTruncate, layeredSync, layeredFileSize, layeredLock, layeredUnlock,
    layeredCheckLock, layeredControl, layeredSectorSize, layeredCharacteristics, layeredShmMap, layeredShmLock,
    layeredShmBarrier, layeredShmUnmap, layeredFetch, layeredUnfetch,
};

// Set by layeredVfs() before the wrapper is registered, so layeredOpen() can rely on it.
sqlite3_vfs* systemVfs = nullptr;

// SQLite calls xClose whenever pMethods is set, even after a failed open. So the wrapper's methods
// follow whether the system VFS set its own, not the return code.
int layeredOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    LayeredFile* lf = layered(f);
    lf->name = name;
    lf->base.pMethods = nullptr;
    int rc = systemVfs->xOpen(systemVfs, name, lf->real(), flags, outFlags);
    // A file the system opened is closed through the layer; methods of an
    // older version than ours are only ever called up to their version.
    if (lf->real()->pMethods) lf->base.pMethods = &kLayeredMethods;
    // With a version 1 system file, older[1] becomes a copy that says version 1, and SQLite then
    // leaves alone the shared-memory and fetch entries the real table lacks. The array is static
    // because the open file keeps pointing into it.
    if (lf->real()->pMethods && lf->real()->pMethods->iVersion < 3) {
        static sqlite3_io_methods older[3];
        int v = lf->real()->pMethods->iVersion;
        older[v] = kLayeredMethods;
        older[v].iVersion = v;
        lf->base.pMethods = &older[v];
    }
    return rc;
}

// Registers the wrapper on first use and returns its name. It starts as a copy of the default VFS,
// so everything except opening a file, such as deleting one, goes to the system's functions
// directly.
const char* layeredVfs() {
    static const char* name = [] {
        static sqlite3_vfs vfs;
        systemVfs = sqlite3_vfs_find(nullptr);
        vfs = *systemVfs;
        vfs.zName = "sol-layered";
        // SQLite allocates this many bytes per file: the wrapper, then the system's file object.
        vfs.szOsFile = static_cast<int>(sizeof(LayeredFile)) + systemVfs->szOsFile;
        vfs.xOpen = layeredOpen;
        vfs.pNext = nullptr;
        // The 0 keeps the system VFS as the default; only connections that name this one pass
        // through it.
        sqlite3_vfs_register(&vfs, 0);
        return vfs.zName;
    }();
    return name;
}
} // namespace

SqliteSettings::SqliteSettings(std::string path) : SqliteSettings(std::move(path), Options{}) {}

SqliteSettings::SqliteSettings(std::string path, Options options) : path_(std::move(path)), options_(options) {
    // A FIFO, a device or a folder at the store's path is not a damaged
    // store (opening a FIFO would block): left alone, memory only.
    if (std::string what = Files::notRegular(path_); !what.empty()) {
        readOnly_ = true;
        Log::write("Settings store is " + what + ", not a regular file; in memory for this run; settings will not persist: " + path_);
        return;
    }
    int rc = openAndLoad(true, options_.busyTimeoutMs);
    if (rc == SQLITE_OK) return;
    if (busy(rc)) {
        Log::write("Settings store busy, trying again: " + path_);
        // With the default options, lock waits last up to 2000 ms on the first try and up to 10000
        // ms on this one, and the constructor blocks meanwhile.
        rc = openAndLoad(true, options_.retryTimeoutMs);
        if (rc == SQLITE_OK) return;
    }
    if (damaged(rc)) {
        Log::write(std::string("Settings store damaged (") + sqlite3_errstr(rc) + "), set aside, starting empty: " + path_);
        // openAndLoad() has closed the connection on failure, so the file is renamed with no
        // handle of ours open. If the rename fails, the next open meets the same damage and the
        // run goes on in memory.
        setAside();
        rc = openAndLoad(true, options_.busyTimeoutMs);
        if (rc == SQLITE_OK) return;
    }
    // Busy, no access or an I/O error: the file is left as it was. What can
    // be read serves this run; nothing is written.
    readOnly_ = true;
    std::string why = sqlite3_errstr(rc);
    // A read-only open creates no table, so a file without `prefs` fails to load here and ends in
    // memory too.
    if (!damaged(rc) && openAndLoad(false, options_.busyTimeoutMs) == SQLITE_OK) {
        Log::write("Settings store not writable (" + why + "), read-only for this run: " + path_);
        return;
    }
    close();
    values_.clear();
    ++revision_;
    Log::write("Settings store unusable (" + why + "), in memory for this run; settings will not persist: " + path_);
}

SqliteSettings::~SqliteSettings() { close(); }

void SqliteSettings::close() {
    // sqlite3_close refuses while statements are unfinalized; load() and save() finalize theirs
    // before returning.
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

// The damaged file and its journal go to the first free numbered name; a
// journal is never deleted (it could belong to another process's write).
void SqliteSettings::setAside() {
    std::string aside = Files::setAside(path_);
    if (aside.empty()) {
        Log::write("Settings store could not be set aside: " + path_);
        return;
    }
    // The journal takes the name matching the moved file. Left in place, SQLite could take it for
    // the new store's own journal.
    std::string journal = path_ + "-journal";
    if (Files::exists(journal) && !Files::exists(aside + "-journal")) std::rename(journal.c_str(), (aside + "-journal").c_str());
}

// All or nothing: a failure at any step, even after some rows were read, leaves no connection and
// no values.
int SqliteSettings::openAndLoad(bool writable, int timeoutMs) {
    close();
    values_.clear();
    ++revision_;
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
    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, layeredVfs());
    // The low byte of an extended code is its primary code: 261 (SQLITE_BUSY_RECOVERY) & 0xFF is
    // 5, SQLITE_BUSY, which busy() recognises. The handle can exist even after a failed open;
    // openAndLoad() closes it.
    if (rc != SQLITE_OK) return db_ ? sqlite3_extended_errcode(db_) & 0xFF : rc;
    sqlite3_busy_timeout(db_, timeoutMs);
    if (!writable) return SQLITE_OK;
    const char* ddl =
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL,"
        " ival INTEGER, fval REAL, sval TEXT);";
    // SQLite reads the file lazily, so this is usually where a damaged or locked file first shows,
    // not at the open above.
    if (sqlite3_exec(db_, ddl, nullptr, nullptr, nullptr) != SQLITE_OK) return sqlite3_extended_errcode(db_) & 0xFF;
    // A file opened read-only by the system (no write permission) says so
    // only at the first write.
    if (sqlite3_db_readonly(db_, "main") == 1) return SQLITE_READONLY;
    return SQLITE_OK;
}

// Fills values_ directly instead of through the setters, so loaded keys are not marked dirty.
int SqliteSettings::load() {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, ival, fval, sval FROM prefs", -1, &st, nullptr) != SQLITE_OK)
        return sqlite3_extended_errcode(db_) & 0xFF;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // SQLite allows NULL in a TEXT primary key.
        if (!k) continue;
        // The kind column picks the value column: 0 is ival, 1 is fval, anything else sval. save()
        // writes 0, 1 and 2 to match.
        switch (sqlite3_column_int(st, 1)) {
        case 0: values_[k] = sqlite3_column_int(st, 2); break;
        case 1: values_[k] = static_cast<float>(sqlite3_column_double(st, 3)); break;
        default: {
            const unsigned char* s = sqlite3_column_text(st, 4);
            // Asked after sqlite3_column_text, so it counts the bytes of the text just returned.
            int n = sqlite3_column_bytes(st, 4);
            values_[k] = std::string(s ? reinterpret_cast<const char*>(s) : "", static_cast<size_t>(n));
        }
        }
    }
    sqlite3_finalize(st);
    // The loop also ends on an error; only SQLITE_DONE means every row was read.
    return rc == SQLITE_DONE ? SQLITE_OK : rc & 0xFF;
}

// Hands `saved` back unchanged, so save() can report and return in one step. The retry callback
// captures this object and may run only while it lives.
bool SqliteSettings::report(bool saved) {
    if (report_ && saved) report_->saved("settings.db");
    // The changes stay in memory, so saving again is the retry.
    if (report_ && !saved) report_->failed("settings.db", [this] { return save(); });
    return saved;
}

bool SqliteSettings::save() {
    ++saves_;
    // Held saves answer true with nothing written; the changes stay dirty for releaseSaves().
    if (held_) return true;
    if (!db_ || readOnly_) {
        // With nothing to write, a read-only store counts as saved and no failure is reported.
        if (!wipe_ && dirty_.empty()) return true;
        Log::write("Settings save failed: the store is read-only for this run: " + path_);
        return report(false);
    }
    if (!wipe_ && dirty_.empty()) return true;
    // Takes the write lock up front, so waiting for another process happens here and not midway
    // through the changes.
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Must come before the rows below, or it would erase values set since the wipe.
    if (ok && wipe_) ok = sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* up = nullptr;
    sqlite3_stmt* del = nullptr;
    if (ok) ok = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO prefs(key, kind, ival, fval, sval) VALUES(?,?,?,?,?)", -1, &up, nullptr) == SQLITE_OK;
    if (ok) ok = sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?", -1, &del, nullptr) == SQLITE_OK;
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        const std::string& key = it->first;
        auto v = values_.find(key);
        // A dirty key that is missing from values_ was deleted.
        sqlite3_stmt* st = v == values_.end() ? del : up;
        sqlite3_reset(st);
        // Clears what the previous key bound. Without it, a float saved after an int would carry
        // that int in its ival column.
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
    // Finalizing a null statement does nothing, so this also fits a failure before either was
    // prepared.
    sqlite3_finalize(up);
    sqlite3_finalize(del);
    if (ok) ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        // The reason, read before the rollback replaces it.
        std::string why = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        Log::write("Settings save failed: " + why);
        return report(false);
    }
    // Forgotten only once the commit succeeded; every failure path returns earlier with the marks
    // intact, so the next save repeats the full set.
    dirty_.clear();
    wipe_ = false;
    return report(true);
}

} // namespace plat
