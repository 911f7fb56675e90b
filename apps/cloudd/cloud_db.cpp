/*
 * Loads the server's settings and carries out the PostgreSQL work on the node tree and the
 * accounts. Nodes are rows keyed by their full path, and a subtree is a key range, so reading and
 * removing need no recursion. Writers first take a lock through lockRecord(), then delete what the
 * new value displaces, insert it and log the change. The functions given a transaction leave the
 * commit to the caller, and PostgreSQL delivers the notifications only then; the two schema
 * functions open and commit their own.
 */
#include "cloud_db.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "platform/local/cloud_store.h"
#include "platform/local/local_auth.h"

namespace clouddb {

using Json = nlohmann::json;

namespace {

// The settings that are text: their key in the file, the variable that
// overrides it, their field.
struct TextSetting {
    const char* key;
    const char* env;
    // A pointer to member, so one table serves both the file and the environment.
    std::string Config::*field;
};
const TextSetting kTextSettings[] = {
    {"database_url", "CLOUDD_DATABASE_URL", &Config::databaseUrl},
    {"listen", "CLOUDD_LISTEN", &Config::listen},
    {"key_file", "CLOUDD_KEY_FILE", &Config::keyFile},
    {"cert_file", "CLOUDD_CERT_FILE", &Config::certFile},
    {"cert_key_file", "CLOUDD_CERT_KEY_FILE", &Config::certKeyFile},
    {"outbox", "CLOUDD_OUTBOX", &Config::outbox},
    {"identity_file", "CLOUDD_IDENTITY_FILE", &Config::identityFile},
    {"platform_identity_file", "CLOUDD_PLATFORM_IDENTITY_FILE", &Config::platformIdentityFile},
};

} // namespace

// The high half of each byte comes first: 0xAF gives "af".
std::string hexText(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Upper-case digits are refused, as hexText() never writes them. On a bad digit out keeps the
// bytes decoded so far, so it counts only when the result is true.
bool unhexText(const std::string& s, std::vector<unsigned char>& out) {
    if (s.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        auto v = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int a = v(s[i]), b = v(s[i + 1]);
        if (a < 0 || b < 0) return false;
        out.push_back(static_cast<unsigned char>(a * 16 + b));
    }
    return true;
}

bool readRegularFile(const std::string& file, std::string& out, std::string& err, size_t maxBytes) {
    // Non-blocking: opening a FIFO must not wait for a writer.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        err = "cannot read " + file + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // The check is made on the open descriptor rather than the name, so the file checked is the
    // file read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        err = file + " is not a regular file";
        return false;
    }
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal may interrupt the read before any data came; that is no failure, so it is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = "cannot read " + file + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        // Checked after each piece, so memory use passes the limit by at most one buffer. A file
        // of exactly maxBytes is accepted.
        if (out.size() > maxBytes) {
            ::close(fd);
            err = file + " is too large";
            return false;
        }
    }
    ::close(fd);
    return true;
}

bool loadConfig(const std::string& file, Config& c, std::string& err) {
    std::string text;
    if (!readRegularFile(file, text, err)) return false;
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so fails
    // the test below together with arrays and plain values.
    Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) {
        err = file + " is not a JSON object";
        return false;
    }
    // The member access binds first: c.*t.field means c.*(t.field). A key that is missing or not
    // text leaves the field as it was.
    for (const auto& t : kTextSettings)
        if (j.contains(t.key) && j[t.key].is_string()) c.*t.field = j[t.key].get<std::string>();
    // Numbers out of range are left at their defaults.
    auto number = [&](const char* key, auto& field, long long lo, long long hi) {
        auto it = j.find(key);
        // A fraction such as 2.0 or a number in quotes is not an integer here, and is passed over
        // like a missing key.
        if (it == j.end() || !it->is_number_integer()) return;
        long long v = it->get<long long>();
        // The range is tested as long long before the cast, so a large value cannot wrap into a
        // narrower field: workers = 65 is ignored rather than cut to 64.
        if (v >= lo && v <= hi) field = static_cast<std::remove_reference_t<decltype(field)>>(v);
    };
    constexpr long long kMaxInt = 1'000'000'000;
    number("argon_ops", c.opsLimit, 1, 1000);
    number("argon_mem", c.memLimit, 8192, 1LL << 32);
    number("workers", c.workers, 1, 64);
    number("io_threads", c.ioThreads, 1, 256);
    number("links_per_thread", c.linksPerThread, 1, 64);
    number("pool", c.poolSize, 1, 1000);
    number("hash_threads", c.hashThreads, 1, 256);
    number("max_waiting", c.maxWaiting, 1, kMaxInt);
    number("max_connections", c.maxConnections, 1, kMaxInt);
    number("max_connections_per_address", c.maxPerAddress, 1, kMaxInt);
    number("max_watches_per_account", c.maxWatchesPerAccount, 1, kMaxInt);
    number("head_timeout_ms", c.headTimeoutMs, 1, kMaxInt);
    number("body_timeout_ms", c.bodyTimeoutMs, 1, kMaxInt);
    number("idle_timeout_ms", c.idleTimeoutMs, 1, kMaxInt);
    number("session_lifetime_ms", c.sessionLifetimeMs, 1, 1LL << 50);
    // Unlike the settings above, this one may be 0.
    number("lockout_ms", c.lockoutMs, 0, 1LL << 40);
    if (j.contains("hide_accounts") && j["hide_accounts"].is_boolean()) c.hideAccounts = j["hide_accounts"];
    return true;
}

// Has to run after loadConfig() for the environment to win. A variable that is set but empty
// counts as not set, so it cannot blank a setting.
void fromEnv(Config& c) {
    for (const auto& t : kTextSettings)
        if (const char* v = std::getenv(t.env); v && *v) c.*t.field = v;
}

// clock_timestamp() moves on during a transaction, where now() would stay at its start. The floor
// drops part milliseconds: 12.3459 seconds become 12345.
const char* const kNowSql = "SELECT floor(extract(epoch FROM clock_timestamp()) * 1000)::bigint";

int64_t nowMs(pqxx::transaction_base& tx) { return tx.exec(kNowSql)[0][0].as<int64_t>(); }

namespace {

// The "C" collation compares paths byte by byte, and the range queries depend on it. '0' is the
// byte right after '/', so everything under "a/b" lies between "a/b/" and "a/b0": "a/b/c" is
// inside, "a/bc" and "a/b-c" are not. A language's collation could order these differently and
// break subtree reads and deletes.
const char* kSchema =
    "CREATE TABLE nodes(path TEXT COLLATE \"C\" PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE users(uid TEXT PRIMARY KEY, email TEXT NOT NULL, email_key TEXT UNIQUE,"
    " display_name TEXT NOT NULL DEFAULT '', provider TEXT NOT NULL, password_hash TEXT,"
    " created_ms BIGINT NOT NULL, failed_count INTEGER NOT NULL DEFAULT 0,"
    " locked_until_ms BIGINT NOT NULL DEFAULT 0, lockouts INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE sessions(sid TEXT PRIMARY KEY, uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,"
    " created_ms BIGINT NOT NULL, used_ms BIGINT NOT NULL DEFAULT 0);"
    "CREATE TABLE resets(code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,"
    " expires_ms BIGINT NOT NULL);";

// What later versions added; each part may run again on a database that has it.
const char* kUpgrades =
    "CREATE TABLE IF NOT EXISTS identities(provider TEXT NOT NULL, subject TEXT NOT NULL,"
    " uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE, PRIMARY KEY(provider, subject));"
    // Sessions end when unused for their lifetime.
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS used_ms BIGINT NOT NULL DEFAULT 0;"
    "UPDATE sessions SET used_ms = created_ms WHERE used_ms = 0;"
    "CREATE INDEX IF NOT EXISTS sessions_uid ON sessions(uid);"
    // Every write's path in order: each server reads what it has not seen.
    "CREATE TABLE IF NOT EXISTS changes(seq BIGSERIAL PRIMARY KEY, path TEXT NOT NULL);"
    // A value or time stamp written in one call: the record's writers take
    // turns, the value replaces its subtree and its ancestors' values, and
    // the change is logged. Returns the value written.
    "CREATE OR REPLACE FUNCTION cloud_set(p_path TEXT, p_value TEXT, p_stamp BOOLEAN) RETURNS TEXT LANGUAGE plpgsql AS $f$\n"
    "DECLARE\n"
    "  seg TEXT[] := string_to_array(p_path, '/');\n"
    "  up TEXT[] := '{}';\n"
    "  v TEXT := p_value;\n"
    "BEGIN\n"
    "  PERFORM pg_advisory_xact_lock(hashtext(seg[1] || '/' || seg[2]));\n"
    "  IF p_stamp THEN v := floor(extract(epoch FROM clock_timestamp()) * 1000)::bigint::text; END IF;\n"
    "  FOR i IN 1 .. coalesce(array_length(seg, 1), 1) - 1 LOOP\n"
    "    up := up || array_to_string(seg[1:i], '/');\n"
    "  END LOOP;\n"
    "  DELETE FROM nodes WHERE path = ANY(up) OR (path > p_path || '/' AND path < p_path || '0');\n"
    "  INSERT INTO nodes(path, value) VALUES(p_path, v) ON CONFLICT (path) DO UPDATE SET value = EXCLUDED.value;\n"
    "  INSERT INTO changes(path) VALUES(p_path);\n"
    "  RETURN v;\n"
    "END\n"
    "$f$;";

// Looks only in the current schema, where the unqualified CREATE TABLE statements put their
// tables.
bool tableExists(pqxx::transaction_base& tx, const char* name) {
    auto r = tx.exec_params("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = $1",
                            std::string(name));
    return !r.empty();
}

// The change goes to the log the servers read; the notification (one per
// transaction, whatever it wrote) wakes their readers.
void notify(pqxx::work& tx, const std::string& path) {
    tx.exec_params("INSERT INTO changes(path) VALUES($1)", path);
    tx.exec_params("SELECT pg_notify($1, '')", std::string(kChannel));
}

// One writer at a time per record ("<root>/<id>"), so that a value and its
// parent never both stand. A write at a root itself (the operator's) reaches
// every record under it: it waits for all writers instead, and each record's
// watchers are told, as they hear of nothing above their own record.
void lockRecord(pqxx::work& tx, const std::string& path) {
    auto seg = plat::local::splitPath(path);
    if (seg.size() >= 2) {
        // The lock is held until the transaction ends. Two records whose names hash alike merely
        // wait for each other. cloud_set() in the schema builds the same key, so both ways of
        // writing exclude one another; a change to the key must be made in both.
        tx.exec_params("SELECT pg_advisory_xact_lock(hashtext($1))", seg[0] + "/" + seg[1]);
        return;
    }
    // This mode conflicts with the lock that every INSERT and DELETE on the table takes, and with
    // itself, but plain reads go on.
    tx.exec("LOCK TABLE nodes IN SHARE ROW EXCLUSIVE MODE");
    // Must run before the caller deletes, since the ids come from the rows still there. For path
    // "a" with rows "a/u1/x", "a/u1/y" and "a/u2", the changes logged are "a/u1" and "a/u2".
    auto ids = tx.exec_params("SELECT DISTINCT split_part(path, '/', 2) FROM nodes WHERE path > $1 AND path < $2", path + "/", path + "0");
    for (const auto& id : ids) notify(tx, path + "/" + id[0].as<std::string>());
}

// Takes no lock itself: both callers go through lockRecord() first.
int64_t deleteSubtree(pqxx::work& tx, const std::string& path) {
    auto r = tx.exec_params("DELETE FROM nodes WHERE path = $1 OR (path > $2 AND path < $3)", path, path + "/", path + "0");
    return static_cast<int64_t>(r.affected_rows());
}

// Clears the place for a new value at path: its subtree and its ancestors.
void clearFor(pqxx::work& tx, const std::string& path) {
    lockRecord(tx, path);
    deleteSubtree(tx, path);
    // Each slash ends one ancestor: for "a/b/c" the rows "a" and "a/b" go. The path itself went
    // with the subtree above.
    for (size_t i = path.find('/'); i != std::string::npos; i = path.find('/', i + 1))
        tx.exec_params("DELETE FROM nodes WHERE path = $1", path.substr(0, i));
}

} // namespace

bool createSchema(pqxx::connection& c) {
    pqxx::work tx(c);
    // Leaving here drops the transaction without a commit, which rolls it back.
    for (const char* t : {"nodes", "users", "sessions", "resets", "identities"})
        if (tableExists(tx, t)) return false;
    tx.exec(kSchema);
    // The base schema lacks the identities and changes tables and cloud_set(), so a new database
    // needs the upgrades as well. Table creation is transactional in PostgreSQL: either all of it
    // stands after the commit or none.
    tx.exec(kUpgrades);
    tx.commit();
    return true;
}

void upgradeSchema(pqxx::connection& c) {
    pqxx::work tx(c);
    // Without a users table there is nothing to upgrade; making a database is left to
    // createSchema().
    if (!tableExists(tx, "users")) return;
    // Servers starting together take turns.
    tx.exec("SELECT pg_advisory_xact_lock(hashtext('cloud schema upgrade'))");
    tx.exec(kUpgrades);
    tx.commit();
}

void endSessionsNotice(pqxx::transaction_base& tx, const std::string& uid) {
    // The prefix tells listeners this apart from the empty payload that notify() sends: for uid
    // "u1" it reads "!user:u1".
    tx.exec_params("SELECT pg_notify($1, $2)", std::string(kChannel), std::string(kEndUserSessions) + uid);
}

// A result of exactly limit rows does not show whether more exist. The order is by bytes, so a
// path comes before everything under it.
std::vector<Row> readTree(pqxx::transaction_base& tx, const std::string& path, int64_t limit) {
    pqxx::result r = path.empty() ? tx.exec_params("SELECT path, value FROM nodes ORDER BY path LIMIT $1", limit)
                                  : tx.exec_params("SELECT path, value FROM nodes WHERE path = $1 OR (path > $2 AND path < $3)"
                                                   " ORDER BY path LIMIT $4",
                                                   path, path + "/", path + "0", limit);
    std::vector<Row> rows;
    rows.reserve(r.size());
    for (const auto& row : r) rows.push_back({row[0].as<std::string>(), row[1].as<std::string>()});
    return rows;
}

void writeValue(pqxx::work& tx, const std::string& path, const std::string& value) {
    clearFor(tx, path);
    // A plain INSERT is enough: clearFor() has removed any row with this path, and its lock keeps
    // other writers of the record out until the transaction ends.
    tx.exec_params("INSERT INTO nodes(path, value) VALUES($1, $2)", path, value);
    notify(tx, path);
}

std::string writeTimestamp(pqxx::work& tx, const std::string& path) {
    clearFor(tx, path);
    // The time is taken inside the INSERT, after the lock was obtained, so waiting for another
    // writer does not make the stamp old. RETURNING hands back the very text stored.
    auto r = tx.exec_params(std::string("INSERT INTO nodes(path, value) VALUES($1, (") + kNowSql + ")::text) RETURNING value", path);
    notify(tx, path);
    return r[0][0].as<std::string>();
}

// Ancestors need no clearing here, as no value is put in. The change is logged even when no row
// was there, so watchers may hear of a removal that removed nothing.
int64_t removeTree(pqxx::work& tx, const std::string& path) {
    lockRecord(tx, path);
    int64_t n = deleteSubtree(tx, path);
    notify(tx, path);
    return n;
}

std::vector<User> listUsers(pqxx::transaction_base& tx) {
    // The uid settles the order of accounts made in the same millisecond.
    auto r = tx.exec("SELECT uid, email, display_name, provider, created_ms FROM users ORDER BY created_ms, uid");
    std::vector<User> out;
    for (const auto& row : r)
        out.push_back({row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>(), row[3].as<std::string>(),
                       row[4].as<int64_t>()});
    return out;
}

std::optional<std::string> findUser(pqxx::transaction_base& tx, const std::string& uidOrEmail) {
    // True sorts after false, so DESC puts an exact id match ahead of an address match. Among
    // several accounts with the same address the oldest is taken.
    auto r = tx.exec_params("SELECT uid FROM users WHERE uid = $1 OR lower(email) = $2 ORDER BY uid = $1 DESC, created_ms LIMIT 1",
                            uidOrEmail, plat::local::emailKey(uidOrEmail));
    if (r.empty()) return std::nullopt;
    return r[0][0].as<std::string>();
}

std::optional<int64_t> removeUser(pqxx::work& tx, const std::string& uid) {
    // Sessions, outside logins and reset codes go with the row.
    if (uid.empty() || tx.exec_params("DELETE FROM users WHERE uid = $1", uid).affected_rows() == 0) return std::nullopt;
    // The listeners hear of this only if the caller commits; after a rollback the account and its
    // sessions still stand.
    endSessionsNotice(tx, uid);
    // The user's records: every path whose second segment is the id.
    auto roots = tx.exec_params("SELECT DISTINCT split_part(path, '/', 1) FROM nodes WHERE split_part(path, '/', 2) = $1 ORDER BY 1",
                                uid);
    int64_t removed = 0;
    for (const auto& r : roots) {
        std::string root = r[0].as<std::string>();
        // One removal for each root, so each record gets its own lock and change entry. With rows
        // "a/u1/x" and "b/u1", removing "u1" clears "a/u1" and "b/u1" and returns 2.
        if (!root.empty()) removed += removeTree(tx, root + "/" + uid);
    }
    return removed;
}

} // namespace clouddb
