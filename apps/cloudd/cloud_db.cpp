/*
 * Fills the settings from a JSON file and the environment, and runs the SQL behind the node tree
 * and the accounts. The tree lives in one table keyed by the full path, so a subtree is a range of
 * keys. A write first takes the lock for its record, then clears what stands in the way, stores
 * the value and queues a notification. Functions that are handed a transaction leave the commit to
 * the caller; the two schema functions open and commit their own.
 */
#include "cloud_db.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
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
    // A pointer to member, so one loop in loadConfig and one in fromEnv serve the whole table.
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

bool loadConfig(const std::string& file, Config& c, std::string& err) {
    std::ifstream in(file);
    if (!in) {
        err = "cannot read " + file;
        return false;
    }
    // With exceptions off, a syntax error gives a discarded value, which is not an object either,
    // so the check below covers both cases.
    Json j = Json::parse(in, nullptr, false);
    if (!j.is_object()) {
        err = file + " is not a JSON object";
        return false;
    }
    // A missing key or a value of another type leaves the field as it was, without an error.
    for (const auto& t : kTextSettings)
        if (j.contains(t.key) && j[t.key].is_string()) c.*t.field = j[t.key].get<std::string>();
    if (j.contains("argon_ops") && j["argon_ops"].is_number_unsigned()) c.opsLimit = j["argon_ops"];
    if (j.contains("argon_mem") && j["argon_mem"].is_number_unsigned()) c.memLimit = j["argon_mem"];
    // Small values are raised to the floor: 1 becomes 4 here, and a pool of 0 becomes 1 below.
    // With a pool of 0 the server could never open a connection.
    if (j.contains("threads") && j["threads"].is_number_unsigned()) c.threads = std::max(4, j["threads"].get<int>());
    if (j.contains("pool") && j["pool"].is_number_unsigned()) c.poolSize = std::max(1, j["pool"].get<int>());
    if (j.contains("lockout_ms") && j["lockout_ms"].is_number_unsigned()) c.lockoutMs = j["lockout_ms"];
    return true;
}

void fromEnv(Config& c) {
    // An empty variable counts as unset, so it does not blank a setting from the file.
    for (const auto& t : kTextSettings)
        if (const char* v = std::getenv(t.env); v && *v) c.*t.field = v;
}

// clock_timestamp() moves on within a transaction, unlike now(). writeTimestamp embeds this text
// as a subquery, so it must stay a single SELECT of one value without a semicolon.
const char* const kNowSql = "SELECT floor(extract(epoch FROM clock_timestamp()) * 1000)::bigint";

int64_t nowMs(pqxx::transaction_base& tx) { return tx.exec(kNowSql)[0][0].as<int64_t>(); }

namespace {

// Separate from kSchema because upgradeSchema creates it alone. The foreign key needs users to
// exist first.
const char* kIdentitiesTable =
    "CREATE TABLE IF NOT EXISTS identities(provider TEXT NOT NULL, subject TEXT NOT NULL,"
    " uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE, PRIMARY KEY(provider, subject));";

// The "C" collation compares paths byte by byte, which the subtree ranges below rely on. email_key
// may be NULL, and UNIQUE lets many NULLs stand side by side.
const char* kSchema =
    "CREATE TABLE nodes(path TEXT COLLATE \"C\" PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE users(uid TEXT PRIMARY KEY, email TEXT NOT NULL, email_key TEXT UNIQUE,"
    " display_name TEXT NOT NULL DEFAULT '', provider TEXT NOT NULL, password_hash TEXT,"
    " created_ms BIGINT NOT NULL, failed_count INTEGER NOT NULL DEFAULT 0,"
    " locked_until_ms BIGINT NOT NULL DEFAULT 0, lockouts INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE sessions(sid TEXT PRIMARY KEY, uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,"
    " created_ms BIGINT NOT NULL);"
    "CREATE TABLE resets(code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,"
    " expires_ms BIGINT NOT NULL);";

bool tableExists(pqxx::transaction_base& tx, const char* name) {
    auto r = tx.exec_params("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = $1",
                            std::string(name));
    return !r.empty();
}

// PostgreSQL holds the message until commit and drops it on rollback, so nobody hears of a write
// that was undone.
void notify(pqxx::work& tx, const std::string& path) { tx.exec_params("SELECT pg_notify($1, $2)", std::string(kChannel), path); }

// One writer at a time per record ("<root>/<id>"), so that a value and its
// parent never both stand. A write at a root itself (the operator's) reaches
// every record under it: it waits for all writers instead, and each record's
// watchers are told, as they hear of nothing above their own record.
void lockRecord(pqxx::work& tx, const std::string& path) {
    auto seg = plat::local::splitPath(path);
    if (seg.size() >= 2) {
        // The lock ends with the transaction. "a/b/c" and "a/b/d" both lock "a/b"; two records
        // whose hashes collide merely wait for each other.
        tx.exec_params("SELECT pg_advisory_xact_lock(hashtext($1))", seg[0] + "/" + seg[1]);
        return;
    }
    // This mode conflicts with the lock an INSERT or DELETE takes and with itself, while plain
    // reads go on.
    tx.exec("LOCK TABLE nodes IN SHARE ROW EXCLUSIVE MODE");
    // Must run before the caller deletes anything, as the ids come from the rows still there.
    auto ids = tx.exec_params("SELECT DISTINCT split_part(path, '/', 2) FROM nodes WHERE path > $1 AND path < $2", path + "/", path + "0");
    for (const auto& id : ids) notify(tx, path + "/" + id[0].as<std::string>());
}

int64_t deleteSubtree(pqxx::work& tx, const std::string& path) {
    // '0' is the byte after '/', so the range holds just the paths that begin with path and a
    // slash. For "a/b" it takes "a/b/c" but not "a/bc" or "a/b-c".
    auto r = tx.exec_params("DELETE FROM nodes WHERE path = $1 OR (path > $2 AND path < $3)", path, path + "/", path + "0");
    return static_cast<int64_t>(r.affected_rows());
}

// Clears the place for a new value at path: its subtree and its ancestors.
void clearFor(pqxx::work& tx, const std::string& path) {
    lockRecord(tx, path);
    deleteSubtree(tx, path);
    // For "a/b/c" this deletes the rows "a" and "a/b".
    for (size_t i = path.find('/'); i != std::string::npos; i = path.find('/', i + 1))
        tx.exec_params("DELETE FROM nodes WHERE path = $1", path.substr(0, i));
}

} // namespace

bool createSchema(pqxx::connection& c) {
    pqxx::work tx(c);
    for (const char* t : {"nodes", "users", "sessions", "resets", "identities"})
        if (tableExists(tx, t)) return false;
    tx.exec(kSchema);
    tx.exec(kIdentitiesTable);
    tx.commit();
    return true;
}

void upgradeSchema(pqxx::connection& c) {
    pqxx::work tx(c);
    // Without users there is nothing to upgrade: createSchema makes identities itself.
    if (!tableExists(tx, "users") || tableExists(tx, "identities")) return;
    tx.exec(kIdentitiesTable);
    tx.commit();
}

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
    tx.exec_params("INSERT INTO nodes(path, value) VALUES($1, $2)", path, value);
    notify(tx, path);
}

std::string writeTimestamp(pqxx::work& tx, const std::string& path) {
    clearFor(tx, path);
    // The database computes the stamp inside the INSERT, so servers whose clocks differ still
    // write comparable times.
    auto r = tx.exec_params(std::string("INSERT INTO nodes(path, value) VALUES($1, (") + kNowSql + ")::text) RETURNING value", path);
    notify(tx, path);
    return r[0][0].as<std::string>();
}

int64_t removeTree(pqxx::work& tx, const std::string& path) {
    lockRecord(tx, path);
    int64_t n = deleteSubtree(tx, path);
    notify(tx, path);
    return n;
}

std::vector<User> listUsers(pqxx::transaction_base& tx) {
    auto r = tx.exec("SELECT uid, email, display_name, provider, created_ms FROM users ORDER BY created_ms, uid");
    std::vector<User> out;
    // The columns must come in the order of the fields in User.
    for (const auto& row : r)
        out.push_back({row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>(), row[3].as<std::string>(),
                       row[4].as<int64_t>()});
    return out;
}

std::optional<std::string> findUser(pqxx::transaction_base& tx, const std::string& uidOrEmail) {
    // An exact id sorts first, as true precedes false in descending order; among accounts sharing
    // an address the oldest wins.
    auto r = tx.exec_params("SELECT uid FROM users WHERE uid = $1 OR lower(email) = $2 ORDER BY uid = $1 DESC, created_ms LIMIT 1",
                            uidOrEmail, plat::local::emailKey(uidOrEmail));
    if (r.empty()) return std::nullopt;
    return r[0][0].as<std::string>();
}

std::optional<int64_t> removeUser(pqxx::work& tx, const std::string& uid) {
    // Sessions, outside logins and reset codes go with the row.
    if (uid.empty() || tx.exec_params("DELETE FROM users WHERE uid = $1", uid).affected_rows() == 0) return std::nullopt;
    // The user's records: every path whose second segment is the id.
    auto roots = tx.exec_params("SELECT DISTINCT split_part(path, '/', 1) FROM nodes WHERE split_part(path, '/', 2) = $1 ORDER BY 1",
                                uid);
    int64_t removed = 0;
    for (const auto& r : roots) {
        std::string root = r[0].as<std::string>();
        // Going through removeTree locks the record and tells its watchers. A path with a leading
        // slash would give an empty root and is skipped.
        if (!root.empty()) removed += removeTree(tx, root + "/" + uid);
    }
    return removed;
}

} // namespace clouddb
