/*
 * Keeps the embedded cloud's data in one SQLite file: a tree of values stored as path and value
 * rows, a log of changed paths, and the account tables. Statements come from the store's
 * connection, are bound by chained calls and stepped with next() or run(), and an error at any
 * step sticks to the statement. A tree write runs in a transaction that also appends to the change
 * log, so the two commit or vanish together. The account functions at the end build on the same
 * store, which must be opened before use.
 */
#include "platform/local/cloud_store.h"

#include <sodium.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>

#include "platform/files.h"

namespace plat::local {

// A failed prepare leaves no statement and sets failed_, so later binds do nothing and next() and
// run() return false. Callers can therefore chain calls and test only the last result.
SqlStatement::SqlStatement(sqlite3* db, const char* sql) {
    if (!db || sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
        failed_ = true;
    }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(st_); }

// The source gives up its handle, so its destructor finalizes nothing; two owners would finalize
// the same statement twice.
SqlStatement::SqlStatement(SqlStatement&& o) noexcept : st_(o.st_), failed_(o.failed_) { o.st_ = nullptr; }

SqlStatement& SqlStatement::operator=(SqlStatement&& o) noexcept {
    if (this != &o) {
        sqlite3_finalize(st_);
        st_ = o.st_;
        failed_ = o.failed_;
        o.st_ = nullptr;
    }
    return *this;
}

// Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary
// such as path + "/" may be passed.
SqlStatement& SqlStatement::bind(int index, std::string_view text) {
    if (st_ && sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        failed_ = true;
    return *this;
}

SqlStatement& SqlStatement::bind(int index, int64_t value) {
    if (st_ && sqlite3_bind_int64(st_, index, value) != SQLITE_OK) failed_ = true;
    return *this;
}

SqlStatement& SqlStatement::bindNull(int index) {
    if (st_ && sqlite3_bind_null(st_, index) != SQLITE_OK) failed_ = true;
    return *this;
}

// An earlier bind failure stops the statement here, before it could run with a parameter left
// NULL. A step result other than a row or the normal end, a busy timeout for instance, counts as
// failure.
bool SqlStatement::next() {
    if (!st_ || failed_) return false;
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed_ = true;
    return false;
}

bool SqlStatement::run() {
    while (next()) {
    }
    return st_ && !failed_;
}

bool SqlStatement::isNull(int column) const { return !st_ || sqlite3_column_type(st_, column) == SQLITE_NULL; }

// The text is fetched before its length because column_text may convert the value, which changes
// the byte count. SQLite returns a null pointer for an empty blob, hence the empty string.
std::optional<std::string> SqlStatement::text(int column) const {
    if (isNull(column)) return std::nullopt;
    const unsigned char* p = sqlite3_column_text(st_, column);
    int n = sqlite3_column_bytes(st_, column);
    if (!p || n < 0) return std::string();
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

int64_t SqlStatement::int64(int column) const { return st_ ? sqlite3_column_int64(st_, column) : 0; }

namespace {

// AUTOINCREMENT keeps seq rising and never reuses a pruned number, so a reader can remember the
// last one it saw. A UNIQUE column accepts several NULLs, so many users may lack an email_key.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS nodes(path TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS users(uid TEXT PRIMARY KEY, email TEXT NOT NULL, email_key TEXT UNIQUE,"
    " display_name TEXT NOT NULL DEFAULT '', provider TEXT NOT NULL, password_hash TEXT,"
    " created_ms INTEGER NOT NULL, failed_count INTEGER NOT NULL DEFAULT 0,"
    " locked_until_ms INTEGER NOT NULL DEFAULT 0, lockouts INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS identities(provider TEXT NOT NULL, subject TEXT NOT NULL, uid TEXT NOT NULL,"
    " PRIMARY KEY(provider, subject));"
    "CREATE TABLE IF NOT EXISTS sessions(token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, created_ms INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS resets(code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, expires_ms INTEGER NOT NULL);";

// The first key after every path under p: '/' + 1.
std::string subtreeEnd(const std::string& p) { return p + "0"; }

} // namespace

CloudStore::CloudStore(std::string cloudDir, int busyTimeoutMs) : dir_(std::move(cloudDir)), busyTimeoutMs_(busyTimeoutMs) {}

CloudStore::~CloudStore() { close(); }

std::string CloudStore::path() const { return dir_ + "/" + kFileName; }

// With sqlite3_close_v2 a statement that is still alive keeps the connection's resources until it
// is finalized. A second close does nothing.
void CloudStore::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool CloudStore::open(std::string& error) {
    if (db_) return true;
    if (!Files::exists(dir_)) {
        if (!Files::ensureDir(dir_)) {
            error = "cannot create the cloud folder";
            return false;
        }
        ::chmod(dir_.c_str(), 0700);
    }
    // NOMUTEX drops SQLite's lock around the connection, so two threads must not use one store at
    // the same time.
    if (sqlite3_open_v2(path().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it carries the message and
        // still has to be closed.
        error = db_ ? sqlite3_errmsg(db_) : "cannot open the cloud database";
        close();
        return false;
    }
    // Password digests live in the file: it is its owner's alone. (Set by
    // name: opening and closing the file here would drop the locks SQLite
    // holds on it for the other connections of this process.)
    for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((path() + suffix).c_str(), 0600);
    // The file may come from anywhere: nothing in it runs, nothing in it is
    // allowed to grow without bound.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Caps a single string, blob or row at 4 MiB.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, 4 * 1024 * 1024);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
    bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=FULL") && exec(kSchema);
    for (const char* suffix : {"-wal", "-shm"}) ::chmod((path() + suffix).c_str(), 0600);
    if (!ok) {
        // The message belongs to the connection, so it is copied before close() discards it.
        error = sqlite3_errmsg(db_);
        close();
        return false;
    }
    return true;
}

SqlStatement CloudStore::prepare(const char* sql) { return SqlStatement(db_, sql); }

bool CloudStore::exec(const char* sql) { return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool CloudStore::begin() { return exec("BEGIN IMMEDIATE"); }

// A COMMIT that fails can leave the transaction open, which would make the next begin() fail;
// hence the rollback.
bool CloudStore::commit() {
    if (exec("COMMIT")) return true;
    rollback();
    return false;
}

// Autocommit is off only inside a transaction. The test makes a rollback harmless when SQLite, or
// a failed commit(), has already ended it.
void CloudStore::rollback() {
    if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::string CloudStore::lastError() const { return db_ ? sqlite3_errmsg(db_) : "the cloud database is not open"; }

// A subtree is a key range: '/' is directly followed by '0' in ASCII, so everything under "a/b"
// lies between "a/b/" and "a/b0". A sibling such as "a/b-c" sorts before "a/b/" and stays out.
CloudStore::ReadResult CloudStore::readTree(const std::string& path, size_t maxRows, std::vector<Row>& out) {
    out.clear();
    SqlStatement st = path.empty() ? prepare("SELECT path, value FROM nodes ORDER BY path LIMIT ?1")
                                   : prepare("SELECT path, value FROM nodes WHERE path = ?2 OR (path > ?3 AND path < ?4)"
                                             " ORDER BY path LIMIT ?1");
    // Asks for one row too many to tell a full result from an oversized one: with maxRows 2 the
    // limit is 3, and a third row means TooLarge.
    st.bind(1, static_cast<int64_t>(maxRows) + 1);
    // Only the second statement has these parameters; binding them on the first would mark it
    // failed.
    if (!path.empty()) st.bind(2, path).bind(3, path + "/").bind(4, subtreeEnd(path));
    while (st.next()) {
        auto p = st.text(0);
        auto v = st.text(1);
        if (!p || !v) return ReadResult::Failed; // a NULL where the table says there is none
        if (out.size() >= maxRows) return ReadResult::TooLarge;
        out.push_back({std::move(*p), std::move(*v)});
    }
    return st.failed() ? ReadResult::Failed : ReadResult::Ok;
}

// Must run in the transaction of the write it records. After the insert of seq 5003, entries up to
// 3 are deleted, which leaves at most the newest 5000.
bool CloudStore::logChange(const std::string& path) {
    SqlStatement add = prepare("INSERT INTO changes(path) VALUES(?1)");
    if (!add.bind(1, path).run()) return false;
    int64_t seq = sqlite3_last_insert_rowid(db_);
    SqlStatement prune = prepare("DELETE FROM changes WHERE seq <= ?1");
    return prune.bind(1, seq - kChangeLogKeep).run();
}

// The change is logged even when no row matched. An empty path does not select the whole tree
// here, as it does in readTree.
bool CloudStore::removeTreeLocked(const std::string& path) {
    SqlStatement del = prepare("DELETE FROM nodes WHERE path = ?1 OR (path > ?2 AND path < ?3)");
    return del.bind(1, path).bind(2, path + "/").bind(3, subtreeEnd(path)).run() && logChange(path);
}

// The old subtree has to go first: the insert at the end is a plain one and would fail on an
// existing path.
bool CloudStore::writeValueLocked(const std::string& path, const std::string& value) {
    SqlStatement del = prepare("DELETE FROM nodes WHERE path = ?1 OR (path > ?2 AND path < ?3)");
    if (!del.bind(1, path).bind(2, path + "/").bind(3, subtreeEnd(path)).run()) return false;
    // An ancestor holding a value becomes a parent.
    for (size_t i = path.find('/'); i != std::string::npos; i = path.find('/', i + 1)) {
        // For "a/b/c" the slashes at 1 and 3 remove the values at "a" and "a/b", so no path is
        // both a value and a parent.
        SqlStatement up = prepare("DELETE FROM nodes WHERE path = ?1");
        if (!up.bind(1, std::string_view(path).substr(0, i)).run()) return false;
    }
    SqlStatement ins = prepare("INSERT INTO nodes(path, value) VALUES(?1, ?2)");
    return ins.bind(1, path).bind(2, value).run() && logChange(path);
}

// SQLite does not nest BEGIN, so code already in a transaction has to call writeValueLocked
// instead.
bool CloudStore::writeValue(const std::string& path, const std::string& value) {
    if (!begin()) return false;
    if (!writeValueLocked(path, value)) {
        rollback();
        return false;
    }
    return commit();
}

bool CloudStore::removeTree(const std::string& path) {
    if (!begin()) return false;
    if (!removeTreeLocked(path)) {
        rollback();
        return false;
    }
    return commit();
}

// Numbering starts at 1, so 0 means an empty log, while nullopt means it could not be read.
std::optional<int64_t> CloudStore::lastChange() {
    SqlStatement st = prepare("SELECT coalesce(max(seq), 0) FROM changes");
    if (!st.next()) return std::nullopt;
    return st.int64(0);
}

// Shows a reader whether pruning overtook it: if it last saw 90 and the first entry is now 101,
// changes in between may be gone.
std::optional<int64_t> CloudStore::firstChange() {
    SqlStatement st = prepare("SELECT coalesce(min(seq), 0) FROM changes");
    if (!st.next()) return std::nullopt;
    return st.int64(0);
}

// Pass the last seq received to get the next batch. A failure midway discards the entries already
// read.
std::optional<std::vector<CloudStore::Change>> CloudStore::changesAfter(int64_t seq, int limit) {
    SqlStatement st = prepare("SELECT seq, path FROM changes WHERE seq > ?1 ORDER BY seq LIMIT ?2");
    st.bind(1, seq).bind(2, static_cast<int64_t>(limit));
    std::vector<Change> out;
    while (st.next()) {
        auto p = st.text(1);
        out.push_back({st.int64(0), p ? *p : std::string()});
    }
    if (st.failed()) return std::nullopt;
    return out;
}

int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
bool sodiumReady() {
    // sodium_init returns 1 when it has already run, so only a negative result is failure. The
    // static makes the call happen once, even with several threads.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Each byte gives two digits, high half first: 0xa3 becomes "a3".
std::string hex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}
} // namespace

std::string randomHex(size_t bytes) {
    sodiumReady();
    std::vector<unsigned char> b(bytes);
    randombytes_buf(b.data(), b.size());
    return hex(b.data(), b.size());
}

// No key or salt goes in, so the same secret gives the same 64 digits and can be looked up by its
// digest.
std::string digestHex(std::string_view secret) {
    sodiumReady();
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nullptr, 0);
    return hex(out, sizeof out);
}

} // namespace plat::local

namespace plat::local {

std::optional<std::vector<CloudUser>> listUsers(CloudStore& store) {
    SqlStatement st = store.prepare("SELECT uid, email, display_name, provider, created_ms FROM users ORDER BY created_ms, uid");
    std::vector<CloudUser> out;
    while (st.next())
        out.push_back({st.text(0).value_or(""), st.text(1).value_or(""), st.text(2).value_or(""), st.text(3).value_or(""),
                       st.int64(4)});
    if (st.failed()) return std::nullopt;
    return out;
}

// When one account's id equals another's e-mail address, the id wins, because the comparison sorts
// true first. SQLite's built-in lower() folds ASCII letters only.
std::optional<std::string> findUser(CloudStore& store, const std::string& uidOrEmail) {
    SqlStatement st = store.prepare("SELECT uid FROM users WHERE uid = ?1 OR lower(email) = lower(?1) ORDER BY uid = ?1 DESC LIMIT 1");
    st.bind(1, uidOrEmail);
    if (!st.next()) return std::nullopt;
    return st.text(0);
}

// The write lock is taken before the search, so no other process can add records between finding
// and deleting them.
std::optional<int> removeUser(CloudStore& store, const std::string& uid) {
    if (uid.empty() || !store.begin()) return std::nullopt;
    // The user's records: every path whose second segment is the id.
    std::vector<std::string> roots;
    {
        // For id "u1", the path "player_progress/u1/level" has its slash at 16; the three
        // characters after it are "u1/", so "player_progress" is a root. "player_progress/u12"
        // yields "u12" and does not match.
        SqlStatement st = store.prepare("SELECT DISTINCT substr(path, 1, instr(path, '/') - 1) FROM nodes"
                                        " WHERE instr(path, '/') > 0 AND (substr(path, instr(path, '/') + 1) = ?1"
                                        " OR substr(path, instr(path, '/') + 1, ?2) = ?1 || '/')");
        st.bind(1, uid).bind(2, static_cast<int64_t>(uid.size() + 1));
        while (st.next()) roots.push_back(st.text(0).value_or(""));
        if (st.failed()) {
            store.rollback();
            return std::nullopt;
        }
    }
    int removed = 0;
    bool ok = true;
    for (const auto& r : roots) {
        // A path that starts with a slash yields an empty root.
        if (r.empty()) continue;
        std::string node = r + "/" + uid;
        // Counted before the delete, since removeTreeLocked reports only success. The bounds are
        // the same key range as in readTree.
        SqlStatement count = store.prepare("SELECT count(*) FROM nodes WHERE path = ?1 OR (path > ?2 AND path < ?3)");
        count.bind(1, node).bind(2, node + "/").bind(3, node + "0");
        if (count.next()) removed += static_cast<int>(count.int64(0));
        // After the first failure ok stays false and skips the remaining deletes, and the rollback
        // below restores everything.
        ok = ok && !count.failed() && store.removeTreeLocked(node);
    }
    for (const char* sql : {"DELETE FROM sessions WHERE uid = ?1", "DELETE FROM identities WHERE uid = ?1",
                            "DELETE FROM resets WHERE uid = ?1", "DELETE FROM users WHERE uid = ?1"})
        ok = ok && store.prepare(sql).bind(1, uid).run();
    if (!ok || !store.commit()) {
        store.rollback();
        return std::nullopt;
    }
    return removed;
}

} // namespace plat::local
