// The cloud as a server: the authentication service and the realtime
// database over HTTP with JSON bodies, kept in PostgreSQL. Several servers may
// share one database; each learns of the others' writes through LISTEN/NOTIFY.
#include <httplib.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <pqxx/pqxx>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/auth.h"
#include "platform/database.h"
#include "platform/local/cloud_store.h"
#include "platform/local/local_auth.h"
#include "platform/local/local_identity.h"

#include "cloud_db.h"

using Json = nlohmann::json;
using clouddb::Config;
using clouddb::kChannel;
using plat::local::validPath;
using plat::local::validValue;
using plat::local::validDeviceId;
using plat::local::splitPath;

namespace {

// The one root whose records allowed() opens by device id, so a caller without an account can use
// it.
constexpr const char* kDeviceRoot = "daily_challenge_timestamp";
constexpr size_t kMaxBodyBytes = 512 * 1024;
// How many changes a watcher may fall behind before wait() tells it to re-read instead of listing
// paths.
constexpr size_t kRingKeep = 20000;
// A waiting watcher occupies one of the server's request threads, so the wait a client may ask for
// is capped.
constexpr int kMaxWaitMs = 25000;

void logLine(const std::string& s) {
    std::fprintf(stderr, "cloudd: %s\n", s.c_str());
    std::fflush(stderr);
}

const char* kHelp =
    "usage: cloudd [--config FILE] [--listen HOST:PORT] [--init] [--new-key FILE]\n"
    "Serves the authentication service and the realtime database over HTTP,\n"
    "keeping the data in PostgreSQL.\n"
    "  --config FILE     a JSON file: database_url, listen, key_file, cert_file,\n"
    "                    cert_key_file, outbox, identity_file, platform_identity_file,\n"
    "                    argon_ops, argon_mem, threads, pool\n"
    "  --listen H:P      where to listen (default 127.0.0.1:8470)\n"
    "  --init            create the schema in an empty database and exit\n"
    "  --new-key FILE    write a new session token key (mode 0600) and exit\n"
    "  --help            this text\n"
    "The environment overrides the file: CLOUDD_DATABASE_URL, CLOUDD_LISTEN,\n"
    "CLOUDD_KEY_FILE, CLOUDD_CERT_FILE, CLOUDD_CERT_KEY_FILE, CLOUDD_OUTBOX,\n"
    "CLOUDD_IDENTITY_FILE, CLOUDD_PLATFORM_IDENTITY_FILE.\n"
    "With a certificate and its key configured the server speaks HTTPS.\n"
    "Outside logins are refused unless an identity store is configured:\n"
    "identity_file checks the social login's access tokens (and the platform\n"
    "sign-in's identity tokens, unless platform_identity_file names their own).\n";

// A few database connections shared by the request threads.
class Pool {
public:
    // Opens nothing yet; connections are made on demand in take(), up to size.
    Pool(std::string url, int size) : url_(std::move(url)), size_(size) {}
    // One borrowed connection. Destroying the lease returns it, so a transaction on the connection
    // must end before the lease does. The Pool must outlive its leases.
    struct Lease {
        Pool* pool = nullptr;
        std::unique_ptr<pqxx::connection> conn;
        // Set by the borrower when the connection failed in use; giveBack then drops it and frees
        // its place.
        bool broken = false;
        ~Lease() {
            if (pool) pool->giveBack(std::move(conn), broken);
        }
    };
    // Throws pqxx::broken_connection when the database cannot be reached.
    std::unique_ptr<Lease> take() {
        std::unique_lock<std::mutex> l(mu_);
        // After ten seconds without a free place the caller gets the same exception as for an
        // unreachable database, so withDb answers both with 503.
        if (!cv_.wait_for(l, std::chrono::seconds(10), [&] { return !idle_.empty() || open_ < size_; }))
            throw pqxx::broken_connection("no database connection free");
        auto lease = std::make_unique<Lease>();
        if (!idle_.empty()) {
            // Takes the connection returned last.
            lease->conn = std::move(idle_.back());
            idle_.pop_back();
        } else {
            // The place is counted before connecting, so that other threads cannot exceed size_
            // meanwhile. The mutex is released because connecting can be slow and would hold up
            // each take and return.
            ++open_;
            l.unlock();
            try {
                lease->conn = std::make_unique<pqxx::connection>(url_);
            } catch (...) {
                // The place is free again after a failed connect, and a thread waiting in take()
                // may try in its turn.
                std::lock_guard<std::mutex> g(mu_);
                --open_;
                cv_.notify_one();
                throw;
            }
        }
        // Set last on purpose: when connecting throws, the lease dies with a null pool, and its
        // destructor does not lower open_ a second time.
        lease->pool = this;
        return lease;
    }

private:
    // A usable connection goes back to idle_ and stays counted in open_; a broken or closed one is
    // dropped and its place freed. Either way one waiter can go on.
    void giveBack(std::unique_ptr<pqxx::connection> c, bool broken) {
        std::lock_guard<std::mutex> l(mu_);
        if (c && !broken && c->is_open()) idle_.push_back(std::move(c));
        else --open_;
        cv_.notify_one();
    }
    std::string url_;
    int size_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    // Connections that are idle, lent out or being opened. Stays between 0 and size_; guarded by
    // mu_.
    int open_ = 0;
};

// Paths written lately, as this server heard of them; a watcher's cursor
// names this server's epoch and a position in it.
class ChangeRing {
public:
    ChangeRing() { newEpoch(); }
    // Called from the listening thread for each notification. Positions start at 1, so a cursor at
    // 0 stands before the first change.
    void add(const std::string& path) {
        std::lock_guard<std::mutex> l(mu_);
        ring_.emplace_back(++seq_, path);
        while (ring_.size() > kRingKeep) ring_.pop_front();
        cv_.notify_all();
    }
    // Notifications may have been missed (the listening connection dropped):
    // every watcher re-reads.
    void newEpoch() {
        // seq_ keeps counting across epochs; the new epoch name alone makes the old cursors
        // invalid. The ring is emptied because its entries may have gaps between them.
        std::lock_guard<std::mutex> l(mu_);
        epoch_ = plat::local::randomHex(8);
        ring_.clear();
        cv_.notify_all();
    }
    void shutdown() {
        // Releases the watchers blocked in wait() and keeps later calls from blocking, so that the
        // request threads can finish.
        std::lock_guard<std::mutex> l(mu_);
        stopping_ = true;
        cv_.notify_all();
    }
    // When resync is set, paths is empty and the watcher must read its data again before it goes
    // on from cursor.
    struct Result {
        std::string cursor;
        bool resync = false;
        std::vector<std::string> paths;
    };
    // Returns the visible changes after the cursor, waiting up to waitMs for one to arrive. An
    // unusable cursor, such as the empty one of a first call, returns at once with resync. visible
    // runs with the mutex held, so it must be quick and must not call back into the ring.
    Result wait(const std::string& cursor, int waitMs, const std::function<bool(const std::string&)>& visible) {
        std::unique_lock<std::mutex> l(mu_);
        Result r;
        uint64_t after = 0;
        std::string ep = epoch_ + ":";
        // A cursor looks like "<epoch>:<position>". Another epoch means one from before a
        // reconnect, from an earlier run or from another server.
        if (cursor.rfind(ep, 0) != 0) r.resync = true;
        else {
            try {
                after = std::stoull(cursor.substr(ep.size()));
            } catch (...) {
                r.resync = true;
            }
            // The position must be one the ring can continue from. If the oldest entry is 101, a
            // cursor at 100 has missed nothing (100 + 1 is not below 101), but one at 99 has lost
            // change 100 and must resync. A position beyond seq_ was not issued in this epoch;
            // testing it first also keeps after + 1 from overflowing.
            if (!r.resync && (after > seq_ || (!ring_.empty() && after + 1 < ring_.front().first) ||
                              (ring_.empty() && after < seq_)))
                r.resync = true;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        // The ring is scanned before the first wait, so changes that came between two calls are
        // returned without delay.
        while (!r.resync && !stopping_) {
            for (const auto& [s, p] : ring_)
                if (s > after && visible(p)) r.paths.push_back(p);
            // Everything up to seq_ has been looked at, visible or not, so the next round and the
            // returned cursor skip the changes this watcher may not see.
            after = seq_;
            if (!r.paths.empty()) break;
            std::string was = epoch_;
            if (cv_.wait_until(l, deadline) == std::cv_status::timeout) break;
            // A new epoch while waiting means the ring was emptied, so what is missing cannot be
            // listed.
            if (epoch_ != was) r.resync = true;
        }
        // After a resync the watcher starts from the present position; changes added from here on
        // are reported by its next call.
        r.cursor = epoch_ + ":" + std::to_string(r.resync ? seq_ : after);
        return r;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    // Position and path, oldest first, with consecutive positions; the gap test in wait() depends
    // on that.
    std::deque<std::pair<uint64_t, std::string>> ring_;
    uint64_t seq_ = 0;
    std::string epoch_;
    bool stopping_ = false;
};

// Constructing it issues LISTEN on the connection. The operator is called by await_notification on
// the listening thread. This server's own writes come back the same way, so they need no separate
// path into the ring.
class Listener : public pqxx::notification_receiver {
public:
    Listener(pqxx::connection& c, ChangeRing& ring) : pqxx::notification_receiver(c, kChannel), ring_(ring) {}
    void operator()(const std::string& payload, int) override { ring_.add(payload); }

private:
    ChangeRing& ring_;
};

// Two lower-case digits a byte, high half first: 0xAF gives "af". unhex reads just this form back.
std::string hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Refuses an odd length, upper-case digits and other characters. An empty string succeeds with no
// bytes, so callers check the size. After a refusal out may hold a part of the result.
bool unhex(const std::string& s, std::vector<unsigned char>& out) {
    if (s.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        auto v = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        // For "1f" a is 1 and b is 15, giving 1 * 16 + 15 = 31.
        int a = v(s[i]), b = v(s[i + 1]);
        if (a < 0 || b < 0) return false;
        out.push_back(static_cast<unsigned char>(a * 16 + b));
    }
    return true;
}

// An error reply: the HTTP status, plus the code and message that fail() puts in the JSON body.
struct Failure {
    int status;
    int code;
    std::string message;
};

// Letters and digits alone keep the id free of '.', which separates the parts of a session token,
// and of '/', which separates path segments. randombytes_uniform picks each of the 62 without
// bias.
std::string newUserId() {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    for (int i = 0; i < 28; ++i) id += alphabet[randombytes_uniform(62)];
    return id;
}

// Counts UTF-8 code points by skipping continuation bytes, which have the form 10xxxxxx. "é" is
// the bytes C3 A9 and counts as one.
size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Answers the HTTP requests and follows the changes. A handler checks its input, borrows a
// connection through withDb, identifies the caller where needed and commits before it replies.
// Writes reach the watchers by way of the database: the commit sends a notification, listen() puts
// it into ring, and watch() returns it. Handlers run on many threads at once.
class Server {
public:
    // pool_ is built from cfg_, not from the moved-from parameter; that works because cfg_ is
    // declared before pool_.
    Server(Config c, std::vector<unsigned char> key) : cfg_(std::move(c)), key_(std::move(key)), pool_(cfg_.databaseUrl, cfg_.poolSize) {
        // Outside logins, checked against the identity stores their pages
        // issue tokens from; without one a provider stays refused.
        using plat::local::IdentityStore;
        using plat::local::IdentityVerifier;
        if (!cfg_.identityFile.empty()) {
            auto social = std::make_shared<IdentityStore>(cfg_.identityFile);
            // Without a file of its own the platform sign-in shares the very same store object, so
            // one file is not opened as two stores.
            auto platform = cfg_.platformIdentityFile.empty() ? social : std::make_shared<IdentityStore>(cfg_.platformIdentityFile);
            providers_[plat::local::LocalSocialLogin::kProviderId] = std::make_shared<IdentityVerifier>(social, IdentityVerifier::Kind::AccessToken);
            providers_[plat::local::LocalPlatformSignIn::kProviderId] =
                std::make_shared<IdentityVerifier>(platform, IdentityVerifier::Kind::IdTokenWithNonce);
        } else if (!cfg_.platformIdentityFile.empty()) {
            providers_[plat::local::LocalPlatformSignIn::kProviderId] = std::make_shared<IdentityVerifier>(
                std::make_shared<IdentityStore>(cfg_.platformIdentityFile), IdentityVerifier::Kind::IdTokenWithNonce);
        }
    }

    // Session tokens: "<session id>.<uid>.<mac>", the mac over the rest by
    // the server's key. The session row lets a sign-out end one.
    std::string issue(const std::string& sid, const std::string& uid) {
        std::string body = sid + "." + uid;
        unsigned char mac[crypto_auth_BYTES];
        // Reads crypto_auth_KEYBYTES bytes of the key; readKey lets no other length through.
        crypto_auth(mac, reinterpret_cast<const unsigned char*>(body.data()), body.size(), key_.data());
        return body + "." + hex(mac, sizeof mac);
    }
    // The session id and uid of a well-signed token.
    bool parseToken(const std::string& token, std::string& sid, std::string& uid) {
        // An overlong token is refused before work is spent on decoding it.
        if (token.size() > 256) return false;
        // The first and last dots delimit the parts. In "s1.u1.ab" they are at 2 and 5: the body
        // is "s1.u1" and the uid the 2 characters from 3. With a single dot both searches find the
        // same one.
        size_t a = token.find('.'), b = token.rfind('.');
        if (a == std::string::npos || b == a) return false;
        std::string body = token.substr(0, b);
        std::vector<unsigned char> mac;
        // The length must be settled before the check below, which reads crypto_auth_BYTES bytes
        // whatever the vector holds.
        if (!unhex(token.substr(b + 1), mac) || mac.size() != crypto_auth_BYTES) return false;
        // Compares in constant time. sid and uid are set only after it succeeds, so callers do not
        // see values from a token this server's key did not sign.
        if (crypto_auth_verify(mac.data(), reinterpret_cast<const unsigned char*>(body.data()), body.size(), key_.data()) != 0)
            return false;
        sid = token.substr(0, a);
        uid = token.substr(a + 1, b - a - 1);
        // The signature says nothing about whether the session still exists; identify() asks the
        // database for that.
        return !sid.empty() && !uid.empty();
    }

    // Sets the limits and registers the routes. It does not serve yet: main binds the port and
    // starts serving afterwards.
    void run(httplib::Server& svr);
    // The body of the listening thread; returns once stopping is set.
    void listen();
    ChangeRing ring;
    // Set by main and its signal thread, polled by listen().
    std::atomic<bool> stopping{false};

private:
    // Who a request acts as. An empty uid means no session, an empty deviceId means no usable
    // device header; allowed() grants nothing on an empty one.
    struct Caller {
        std::string uid, sid, deviceId;
    };
    // Empty when the header is absent or of another scheme. The prefix match is case-sensitive.
    static std::string bearer(const httplib::Request& req) {
        std::string h = req.get_header_value("Authorization");
        return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : std::string();
    }
    // Who the request acts as; false (with the reply) for a token that is
    // not ours or whose session ended.
    bool identify(pqxx::connection& c, const httplib::Request& req, Caller& out, Failure& f) {
        std::string d = req.get_header_value("X-Device-Id");
        // A malformed device id is ignored rather than refused; the request then simply has no
        // device.
        if (validDeviceId(d)) out.deviceId = d;
        std::string t = bearer(req);
        // No token is not an error: the caller stays anonymous and can still reach its device's
        // record. Handlers that need an account check uid themselves.
        if (t.empty()) return true;
        std::string sid, uid;
        if (!parseToken(t, sid, uid)) {
            f = {401, plat::DatabaseErrorPermissionDenied, "the session token is not valid"};
            return false;
        }
        // Ends with this function. libpqxx allows one transaction at a time on a connection, and
        // the handlers open their own right after.
        pqxx::nontransaction tx(c);
        auto r = tx.exec_params("SELECT 1 FROM sessions WHERE sid = $1 AND uid = $2", sid, uid);
        if (r.empty()) {
            f = {401, plat::DatabaseErrorPermissionDenied, "the session has ended"};
            return false;
        }
        out.uid = uid;
        out.sid = sid;
        return true;
    }
    // A record belongs to the account or device its second segment names. With uid "u1",
    // "player_progress/u1/x" is allowed and "player_progress/u2" is not.
    static bool allowed(const std::string& path, const Caller& c) {
        auto seg = splitPath(path);
        // A root alone would cover the records of every user.
        if (seg.size() < 2) return false;
        if (!c.uid.empty() && seg[1] == c.uid) return true;
        return !c.deviceId.empty() && seg[0] == kDeviceRoot && seg[1] == c.deviceId;
    }

    // Parses the request into out. On false the reply has been sent already, so the handler just
    // returns.
    static bool body(const httplib::Request& req, Json& out, httplib::Response& res) {
        out = Json::parse(req.body, nullptr, false);
        if (!out.is_object()) {
            reply(res, 400, {{"code", -1}, {"message", "the body is not a JSON object"}});
            return false;
        }
        return true;
    }
    // A missing key and a value that is not a string both read as "", which the callers' own
    // checks then deal with.
    static std::string field(const Json& j, const char* k) {
        auto it = j.find(k);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    }
    static void reply(httplib::Response& res, int status, const Json& j) {
        res.status = status;
        // Bytes that are not valid UTF-8 are replaced; the default handler would throw here
        // instead.
        res.set_content(j.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    }
    static void fail(httplib::Response& res, const Failure& f) { reply(res, f.status, {{"code", f.code}, {"message", f.message}}); }

    // Runs fn with a connection; a database that cannot be reached is 503.
    template <class F> void withDb(httplib::Response& res, int unavailableCode, F fn) {
        // fn may return early after fail(): its transaction is then destroyed without a commit,
        // which rolls it back. unavailableCode lets the auth and the database routes each answer
        // with a code of their own kind.
        try {
            auto lease = pool_.take();
            try {
                fn(*lease->conn);
            } catch (const pqxx::broken_connection&) {
                // Marks the lease before it is destroyed, so that the pool does not hand the dead
                // connection to the next request.
                lease->broken = true;
                throw;
            }
            // exchange returns the previous state, so among many threads just one logs the change.
            if (away_.exchange(false)) logLine("the database is reachable again");
        } catch (const pqxx::broken_connection&) {
            // Once per outage, not once per request.
            if (!away_.exchange(true)) logLine("the database cannot be reached");
            fail(res, {503, unavailableCode, "The service is unavailable."});
        } catch (const std::exception& e) {
            logLine(std::string("a database request failed: ") + e.what());
            fail(res, {503, unavailableCode, "The service is unavailable."});
        }
    }

    // Gives the self-describing string that holds algorithm, limits and salt, so hashes made under
    // older limits still verify. Empty when hashing failed, as when memLimit cannot be allocated;
    // callers must check for that.
    std::string hash(const std::string& password) {
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str_alg(out, password.data(), password.size(), cfg_.opsLimit, cfg_.memLimit,
                                  crypto_pwhash_ALG_ARGON2ID13) != 0)
            return {};
        return out;
    }
    static bool checkEmail(const std::string& email, Failure& f) {
        if (email.empty()) f = {400, plat::AuthErrorMissingEmail, "An email address is required."};
        else if (!plat::local::plausibleEmail(email)) f = {400, plat::AuthErrorInvalidEmail, "The email address is badly formatted."};
        else return true;
        return false;
    }
    // The minimum counts characters and the maximum counts bytes. "éééé" is 8 bytes but 4
    // characters and is refused as too short. signIn uses the same 1024 bytes.
    static bool checkNewPassword(const std::string& p, Failure& f) {
        if (p.empty()) f = {400, plat::AuthErrorMissingPassword, "A password is required."};
        else if (characters(p) < 6) f = {400, plat::AuthErrorWeakPassword, "The password must be 6 characters long or more."};
        else if (p.size() > 1024) f = {400, plat::AuthErrorWeakPassword, "The password is too long."};
        else return true;
        return false;
    }
    static Json userJson(const std::string& uid, const std::string& email, const std::string& name, const std::string& provider) {
        return {{"user_id", uid}, {"email", email}, {"display_name", name}, {"provider_id", provider}};
    }
    // Adds the row that identify() looks for and returns its token. The caller must commit before
    // sending the token, or it would name a session that does not exist.
    std::string startSession(pqxx::work& tx, const std::string& uid, int64_t now) {
        std::string sid = plat::local::randomHex(16);
        tx.exec_params("INSERT INTO sessions(sid, uid, created_ms) VALUES($1, $2, $3)", sid, uid, now);
        return issue(sid, uid);
    }
    static int64_t now(pqxx::transaction_base& tx) { return clouddb::nowMs(tx); }

    void signUp(const httplib::Request&, httplib::Response&);
    void signIn(const httplib::Request&, httplib::Response&);
    void resetMail(const httplib::Request&, httplib::Response&);
    void confirmReset(const httplib::Request&, httplib::Response&);
    void session(const httplib::Request&, httplib::Response&);
    void signOut(const httplib::Request&, httplib::Response&);
    void credential(const httplib::Request&, httplib::Response&);
    void get(const httplib::Request&, httplib::Response&);
    void set(const httplib::Request&, httplib::Response&, bool timestamp);
    void watch(const httplib::Request&, httplib::Response&);

    Config cfg_;
    std::vector<unsigned char> key_;
    // Must stay below cfg_, as members are built in the order of their declaration.
    Pool pool_;
    // Keeps the request threads of this process from writing to the outbox at the same time.
    std::mutex outboxMu_;
    // Whether the last known state of the database is unreachable; used to log an outage and its
    // end once each.
    std::atomic<bool> away_{false};
    bool upgraded_ = false; // by the listening thread
    // Filled in the constructor and not changed afterwards, so the request threads look it up
    // without a lock.
    std::map<std::string, std::shared_ptr<plat::local::LocalAuth::CredentialVerifier>> providers_;
};

void Server::signUp(const httplib::Request& req, httplib::Response& res) {
    Json j;
    if (!body(req, j, res)) return;
    std::string email = field(j, "email"), password = field(j, "password");
    Failure f;
    if (!checkEmail(email, f) || !checkNewPassword(password, f)) return fail(res, f);
    // Hashing is slow by design, so it happens before a connection is borrowed from the small
    // pool.
    std::string digest = hash(password);
    if (digest.empty()) return fail(res, {503, plat::AuthErrorUnavailable, "The service is unavailable."});
    withDb(res, plat::AuthErrorUnavailable, [&](pqxx::connection& c) {
        pqxx::work tx(c);
        int64_t t = now(tx);
        std::string uid = newUserId();
        // The UNIQUE email_key decides between simultaneous sign-ups: the insert that loses
        // returns no row instead of raising an error. A SELECT beforehand would leave a gap
        // between check and insert.
        auto r = tx.exec_params(
            "INSERT INTO users(uid, email, email_key, provider, password_hash, created_ms) VALUES($1, $2, $3, 'password', $4, $5)"
            " ON CONFLICT (email_key) DO NOTHING RETURNING uid",
            uid, email, plat::local::emailKey(email), digest, t);
        if (r.empty()) return fail(res, {409, plat::AuthErrorEmailAlreadyInUse, "The email address is already in use by another account."});
        std::string token = startSession(tx, uid, t);
        // User and session are committed together, and before the reply, so a token the client
        // receives is usable at once.
        tx.commit();
        logLine("account created");
        reply(res, 200, {{"user", userJson(uid, email, "", "password")}, {"token", token}});
    });
}

void Server::signIn(const httplib::Request& req, httplib::Response& res) {
    Json j;
    if (!body(req, j, res)) return;
    std::string email = field(j, "email"), password = field(j, "password");
    Failure f;
    if (!checkEmail(email, f)) return fail(res, f);
    if (password.empty()) return fail(res, {400, plat::AuthErrorMissingPassword, "A password is required."});
    // checkNewPassword accepts no password this long, so it cannot be right. It is turned away
    // without hashing and without counting as a failed attempt.
    if (password.size() > 1024) return fail(res, {401, plat::AuthErrorWrongPassword, "The password is invalid."});
    withDb(res, plat::AuthErrorUnavailable, [&](pqxx::connection& c) {
        pqxx::work tx(c);
        // FOR UPDATE makes attempts on one account take turns. Without it, two wrong passwords at
        // once could read the same failed_count and be counted as one. Accounts made by
        // credential() have a NULL email_key and are not found here.
        auto r = tx.exec_params("SELECT uid, email, display_name, provider, password_hash, locked_until_ms, failed_count, lockouts"
                                " FROM users WHERE email_key = $1 FOR UPDATE",
                                plat::local::emailKey(email));
        if (r.empty()) return fail(res, {404, plat::AuthErrorUserNotFound, "There is no account with this email address."});
        auto row = r[0];
        std::string uid = row[0].as<std::string>();
        std::string digest = row[4].is_null() ? "" : row[4].as<std::string>();
        int64_t t = now(tx);
        // Comes before the password check: while the lock lasts even the right password is
        // refused, and attempts neither count nor extend it.
        if (row[5].as<int64_t>() > t) return fail(res, {429, plat::AuthErrorTooManyRequests, "Too many wrong passwords; try again later."});
        // A missing hash fails like a wrong password. The length test comes first because a valid
        // hash string, with its ending zero, fits in crypto_pwhash_STRBYTES.
        bool good = !digest.empty() && digest.size() < crypto_pwhash_STRBYTES &&
                    crypto_pwhash_str_verify(digest.c_str(), password.data(), password.size()) == 0;
        if (!good) {
            int64_t failed = row[6].as<int64_t>() + 1, lockouts = row[7].as<int64_t>(), until = 0;
            // With the default of 5, the fifth wrong password in a row still gets the 401 but sets
            // the lock; the next attempt meets the 429.
            if (failed >= cfg_.maxFailedAttempts) {
                int64_t span = cfg_.lockoutMs;
                // The span doubles with each earlier lockout. With the defaults it goes 30, 60,
                // 120, 240 and 480 seconds; the sixth would be 960 and is cut to 900. Stopping at
                // the maximum also keeps span from overflowing when lockouts is large.
                for (int64_t i = 0; i < lockouts && span < cfg_.maxLockoutMs; ++i) span *= 2;
                until = t + std::min(span, cfg_.maxLockoutMs);
                // Counting starts afresh after the lock, while lockouts stays until a right
                // password or a reset clears it.
                failed = 0;
                ++lockouts;
                logLine("an account is locked for a while after repeated wrong passwords");
            }
            tx.exec_params("UPDATE users SET failed_count = $2, lockouts = $3, locked_until_ms = $4 WHERE uid = $1", uid, failed,
                           lockouts, until);
            // The request fails, but the count must be kept. Returning without this commit would
            // roll it back and the lock would never come.
            tx.commit();
            return fail(res, {401, plat::AuthErrorWrongPassword, "The password is invalid."});
        }
        // Clears the counts in the same transaction that starts the session.
        tx.exec_params("UPDATE users SET failed_count = 0, lockouts = 0, locked_until_ms = 0 WHERE uid = $1", uid);
        std::string token = startSession(tx, uid, t);
        tx.commit();
        reply(res, 200, {{"user", userJson(uid, row[1].as<std::string>(), row[2].as<std::string>(), row[3].as<std::string>())},
                         {"token", token}});
    });
}

void Server::resetMail(const httplib::Request& req, httplib::Response& res) {
    Json j;
    if (!body(req, j, res)) return;
    std::string email = field(j, "email");
    Failure f;
    if (!checkEmail(email, f)) return fail(res, f);
    withDb(res, plat::AuthErrorUnavailable, [&](pqxx::connection& c) {
        pqxx::work tx(c);
        auto r = tx.exec_params("SELECT uid, email FROM users WHERE email_key = $1", plat::local::emailKey(email));
        if (r.empty()) return fail(res, {404, plat::AuthErrorUserNotFound, "There is no account with this email address."});
        int64_t t = now(tx);
        // The table keeps just a digest of the code; the code itself goes into the mail.
        // confirmReset digests what it is given and compares that.
        std::string code = plat::local::randomHex(16);
        // Expired codes of all accounts are cleared here, in passing.
        tx.exec_params("DELETE FROM resets WHERE expires_ms <= $1", t);
        tx.exec_params("INSERT INTO resets(code_hash, uid, expires_ms) VALUES($1, $2, $3)", plat::local::digestHex(code),
                       r[0][0].as<std::string>(), t + cfg_.resetCodeLifetimeMs);
        if (!cfg_.outbox.empty()) {
            // The text says "within the hour", which matches the 60 minutes of
            // resetCodeLifetimeMs; change the two together.
            Json mail = {{"time_ms", t},
                         {"to", r[0][1].as<std::string>()},
                         {"subject", "Reset your password"},
                         {"body", "Someone asked to reset the password of your account. To choose a new one, open "
                                  "solitaire://reset-password?code=" + code + " within the hour. If it was not you, ignore this mail."},
                         {"reset_code", code}};
            std::string line = mail.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
            std::lock_guard<std::mutex> l(outboxMu_);
            // Created readable by the owner alone, since the lines contain reset codes that still
            // work.
            int fd = ::open(cfg_.outbox.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            // A short write counts as a failure. The fsync puts the line on disk before the code
            // is committed below.
            bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
            if (fd >= 0) ::close(fd);
            // Returning here rolls back the new code, so no code is left for a mail that could not
            // be written.
            if (!ok) {
                logLine("cannot write the mail outbox");
                return fail(res, {503, plat::AuthErrorUnavailable, "The service is unavailable."});
            }
        }
        tx.commit();
        logLine("password reset mail sent");
        reply(res, 200, Json::object());
    });
}

void Server::confirmReset(const httplib::Request& req, httplib::Response& res) {
    Json j;
    if (!body(req, j, res)) return;
    std::string code = field(j, "code"), password = field(j, "password");
    Failure f;
    if (!checkNewPassword(password, f)) return fail(res, f);
    // Done before the code is looked at, so that the slow hashing holds neither a connection nor a
    // row lock.
    std::string digest = hash(password);
    if (digest.empty()) return fail(res, {503, plat::AuthErrorUnavailable, "The service is unavailable."});
    withDb(res, plat::AuthErrorUnavailable, [&](pqxx::connection& c) {
        pqxx::work tx(c);
        // Finding the code and using it up is one statement, so of two requests with the same code
        // just one gets the row. If a later step fails, the rollback restores it.
        auto r = tx.exec_params("DELETE FROM resets WHERE code_hash = $1 AND expires_ms > $2 RETURNING uid",
                                plat::local::digestHex(code), now(tx));
        if (r.empty()) return fail(res, {400, plat::AuthErrorInvalidCredential, "The reset code is invalid or expired."});
        std::string uid = r[0][0].as<std::string>();
        // A reset also lifts a lock, so the owner can sign in with the new password right away.
        tx.exec_params("UPDATE users SET password_hash = $2, failed_count = 0, lockouts = 0, locked_until_ms = 0 WHERE uid = $1",
                       uid, digest);
        // Other codes requested for this account stop working too.
        tx.exec_params("DELETE FROM resets WHERE uid = $1", uid);
        tx.commit();
        logLine("password changed with a reset code");
        reply(res, 200, Json::object());
    });
}

void Server::session(const httplib::Request& req, httplib::Response& res) {
    withDb(res, plat::AuthErrorUnavailable, [&](pqxx::connection& c) {
        Caller who;
        Failure f;
        // identify() accepts a request without a token, so the empty uid has to be refused here.
        // Its own failure carries a database error code, hence the reply with an auth code
        // instead.
        if (!identify(c, req, who, f) || who.uid.empty())
            return fail(res, {401, plat::AuthErrorInvalidCredential, "The session has ended."});
        pqxx::nontransaction tx(c);
        auto r = tx.exec_params("SELECT uid, email, display_name, provider FROM users WHERE uid = $1", who.uid);
        // The account can be removed between the two queries, as they do not share a transaction.
        if (r.empty()) return fail(res, {401, plat::AuthErrorInvalidCredential, "The session has ended."});
        reply(res, 200, {{"user", userJson(r[0][0].as<std::string>(), r[0][1].as<std::string>(), r[0][2].as<std::string>(),
                                           r[0][3].as<std::string>())}});
    });
}

void Server::signOut(const httplib::Request& req, httplib::Response& res) {
    std::string sid, uid;
    // The signature alone is checked, so a malformed token is refused without using a connection.
    if (!parseToken(bearer(req), sid, uid)) return fail(res, {401, plat::AuthErrorInvalidCredential, "The session token is not valid."});
    withDb(res, plat::AuthErrorUnavailable, [&](pqxx::connection& c) {
        pqxx::work tx(c);
        // Deleting nothing is fine: signing out twice succeeds both times.
        tx.exec_params("DELETE FROM sessions WHERE sid = $1 AND uid = $2", sid, uid);
        tx.commit();
        reply(res, 200, Json::object());
    });
}

void Server::credential(const httplib::Request& req, httplib::Response& res) {
    Json j;
    if (!body(req, j, res)) return;
    // Fields the client left out are empty strings; judging them is left to the verifier.
    plat::AuthCredential cred{field(j, "provider_id"), field(j, "id_token"), field(j, "access_token"), field(j, "raw_nonce")};
    auto provider = providers_.find(cred.providerId);
    if (provider == providers_.end()) return fail(res, {401, plat::AuthErrorInvalidCredential, "This sign-in provider is not enabled."});
    constexpr size_t kMaxTokenBytes = 4096;
    std::optional<plat::local::LocalAuth::VerifiedIdentity> who;
    // An oversized field skips verification and leaves who empty, so it gets the same reply as a
    // refused credential.
    if (cred.idToken.size() <= kMaxTokenBytes && cred.accessToken.size() <= kMaxTokenBytes && cred.rawNonce.size() <= kMaxTokenBytes)
        who = provider->second->verify(cred);
    // The subject becomes part of a primary key, so it must be non-empty, bounded and valid text.
    // Unlike the email and the name below it cannot be blanked, as it identifies the person.
    if (!who || who->subject.empty() || who->subject.size() > kMaxTokenBytes || !plat::local::validUtf8(who->subject)) {
        logLine("a credential was refused by its provider");
        return fail(res, {401, plat::AuthErrorInvalidCredential, "The credential is malformed or has expired."});
    }
    // The store is a file of outside data: text the database cannot hold is left out.
    auto text = [](const std::string& s) { return plat::local::validValue(s, 1024) ? s : std::string(); };
    // The address and name are for display here; the account is found by provider and subject.
    std::string email = text(who->email), name = text(who->displayName);
    withDb(res, plat::AuthErrorUnavailable, [&](pqxx::connection& c) {
        pqxx::work tx(c);
        // Two first sign-ins of one person at once make one account.
        tx.exec_params("SELECT pg_advisory_xact_lock(hashtext($1))", "identity:" + cred.providerId + "/" + who->subject);
        // Runs after the lock, so the second of two simultaneous first sign-ins finds the row the
        // first has committed.
        auto r = tx.exec_params("SELECT u.uid, u.email, u.display_name, u.provider FROM identities i JOIN users u ON u.uid = i.uid"
                                " WHERE i.provider = $1 AND i.subject = $2",
                                cred.providerId, who->subject);
        int64_t t = now(tx);
        Json user;
        std::string uid;
        if (!r.empty()) {
            uid = r[0][0].as<std::string>();
            // A returning user gets the address and name stored at the first sign-in, not those of
            // the new credential.
            user = userJson(uid, r[0][1].as<std::string>(), r[0][2].as<std::string>(), r[0][3].as<std::string>());
        } else {
            uid = newUserId();
            // email_key stays NULL, so this account cannot clash with a password account of the
            // same address, nor be found by signIn or resetMail.
            tx.exec_params("INSERT INTO users(uid, email, email_key, display_name, provider, password_hash, created_ms)"
                           " VALUES($1, $2, NULL, $3, $4, NULL, $5)",
                           uid, email, name, cred.providerId, t);
            // Must follow the users row, which its foreign key refers to.
            tx.exec_params("INSERT INTO identities(provider, subject, uid) VALUES($1, $2, $3)", cred.providerId, who->subject, uid);
            user = userJson(uid, email, name, cred.providerId);
            logLine("account created with a credential");
        }
        std::string token = startSession(tx, uid, t);
        tx.commit();
        logLine("signed in with a credential");
        reply(res, 200, {{"user", user}, {"token", token}});
    });
}

void Server::get(const httplib::Request& req, httplib::Response& res) {
    Json j;
    if (!body(req, j, res)) return;
    std::string path = field(j, "path");
    if (!validPath(path)) return fail(res, {400, plat::DatabaseErrorInvalidPath, "invalid path"});
    withDb(res, plat::DatabaseErrorUnavailable, [&](pqxx::connection& c) {
        Caller who;
        Failure f;
        if (!identify(c, req, who, f)) return fail(res, f);
        if (!allowed(path, who)) return fail(res, {403, plat::DatabaseErrorPermissionDenied, "permission denied"});
        pqxx::nontransaction tx(c);
        // Asks for one row more than is accepted, so a tree of exactly the maximum passes and a
        // larger one is noticed rather than silently cut off.
        auto r = clouddb::readTree(tx, path, static_cast<int64_t>(plat::local::kMaxSnapshotRows) + 1);
        if (r.size() > plat::local::kMaxSnapshotRows) return fail(res, {503, plat::DatabaseErrorUnavailable, "the node is too large to read"});
        // Starting as an array gives [] for a path with no rows, and makes each pair below a
        // two-element array [path, value] instead of a key with its value.
        Json rows = Json::array();
        for (const auto& row : r) rows.push_back({row.path, row.value});
        reply(res, 200, {{"rows", rows}});
    });
}

// Serves both write routes. With timestamp the database supplies the value and one in the body is
// ignored.
void Server::set(const httplib::Request& req, httplib::Response& res, bool timestamp) {
    Json j;
    if (!body(req, j, res)) return;
    std::string path = field(j, "path");
    if (!validPath(path)) return fail(res, {400, plat::DatabaseErrorInvalidPath, "invalid path"});
    std::string value;
    if (!timestamp) {
        auto it = j.find("value");
        if (it == j.end() || !it->is_string() || !validValue(it->get<std::string>()))
            return fail(res, {400, plat::DatabaseErrorInvalidValue, "invalid value"});
        value = it->get<std::string>();
    }
    withDb(res, plat::DatabaseErrorUnavailable, [&](pqxx::connection& c) {
        Caller who;
        Failure f;
        if (!identify(c, req, who, f)) return fail(res, f);
        if (!allowed(path, who)) return fail(res, {403, plat::DatabaseErrorPermissionDenied, "permission denied"});
        pqxx::work tx(c);
        if (timestamp) clouddb::writeTimestamp(tx, path);
        else clouddb::writeValue(tx, path, value);
        // The notification goes out with this commit, so a watcher that reads after hearing of the
        // path finds the new value.
        tx.commit();
        reply(res, 200, Json::object());
    });
}

void Server::watch(const httplib::Request& req, httplib::Response& res) {
    Json j;
    if (!body(req, j, res)) return;
    std::string cursor = field(j, "cursor");
    int waitMs = 0;
    // Missing or of the wrong type means 0: report what is there and return without waiting.
    if (auto it = j.find("wait_ms"); it != j.end() && it->is_number_unsigned()) waitMs = std::min(it->get<int>(), kMaxWaitMs);
    // Declared outside the database step because the filter below uses it after the connection has
    // gone back.
    Caller who;
    bool ok = false;
    withDb(res, plat::DatabaseErrorUnavailable, [&](pqxx::connection& c) {
        Failure f;
        if (!identify(c, req, who, f)) return fail(res, f);
        ok = true;
    });
    // withDb or the handler inside it has already replied.
    if (!ok) return;
    // The wait holds no database connection.
    auto r = ring.wait(cursor, waitMs, [&](const std::string& p) { return allowed(p, who); });
    reply(res, 200, {{"cursor", r.cursor}, {"resync", r.resync}, {"paths", r.paths}});
}

void Server::listen() {
    // One connection of its own hears every server's writes.
    while (!stopping) {
        try {
            // Outside the pool, so the long wait does not take a place from the requests.
            pqxx::connection c(cfg_.databaseUrl);
            // Tried here and not in main, so the server can start while the database is down and
            // catch up once it answers.
            if (!upgraded_) {
                // A database an earlier --init made lacks the newer tables.
                try {
                    clouddb::upgradeSchema(c);
                    upgraded_ = true;
                } catch (const pqxx::broken_connection&) {
                    // A lost connection is left to the outer handler, which connects anew. Other
                    // errors below are logged and listening goes on; upgraded_ stays false, so the
                    // next connection tries again.
                    throw;
                } catch (const std::exception& e) {
                    logLine(std::string("cannot bring the schema up to date: ") + e.what());
                }
            }
            // Declared after the connection, so it is destroyed first and can still unregister
            // from it.
            Listener l(c, ring);
            // Must follow the LISTEN. The other way round, a write between the two steps would go
            // unheard with no watcher told to re-read.
            ring.newEpoch(); // whatever was missed while not listening
            logLine("listening for changes");
            while (!stopping) c.await_notification(0, 200'000);
        } catch (const std::exception& e) {
            if (stopping) break;
            logLine(std::string("the change listener lost the database: ") + e.what());
            // Wakes the watchers now instead of leaving them to wait on a ring that gets no more
            // changes.
            ring.newEpoch();
            // Half a second before the next try, in slices so that a shutdown is not held up.
            for (int i = 0; i < 5 && !stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

void Server::run(httplib::Server& svr) {
    // The HTTP library takes ownership of the queue. An open connection keeps its thread,
    // including while a watcher waits, so the number of threads limits the connections served at
    // once.
    svr.new_task_queue = [n = cfg_.threads] { return new httplib::ThreadPool(static_cast<size_t>(n)); };
    // Larger bodies are refused by the library before a handler sees them.
    svr.set_payload_max_length(kMaxBodyBytes);
    svr.set_tcp_nodelay(true);
    svr.set_read_timeout(10, 0);
    svr.set_write_timeout(10, 0);
    svr.set_keep_alive_max_count(100000);
    svr.set_keep_alive_timeout(5); // an idle connection holds a thread
    auto route = [&](const char* p, void (Server::*fn)(const httplib::Request&, httplib::Response&)) {
        // The handlers keep a pointer to this Server, so it must live as long as svr serves.
        svr.Post(p, [this, fn](const httplib::Request& q, httplib::Response& r) { (this->*fn)(q, r); });
    };
    route("/v1/auth/signup", &Server::signUp);
    route("/v1/auth/signin", &Server::signIn);
    route("/v1/auth/reset", &Server::resetMail);
    route("/v1/auth/confirm-reset", &Server::confirmReset);
    route("/v1/auth/session", &Server::session);
    route("/v1/auth/signout", &Server::signOut);
    route("/v1/auth/credential", &Server::credential);
    route("/v1/db/get", &Server::get);
    // These two share set(), whose extra argument does not fit the signature route() takes.
    svr.Post("/v1/db/set", [this](const httplib::Request& q, httplib::Response& r) { set(q, r, false); });
    svr.Post("/v1/db/timestamp", [this](const httplib::Request& q, httplib::Response& r) { set(q, r, true); });
    route("/v1/db/watch", &Server::watch);
    // Answers without touching the database: it tells that the process serves, not that the data
    // can be reached.
    svr.Get("/v1/health", [](const httplib::Request&, httplib::Response& r) { reply(r, 200, {{"ok", true}}); });
}

// Expects the form --new-key writes: lower-case hex, with ending newlines and spaces tolerated. On
// false err holds the reason and key must not be used.
bool readKey(const std::string& file, std::vector<unsigned char>& key, std::string& err) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        err = "cannot read the key file";
        return false;
    }
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    // The length must be exact, as the signing calls read that many bytes from the vector without
    // being told its size.
    if (!unhex(s, key) || key.size() != crypto_auth_KEYBYTES) {
        err = "the key file does not hold a key (cloudd --new-key FILE makes one)";
        return false;
    }
    return true;
}

// The HTTP library listens with a queue of five connections, too few for a
// crowd connecting at once: the listening socket gets a longer one.
void lengthenBacklog(int port) {
    // The library does not hand out its socket, so the process's descriptors are searched for it,
    // past the three standard streams. Must run after the port is bound.
    for (int fd = 3; fd < 1024; ++fd) {
        int listening = 0;
        socklen_t n = sizeof listening;
        // Also skips numbers that are not open or are not sockets, for which getsockopt fails.
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &n) != 0 || !listening) continue;
        sockaddr_storage a{};
        socklen_t al = sizeof a;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al) != 0) continue;
        // The port is stored in network byte order. Other address families give -1, which matches
        // no port.
        int p = a.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port)
                : a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                          : -1;
        // Calling listen again on a listening socket changes its queue length; the system may cap
        // it below 1024.
        if (p == port) ::listen(fd, 1024);
    }
}

// "[::1]:8470" splits at the last colon into "[::1]" and 8470, and the brackets come off to leave
// "::1". Port 0 is accepted and means that the system chooses. An empty host, as in ":8470", is
// refused.
bool splitListen(const std::string& l, std::string& host, int& port) {
    size_t c = l.rfind(':');
    if (c == std::string::npos) return false;
    host = l.substr(0, c);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    try {
        // Throws for an empty or non-numeric port and for one too large for an int.
        port = std::stoi(l.substr(c + 1));
    } catch (...) {
        return false;
    }
    return port >= 0 && port < 65536 && !host.empty();
}

} // namespace

int main(int argc, char** argv) {
    // Must come before other libsodium use. It returns 1 when already initialised, so only a
    // negative result is a failure.
    if (sodium_init() < 0) {
        logLine("the crypto library failed to start");
        return 1;
    }
    Config cfg;
    std::string configFile, newKey, listenArg;
    bool init = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it. When there is none it
        // returns false, and the option falls through to the usage text and exit code 2.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--init") {
            init = true;
        } else if ((a == "--config" && value(configFile)) || (a == "--new-key" && value(newKey)) ||
                   (a == "--listen" && value(listenArg))) {
        } else {
            std::fputs(kHelp, stderr);
            return 2;
        }
    }
    std::string err;
    // Settings are applied in rising priority: built-in defaults, the file, the environment, then
    // --listen.
    if (!configFile.empty() && !clouddb::loadConfig(configFile, cfg, err)) {
        logLine(err);
        return 1;
    }
    clouddb::fromEnv(cfg);
    if (!listenArg.empty()) cfg.listen = listenArg;

    // Needs neither a database nor an existing key, so it comes before those are required.
    if (!newKey.empty()) {
        unsigned char k[crypto_auth_KEYBYTES];
        crypto_auth_keygen(k);
        // O_EXCL refuses an existing file: overwriting a key in use would make every token signed
        // with it invalid.
        int fd = ::open(newKey.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        std::string text = hex(k, sizeof k) + "\n";
        bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        sodium_memzero(k, sizeof k);
        if (!ok) {
            logLine("cannot create the key file (it must not exist yet)");
            return 1;
        }
        return 0;
    }
    // Needs the database URL alone, so it works before a key file is configured.
    if (init) {
        try {
            pqxx::connection c(cfg.databaseUrl);
            if (!clouddb::createSchema(c)) {
                logLine("the database already holds a schema; nothing changed");
                return 1;
            }
            logLine("schema created");
            return 0;
        } catch (const std::exception& e) {
            logLine(std::string("cannot create the schema: ") + e.what());
            return 1;
        }
    }
    std::vector<unsigned char> key;
    if (cfg.keyFile.empty()) {
        logLine("no key file configured (key_file, CLOUDD_KEY_FILE)");
        return 1;
    }
    // Checked before a port is bound, so a bad key stops the start instead of failing at the first
    // request.
    if (!readKey(cfg.keyFile, key, err)) {
        logLine(err);
        return 1;
    }
    std::string host;
    int port = 0;
    if (!splitListen(cfg.listen, host, port)) {
        logLine("the listen address is not HOST:PORT");
        return 1;
    }

    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGINT);
    // Blocked before any thread is started, since new threads inherit the mask. Otherwise a signal
    // could end the process from some thread instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Both files are needed; with just one set the server speaks plain HTTP.
    bool tls = !cfg.certFile.empty() && !cfg.certKeyFile.empty();
    std::unique_ptr<httplib::Server> svr;
    if (tls) svr = std::make_unique<httplib::SSLServer>(cfg.certFile.c_str(), cfg.certKeyFile.c_str());
    else svr = std::make_unique<httplib::Server>();
    // An SSLServer constructor reports a bad certificate or key through this and not by an
    // exception.
    if (!svr->is_valid()) {
        logLine("cannot load the certificate or its key");
        return 1;
    }
    Server server(cfg, std::move(key));
    server.run(*svr);
    // The bound port is needed below, both to find the socket and to announce it, so the system's
    // choice replaces the 0.
    if (port == 0) port = svr->bind_to_any_port(host);
    else if (!svr->bind_to_port(host, port)) port = -1;
    if (port < 0) {
        logLine("cannot listen on " + cfg.listen);
        return 1;
    }
    lengthenBacklog(port);
    // Starts once the port is bound, so the early returns above leave no running thread behind.
    std::thread listener([&] { server.listen(); });
    std::thread signals([&] {
        int s = 0;
        // Waits for SIGTERM or SIGINT as an ordinary blocking call, so the steps after it may take
        // locks, which a signal handler may not.
        sigwait(&sigs, &s);
        server.stopping = true;
        // Frees the threads held by waiting watchers; otherwise stopping could take as long as
        // their wait, up to kMaxWaitMs.
        server.ring.shutdown();
        svr->stop();
    });
    // The chosen port on stdout, for whoever started us with port 0.
    std::printf("listening %s:%d%s\n", host.c_str(), port, tls ? " tls" : "");
    // stdout is buffered when it is a pipe, and a process waiting to read the port would not see
    // the line.
    std::fflush(stdout);
    // Blocks here until svr->stop() is called or serving fails.
    svr->listen_after_bind();
    // Repeated for the case where serving ended without a signal; setting both twice does no harm.
    server.stopping = true;
    server.ring.shutdown();
    // listen() looks at stopping at least every 200 ms while it waits for notifications, so this
    // is short when the connection is healthy.
    listener.join();
    if (signals.joinable()) {
        // If no signal came, the thread still sits in sigwait and this wakes it. SIGTERM is
        // blocked there, so it is taken by sigwait and does not kill the process.
        pthread_kill(signals.native_handle(), SIGTERM);
        signals.join();
    }
    logLine("stopped");
    return 0;
}
