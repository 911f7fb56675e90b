#pragma once
// The cloud server's data in PostgreSQL, as the server (cloudd) and the
// operator's tool (cloudtool) both reach it: the configuration file, the
// schema, the node tree with its change notification, and the accounts.
// Every statement binds its parameters; callers validate paths and values.
#include <cstdint>
#include <optional>
#include <pqxx/pqxx>
#include <string>
#include <vector>

namespace clouddb {

struct Config {
    std::string databaseUrl = "postgresql:///solitaire_cloud";
    std::string listen = "127.0.0.1:8470";
    std::string keyFile;
    std::string certFile, certKeyFile; // TLS when both are set
    std::string outbox;                // password reset mails, one JSON a line
    // Outside logins: an identity store for the social login ("facebook.com"),
    // also used for the platform sign-in ("apple.com") unless that has its own.
    std::string identityFile, platformIdentityFile;
    unsigned long long opsLimit = 2;
    size_t memLimit = 19u * 1024 * 1024;
    int workers = 1;        // processes sharing the port, each with all that follows
    int ioThreads = 8;      // serve every connection
    // Database connections of each I/O thread, for reads, writes and session
    // checks: fewer connections gather more writes in each transaction.
    int linksPerThread = 1;
    int poolSize = 16;      // database connections, each with a thread, for the rest
    int hashThreads = 2;   // password hashing
    int maxWaiting = 4096; // requests waiting for the database before 503s
    int maxConnections = 30'000;
    int maxPerAddress = 256;
    int maxWatchesPerAccount = 8;
    int headTimeoutMs = 10'000, bodyTimeoutMs = 10'000, idleTimeoutMs = 5'000;
    // A session unused this long has ended; each use pushes its end out.
    int64_t sessionLifetimeMs = 30LL * 24 * 3600'000;
    // Sign-in and reset answer an unknown address as a known one, so that
    // nobody can find out who has an account.
    bool hideAccounts = true;
    int maxFailedAttempts = 5;
    int64_t lockoutMs = 30'000;
    int64_t maxLockoutMs = 15 * 60'000;
    int64_t resetCodeLifetimeMs = 60 * 60'000;
};

// Bytes as lower-case hex and back (false for text that is not).
std::string hexText(const unsigned char* p, size_t n);
bool unhexText(const std::string& s, std::vector<unsigned char>& out);

// A JSON object of settings (database_url, listen, ...); false with a reason
// when the file cannot be read, is not a regular file or not an object.
bool loadConfig(const std::string& file, Config& c, std::string& err);
// The CLOUDD_* variables of the environment, over what the file said.
void fromEnv(Config& c);
// The whole of a regular file (never a FIFO, device or folder, which could
// block or never end); false with a reason.
bool readRegularFile(const std::string& file, std::string& out, std::string& err, size_t maxBytes = 1 << 20);

// Every server listens on this channel. An empty payload: the change log
// has new rows; kEndSession + sid or kEndUserSessions + uid: sessions ended
// (a server that keeps them for a while drops them).
constexpr const char* kChannel = "cloud_changes";
constexpr const char* kEndSession = "!session:";
constexpr const char* kEndUserSessions = "!user:";
// Tells every server that the account's sessions ended, once tx commits.
void endSessionsNotice(pqxx::transaction_base& tx, const std::string& uid);
// The database clock in milliseconds since 1970, as SQL.
extern const char* const kNowSql;
int64_t nowMs(pqxx::transaction_base& tx);

// Creates the tables in an empty database; false (and nothing done) when
// one of them exists already.
bool createSchema(pqxx::connection& c);
// Adds what later versions need to a database an earlier version made
// (cloudd and cloudtool both do so when they start).
void upgradeSchema(pqxx::connection& c);

struct Row {
    std::string path, value;
};
// The rows at and under path ("" for every row) in path order, at most
// `limit` of them.
std::vector<Row> readTree(pqxx::transaction_base& tx, const std::string& path, int64_t limit);
// Replaces the subtree at path with one value (ancestors lose their values:
// they become parents) and tells every server once the caller commits.
void writeValue(pqxx::work& tx, const std::string& path, const std::string& value);
// The same with the database clock's time stamp as the value; returns it.
std::string writeTimestamp(pqxx::work& tx, const std::string& path);
// Removes the subtree at path and tells every server; the rows removed.
int64_t removeTree(pqxx::work& tx, const std::string& path);

struct User {
    std::string uid, email, displayName, provider;
    int64_t createdMs = 0;
};
// Every account in creation order.
std::vector<User> listUsers(pqxx::transaction_base& tx);
// The id of the account with this id or e-mail address (any case).
std::optional<std::string> findUser(pqxx::transaction_base& tx, const std::string& uidOrEmail);
// Removes the account with its sessions (its tokens are refused from then
// on), outside logins and reset codes, and every node under its id
// ("player_progress/<uid>", ...). The number of values removed; nullopt
// when there is no such account.
std::optional<int64_t> removeUser(pqxx::work& tx, const std::string& uid);

} // namespace clouddb
