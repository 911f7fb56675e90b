/*
 * Routes each request by method and target, checks its JSON body and its caller, and answers it
 * from PostgreSQL. Short session, read and write statements go through onLink() on the I/O
 * thread's own connection; account jobs of several statements run on the pool through withDb(),
 * and new passwords are hashed on hashers_. After a committed write, changed() wakes notifyLoop(),
 * which notifies the channel; listen() hears that, reads the change log and hands the paths to
 * ring_, where watch() requests wait. identify() keeps a short-lived cache of checked sessions,
 * which sign-outs, password resets and notifications from other servers empty.
 */
#include "routes.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/auth.h"
#include "platform/database.h"
#include "platform/local/cloud_store.h"
#include "platform/local/local_identity.h"

namespace cloudd {

using Json = nlohmann::json;
using clouddb::kChannel;
using plat::local::splitPath;
using plat::local::validDeviceId;
using plat::local::validPath;
using plat::local::validValue;
using Clock = std::chrono::steady_clock;
// Jobs are named before they are awaited (see Workers::run).
using DbJob = std::function<void(pqxx::connection&)>;

// One fprintf call per line, so that lines logged by several threads do not mix.
void logLine(const std::string& s) {
    std::fprintf(stderr, "cloudd: %s\n", s.c_str());
    std::fflush(stderr);
}

namespace {

// The first path segment under which a device may read and write its own node without a session;
// see allowed().
constexpr const char* kDeviceRoot = "daily_challenge_timestamp";
// A watch asking for longer is cut to this: a wait_ms of 60000 becomes 25000.
constexpr int kMaxWaitMs = 25000;
// Counts the bytes of paths and values as the database returns them, before JSON quoting and
// escaping make the reply longer.
constexpr size_t kMaxReadBytes = 32u << 20;
// How long a session checked against the database is taken on trust here;
// its end, when heard of, counts at once.
constexpr auto kSessionTrust = std::chrono::seconds(5);
// A session's last use is written down at most this often.
constexpr int64_t kSessionTouchMs = 60'000;
// How long a missing number in the change log is waited for (its
// transaction may still commit) before it is taken as rolled back.
constexpr auto kGapWait = std::chrono::seconds(3);
// Notifications of new changes go at most this often.
constexpr auto kNotifyGap = std::chrono::milliseconds(2);
// The change log keeps this many rows for servers that fell behind.
constexpr int64_t kLogKeep = 200'000;

// SQL text spliced into statements, so that a session's age is measured by the database's clock
// and not by each host's own. clock_timestamp() moves on within a transaction, where now() would
// stand still.
const char* const kNow = "floor(extract(epoch FROM clock_timestamp()) * 1000)::bigint";

// 28 characters out of 62 give about 166 bits, so no check for a duplicate is made beforehand.
// randombytes_uniform() picks each letter with equal chance, which a plain remainder would not.
// The alphabet has no '/' or '.', so the id fits in one path segment and between the dots of a
// token.
std::string newUserId() {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    for (int i = 0; i < 28; ++i) id += alphabet[randombytes_uniform(62)];
    return id;
}

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx: "é" is the
// two bytes C3 A9 and counts as one.
size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The scheme is matched exactly, capital B and one space included. Any other header gives an empty
// string, which identify() takes as a caller without a session and not as an error.
std::string bearer(const Request& req) {
    const std::string& h = req.authorization;
    return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : std::string();
}

bool body(const Request& req, Json& out, Response& res);

// By default dump() throws on a string that is not valid UTF-8; the replace handler writes U+FFFD
// instead, so that bad bytes echoed from a request or a stored row cannot turn the reply into an
// exception.
void reply(Response& res, int status, const Json& j) {
    res.status = status;
    res.body = j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void fail(Response& res, const Failure& f) { reply(res, f.status, {{"code", f.code}, {"message", f.message}}); }

// Parsing without exceptions yields a discarded value for malformed text; that is no object
// either, so one test covers both cases. On false the 400 is already in `res`, and the caller only
// has to return.
bool body(const Request& req, Json& out, Response& res) {
    out = Json::parse(req.body, nullptr, false);
    if (!out.is_object()) {
        reply(res, 400, {{"code", -1}, {"message", "the body is not a JSON object"}});
        return false;
    }
    return true;
}

// A missing member and one that is not a string both read as empty, so callers test for empty and
// cannot tell the two apart.
std::string field(const Json& j, const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Fills `f` only when it returns false, as checkNewPassword() does; signUp() chains the two with
// || and so reports the first fault alone.
bool checkEmail(const std::string& email, Failure& f) {
    if (email.empty()) f = {400, plat::AuthErrorMissingEmail, "An email address is required."};
    else if (!plat::local::plausibleEmail(email)) f = {400, plat::AuthErrorInvalidEmail, "The email address is badly formatted."};
    else return true;
    return false;
}

// The lower limit counts characters and the upper one bytes: "éééééé" is 12 bytes but 6 characters
// and passes. signIn() refuses more than 1024 bytes without hashing, so raising the limit here
// alone would create accounts that cannot sign in.
bool checkNewPassword(const std::string& p, Failure& f) {
    if (p.empty()) f = {400, plat::AuthErrorMissingPassword, "A password is required."};
    else if (characters(p) < 6) f = {400, plat::AuthErrorWeakPassword, "The password must be 6 characters long or more."};
    else if (p.size() > 1024) f = {400, plat::AuthErrorWeakPassword, "The password is too long."};
    else return true;
    return false;
}

Json userJson(const std::string& uid, const std::string& email, const std::string& name, const std::string& provider) {
    return {{"user_id", uid}, {"email", email}, {"display_name", name}, {"provider_id", provider}};
}

int64_t now(pqxx::transaction_base& tx) { return clouddb::nowMs(tx); }

// The second segment names the owner. A session reaches its uid under every root: for uid U,
// "scores/U/x" passes and "scores" does not. A device reaches its id under kDeviceRoot alone. The
// tests for empty keep a caller without a session or device from matching anything by an empty id.
bool allowed(const std::string& path, const std::string& uid, const std::string& deviceId) {
    auto seg = splitPath(path);
    if (seg.size() < 2) return false;
    if (!uid.empty() && seg[1] == uid) return true;
    return !deviceId.empty() && seg[0] == kDeviceRoot && seg[1] == deviceId;
}

// The link's groups of statements that share a transaction.
constexpr int kWrites = 1, kReads = 2;

// One value for a wrong password, an overlong one and, with hideAccounts, an unknown address, so
// that the answers cannot be told apart.
const Failure kWrongPassword{401, plat::AuthErrorWrongPassword, "The password is invalid."};

// The statements of every request, parsed and planned once per connection.
const PgLink::Statements& statements() {
    // Built on the first call and kept, since callers hold a reference. "session" takes sid, uid,
    // lifetime and touch age, and returns whether the session is alive and how many milliseconds
    // it has left. Its UPDATE touches only a row last used longer ago than the touch age, so
    // frequent checks mostly write nothing. The time left is reckoned from the row as it was
    // before that update.
    static const PgLink::Statements s = {
        {"read_tree", "SELECT path, value FROM nodes WHERE path = $1 OR (path > $2 AND path < $3) ORDER BY path LIMIT $4"},
        {"write", "SELECT cloud_set($1, $2, $3)"},
        {"session", std::string("WITH s AS (SELECT sid, used_ms FROM sessions WHERE sid = $1 AND uid = $2 AND used_ms > ") + kNow +
                        " - $3), u AS (UPDATE sessions SET used_ms = " + kNow + " WHERE sid IN (SELECT sid FROM s WHERE used_ms < " +
                        kNow + " - $4) RETURNING 1) SELECT count(*), coalesce(max(used_ms), 0) + $3 - " + kNow + " FROM s"},
    };
    return s;
}

// Handed to the pool, so that its connections know the same statement names as the links do.
void prepare(pqxx::connection& c) {
    for (const auto& [name, sql] : statements()) c.prepare(name, sql);
}

} // namespace

// `key` has to hold at least crypto_auth_KEYBYTES bytes: issue() and parseToken() pass its data to
// libsodium, which is not told the length. Servers that are to accept each other's tokens need the
// same key.
Service::Service(clouddb::Config c, std::vector<unsigned char> key)
    : cfg_(std::move(c)), key_(std::move(key)), pool_(cfg_.databaseUrl, cfg_.poolSize, cfg_.maxWaiting, prepare),
      hashers_(cfg_.hashThreads, cfg_.maxWaiting) {
    // Outside logins, checked against the identity stores their pages
    // issue tokens from; without one a provider stays refused.
    using plat::local::IdentityStore;
    using plat::local::IdentityVerifier;
    // An identity file alone serves both providers; a platform file beside it takes over the
    // platform sign-in. With the platform file alone, the social provider is not entered in
    // providers_, and credential() refuses it.
    if (!cfg_.identityFile.empty()) {
        auto social = std::make_shared<IdentityStore>(cfg_.identityFile);
        auto platform = cfg_.platformIdentityFile.empty() ? social : std::make_shared<IdentityStore>(cfg_.platformIdentityFile);
        providers_[plat::local::LocalSocialLogin::kProviderId] = std::make_shared<IdentityVerifier>(social, IdentityVerifier::Kind::AccessToken);
        providers_[plat::local::LocalPlatformSignIn::kProviderId] =
            std::make_shared<IdentityVerifier>(platform, IdentityVerifier::Kind::IdTokenWithNonce);
    } else if (!cfg_.platformIdentityFile.empty()) {
        providers_[plat::local::LocalPlatformSignIn::kProviderId] = std::make_shared<IdentityVerifier>(
            std::make_shared<IdentityStore>(cfg_.platformIdentityFile), IdentityVerifier::Kind::IdTokenWithNonce);
    }
    // Checking a password against this costs what checking a real one does.
    char out[crypto_pwhash_STRBYTES];
    // The password is random and not kept; only its digest matters, made with the same limits as
    // the digests of hash().
    std::string pw = plat::local::randomHex(16);
    // If hashing fails, decoy_ stays empty and signIn() skips the comparison for an unknown
    // address.
    if (crypto_pwhash_str_alg(out, pw.data(), pw.size(), cfg_.opsLimit, cfg_.memLimit, crypto_pwhash_ALG_ARGON2ID13) == 0) decoy_ = out;
}

Service::~Service() { stop(); }

// The flag is set before the lock is taken, and the wake-up is sent under it: notifyLoop() either
// sees the flag when it tests its condition or is already asleep and gets the wake-up. listen() is
// not woken; it looks at the flag between its short waits.
void Service::stop() {
    stopping_ = true;
    ring_.shutdown();
    std::lock_guard<std::mutex> l(dirtyMu_);
    dirtyCv_.notify_all();
}

// Adds the session within the caller's transaction. The token is worth nothing until that commits,
// so callers commit first and reply after.
std::string Service::startSession(pqxx::work& tx, const std::string& uid, int64_t now) {
    std::string sid = plat::local::randomHex(16);
    tx.exec_params("INSERT INTO sessions(sid, uid, created_ms, used_ms) VALUES($1, $2, $3, $3)", sid, uid, now);
    return issue(sid, uid);
}

// A token reads sid.uid.mac, the last part being the hex of a keyed MAC over "sid.uid". It carries
// no expiry: how long it works depends on the row in sessions, so ending a session means deleting
// that row.
std::string Service::issue(const std::string& sid, const std::string& uid) const {
    std::string body = sid + "." + uid;
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(body.data()), body.size(), key_.data());
    return body + "." + clouddb::hexText(mac, sizeof mac);
}

// Proves that a token was issued with this key, without asking the database; whether the session
// still lives is for the caller to find out. The outputs are set only once the MAC has matched.
bool Service::parseToken(const std::string& token, std::string& sid, std::string& uid) const {
    // Bounds the work spent on a header before anything in it is verified.
    if (token.size() > 256) return false;
    // The first dot ends the sid and the last one starts the MAC. For "s.u.m" they are at 1 and 3,
    // so the signed body is "s.u" and the uid the one character from 2. One dot, or none, is
    // refused below.
    size_t a = token.find('.'), b = token.rfind('.');
    if (a == std::string::npos || b == a) return false;
    std::string body = token.substr(0, b);
    std::vector<unsigned char> mac;
    // The length must be checked first, because crypto_auth_verify() reads crypto_auth_BYTES bytes
    // whatever the vector holds.
    if (!clouddb::unhexText(token.substr(b + 1), mac) || mac.size() != crypto_auth_BYTES) return false;
    if (crypto_auth_verify(mac.data(), reinterpret_cast<const unsigned char*>(body.data()), body.size(), key_.data()) != 0)
        return false;
    sid = token.substr(0, a);
    uid = token.substr(a + 1, b - a - 1);
    return !sid.empty() && !uid.empty();
}

// Runs `fn` on a pooled connection. `fn` writes the reply itself; if it throws, failDb() replaces
// that with an error, and a transaction `fn` had not committed is rolled back as it unwinds. Since
// `fn` is a reference, its owner must keep it until the await is over.
asio::awaitable<void> Service::withDb(Response& res, int unavailableCode, const std::function<void(pqxx::connection&)>& fn) {
    std::exception_ptr failed;
    try {
        co_await pool_.run(fn);
        // The exchange lets one request log the recovery, however many succeed at the same moment.
        if (away_.exchange(false)) logLine("the database is reachable again");
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) failDb(res, unavailableCode, failed);
}

// Shares maxWaiting evenly among the links, with at least one request each: 1000 over 4 threads of
// 2 links gives 125. links_ keeps a plain pointer for metrics() while the caller owns the link, so
// a link has to live as long as metrics() may be called.
std::unique_ptr<PgLink> Service::newLink(asio::io_context& loop) {
    int each = std::max(1, cfg_.maxWaiting / std::max(1, cfg_.ioThreads * cfg_.linksPerThread));
    auto l = std::make_unique<PgLink>(loop, cfg_.databaseUrl, statements(), each);
    std::lock_guard<std::mutex> g(linksMu_);
    links_.push_back(l.get());
    return l;
}

// An empty result means that the error is already in `res` and the caller just returns.
// `statement` and `params` are references held across the await, so they must be the caller's own
// variables and not temporaries of a finished expression.
asio::awaitable<std::optional<PgResult>> Service::onLink(Response& res, int unavailableCode, const std::string& statement,
                                                         const std::vector<std::string>& params, int group, std::string key) {
    PgLink* link = PgLink::current();
    if (!link) {
        // Every request is served on an I/O thread, each with its link.
        failDb(res, unavailableCode, std::make_exception_ptr(std::logic_error("no database link on this thread")));
        co_return std::nullopt;
    }
    std::exception_ptr failed;
    try {
        PgResult r = co_await link->run(statement, params, group, std::move(key));
        if (away_.exchange(false)) logLine("the database is reachable again");
        co_return r;
    } catch (...) {
        failed = std::current_exception();
    }
    failDb(res, unavailableCode, failed);
    co_return std::nullopt;
}

// Rethrows to choose by type, with std::exception last because broken_connection derives from it.
// All three cases answer 503 with the caller's own code; only a full queue also sets retryAfter,
// and the text of a database error goes to the log and not to the client.
void Service::failDb(Response& res, int unavailableCode, std::exception_ptr failed) {
    try {
        std::rethrow_exception(failed);
    } catch (const Busy&) {
        fail(res, {503, unavailableCode, "The service is busy; try again shortly."});
        res.retryAfter = 1;
    } catch (const pqxx::broken_connection&) {
        // Once per outage, not once per request.
        if (!away_.exchange(true)) logLine("the database cannot be reached");
        fail(res, {503, unavailableCode, "The service is unavailable."});
    } catch (const std::exception& e) {
        logLine(std::string("a database request failed: ") + e.what());
        fail(res, {503, unavailableCode, "The service is unavailable."});
    }
}

// Argon2 is slow and takes much memory on purpose, so it runs on the hashers' threads while this
// coroutine waits. The job writes into locals of the suspended coroutine, which stay alive until
// run() returns. An empty result means that hashing failed, and callers answer 503.
asio::awaitable<std::string> Service::hash(const std::string& password) {
    std::string digest;
    std::function<void()> job = [&] {
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str_alg(out, password.data(), password.size(), cfg_.opsLimit, cfg_.memLimit,
                                  crypto_pwhash_ALG_ARGON2ID13) == 0)
            digest = out;
    };
    co_await hashers_.run(job);
    co_return digest;
}

// True with an empty uid means that no token was sent, so callers that need a session must test
// who.uid as well. A token that is malformed, wrongly signed or ended gives false and `f`; it does
// not fall back to a caller without a session. An invalid device id is dropped silently. The MAC
// is checked first, then the cache, then the database.
asio::awaitable<bool> Service::identify(const Request& req, Caller& out, Failure& f) {
    if (validDeviceId(req.deviceId)) out.deviceId = req.deviceId;
    std::string t = bearer(req);
    if (t.empty()) co_return true;
    std::string sid, uid;
    if (!parseToken(t, sid, uid)) {
        f = {401, plat::DatabaseErrorPermissionDenied, "the session token is not valid"};
        co_return false;
    }
    {
        // The lock lives in a block of its own so that it is released before the co_await below;
        // held across a suspension, it could block the other requests of this thread.
        std::lock_guard<std::mutex> l(sessionsMu_);
        auto it = sessions_.find(sid);
        // An entry past its time is not removed here; the check below overwrites it if the session
        // is still alive.
        if (it != sessions_.end() && it->second.uid == uid && it->second.until > Clock::now()) {
            out.uid = uid;
            out.sid = sid;
            co_return true;
        }
    }
    // One round trip: the session is alive, and its last use is written
    // down now and then so that it lives on while used.
    bool alive = false;
    int64_t leftMs = 0; // of the session's lifetime
    // Takes the place of the real response, so that onLink() can report a failure without
    // answering the client in the database's name. Status 0 stands for no failure, and only the
    // status is passed on.
    Response unavailable;
    unavailable.status = 0;
    // The last value is the touch age, at most a quarter of the lifetime: a lifetime of 100 s
    // gives 25 s, one of an hour gives the full minute. Without the quarter, a very short session
    // could run out before a use was written down.
    std::vector<std::string> params{sid, uid, std::to_string(cfg_.sessionLifetimeMs),
                                    std::to_string(std::min(kSessionTouchMs, cfg_.sessionLifetimeMs / 4))};
    if (auto r = co_await onLink(unavailable, plat::DatabaseErrorUnavailable, "session", params)) {
        // One row comes back even when no session matches, because the statement aggregates. The
        // second column then means nothing, which is why `alive` is tested before leftMs is used.
        alive = r->number(0, 0) > 0;
        leftMs = r->number(0, 1);
    }
    if (unavailable.status != 0) {
        f = {unavailable.status, plat::DatabaseErrorUnavailable, "The service is unavailable."};
        co_return false;
    }
    if (!alive) {
        f = {401, plat::DatabaseErrorPermissionDenied, "the session has ended"};
        co_return false;
    }
    {
        std::lock_guard<std::mutex> l(sessionsMu_);
        // Bounds the memory; dropping the whole cache costs each session one more database check.
        // In the entry below, 600000 ms left gives 5 s of trust, and 4000 ms left gives 2 s.
        if (sessions_.size() > 1'000'000) sessions_.clear();
        // Checked again before half its time is left, so that its use keeps it alive.
        sessions_[sid] = {uid, Clock::now() + std::min<Clock::duration>(kSessionTrust, std::chrono::milliseconds(leftMs / 2))};
    }
    out.uid = uid;
    out.sid = sid;
    co_return true;
}

// Drops cached checks only; the rows are deleted by the callers or by another server. An empty
// argument is skipped. Removal by uid walks the whole cache, since its key is the sid.
void Service::forgetSessions(const std::string& sid, const std::string& uid) {
    std::lock_guard<std::mutex> l(sessionsMu_);
    if (!sid.empty()) sessions_.erase(sid);
    if (!uid.empty())
        for (auto it = sessions_.begin(); it != sessions_.end();) it = it->second.uid == uid ? sessions_.erase(it) : std::next(it);
}

// To be called after the commit, or a server woken too early would not find the new row in the
// log. Calls made before notifyLoop() wakes merge into one flag.
void Service::changed() {
    std::lock_guard<std::mutex> l(dirtyMu_);
    dirty_ = true;
    dirtyCv_.notify_one();
}

// Targets are compared whole, so a trailing slash or a query string ends in the 404. Every request
// is counted, the refused ones too.
asio::awaitable<void> Service::handle(Request& req, Response& res) {
    ++requests_;
    const std::string& t = req.target;
    if (req.method == "GET") {
        if (t == "/v1/health") reply(res, 200, {{"ok", true}});
        else if (t == "/v1/ready") co_await ready(res);
        else if (t == "/metrics") metrics(res);
        else reply(res, 404, {{"code", -1}, {"message", "no such route"}});
        co_return;
    }
    if (req.method != "POST") {
        reply(res, 405, {{"code", -1}, {"message", "only POST"}});
        co_return;
    }
    if (t == "/v1/auth/signup") co_await signUp(req, res);
    else if (t == "/v1/auth/signin") co_await signIn(req, res);
    else if (t == "/v1/auth/reset") co_await resetMail(req, res);
    else if (t == "/v1/auth/confirm-reset") co_await confirmReset(req, res);
    else if (t == "/v1/auth/session") co_await session(req, res);
    else if (t == "/v1/auth/signout") co_await signOut(req, res, false);
    else if (t == "/v1/auth/signout-everywhere") co_await signOut(req, res, true);
    else if (t == "/v1/auth/credential") co_await credential(req, res);
    else if (t == "/v1/db/get") co_await get(req, res);
    else if (t == "/v1/db/set") co_await set(req, res, false);
    else if (t == "/v1/db/timestamp") co_await set(req, res, true);
    else if (t == "/v1/db/watch") co_await watch(req, res);
    else reply(res, 404, {{"code", -1}, {"message", "no such route"}});
}

// The password is hashed before a connection is taken, so that none is held during the slow part.
asio::awaitable<void> Service::signUp(const Request& req, Response& res) {
    Json j;
    if (!body(req, j, res)) co_return;
    std::string email = field(j, "email"), password = field(j, "password");
    Failure f;
    if (!checkEmail(email, f) || !checkNewPassword(password, f)) co_return fail(res, f);
    std::string digest = co_await hash(password);
    if (digest.empty()) co_return fail(res, {503, plat::AuthErrorUnavailable, "The service is unavailable."});
    // No lookup comes before the insert: of two sign-ups with one address, the conflict on
    // email_key lets one through, and the other gets no row back and a 409. Returning without a
    // commit rolls the transaction back.
    DbJob job = [&](pqxx::connection& c) {
        pqxx::work tx(c);
        int64_t t = now(tx);
        std::string uid = newUserId();
        auto r = tx.exec_params(
            "INSERT INTO users(uid, email, email_key, provider, password_hash, created_ms) VALUES($1, $2, $3, 'password', $4, $5)"
            " ON CONFLICT (email_key) DO NOTHING RETURNING uid",
            uid, email, plat::local::emailKey(email), digest, t);
        if (r.empty()) return fail(res, {409, plat::AuthErrorEmailAlreadyInUse, "The email address is already in use by another account."});
        std::string token = startSession(tx, uid, t);
        // The reply follows the commit, so a client does not receive a token whose session was not
        // stored.
        tx.commit();
        logLine("account created");
        reply(res, 200, {{"user", userJson(uid, email, "", "password")}, {"token", token}});
    };
    co_await withDb(res, plat::AuthErrorUnavailable, job);
}

// The user's row is locked from the lookup to the commit, so parallel attempts on one account are
// checked and counted one after another. The password is therefore verified while this job holds
// its pooled connection.
asio::awaitable<void> Service::signIn(const Request& req, Response& res) {
    Json j;
    if (!body(req, j, res)) co_return;
    std::string email = field(j, "email"), password = field(j, "password");
    Failure f;
    if (!checkEmail(email, f)) co_return fail(res, f);
    if (password.empty()) co_return fail(res, {400, plat::AuthErrorMissingPassword, "A password is required."});
    // Sign-up and reset accept no password this long, so it cannot match, and hashing it would be
    // wasted work.
    if (password.size() > 1024) co_return fail(res, kWrongPassword);
    DbJob job = [&](pqxx::connection& c) {
        pqxx::work tx(c);
        auto r = tx.exec_params("SELECT uid, email, display_name, provider, password_hash, locked_until_ms, failed_count, lockouts"
                                " FROM users WHERE email_key = $1 FOR UPDATE",
                                plat::local::emailKey(email));
        if (r.empty()) {
            if (!cfg_.hideAccounts) return fail(res, {404, plat::AuthErrorUserNotFound, "There is no account with this email address."});
            // As long as a wrong password takes, with the same answer.
            if (!decoy_.empty() && crypto_pwhash_str_verify(decoy_.c_str(), password.data(), password.size()) == 0) {
            }
            return fail(res, kWrongPassword);
        }
        auto row = r[0];
        std::string uid = row[0].as<std::string>();
        // Accounts made by credential() have no password hash; the empty digest then makes `good`
        // false.
        std::string digest = row[4].is_null() ? "" : row[4].as<std::string>();
        int64_t t = now(tx);
        // Checked before the password, so during a lockout even the right one is refused, and
        // further tries change no counter.
        if (row[5].as<int64_t>() > t) return fail(res, {429, plat::AuthErrorTooManyRequests, "Too many wrong passwords; try again later."});
        // The verifier expects a zero-terminated digest that fits in crypto_pwhash_STRBYTES,
        // terminator included, hence the strict comparison.
        bool good = !digest.empty() && digest.size() < crypto_pwhash_STRBYTES &&
                    crypto_pwhash_str_verify(digest.c_str(), password.data(), password.size()) == 0;
        if (!good) {
            plat::WrongPassword w = plat::afterWrongPassword(row[6].as<int64_t>(), row[7].as<int64_t>(), t, cfg_.maxFailedAttempts,
                                                             cfg_.lockoutMs, cfg_.maxLockoutMs);
            if (w.lockedUntil) logLine("an account is locked for a while after repeated wrong passwords");
            tx.exec_params("UPDATE users SET failed_count = $2, lockouts = $3, locked_until_ms = $4 WHERE uid = $1", uid, w.failed,
                           w.lockouts, w.lockedUntil);
            // A refused sign-in has to commit too; returning without it would roll back the count
            // of wrong passwords.
            tx.commit();
            return fail(res, kWrongPassword);
        }
        // Clears the number of lockouts as well as the count, so the next wrong password starts
        // from zero.
        tx.exec_params("UPDATE users SET failed_count = 0, lockouts = 0, locked_until_ms = 0 WHERE uid = $1", uid);
        std::string token = startSession(tx, uid, t);
        tx.commit();
        reply(res, 200, {{"user", userJson(uid, row[1].as<std::string>(), row[2].as<std::string>(), row[3].as<std::string>())},
                         {"token", token}});
    };
    co_await withDb(res, plat::AuthErrorUnavailable, job);
}

// Stores the digest of a random code and appends the mail with the code itself to the outbox file.
// The database never holds a usable code.
asio::awaitable<void> Service::resetMail(const Request& req, Response& res) {
    Json j;
    if (!body(req, j, res)) co_return;
    std::string email = field(j, "email");
    Failure f;
    if (!checkEmail(email, f)) co_return fail(res, f);
    DbJob job = [&](pqxx::connection& c) {
        pqxx::work tx(c);
        auto r = tx.exec_params("SELECT uid, email FROM users WHERE email_key = $1", plat::local::emailKey(email));
        if (r.empty()) {
            if (!cfg_.hideAccounts) return fail(res, {404, plat::AuthErrorUserNotFound, "There is no account with this email address."});
            // The same answer as for an account: a mail may be on its way.
            return reply(res, 200, Json::object());
        }
        int64_t t = now(tx);
        std::string code = plat::local::randomHex(16);
        // Expired codes of all users are cleared whenever a new one is made, which keeps the table
        // small without a separate job.
        tx.exec_params("DELETE FROM resets WHERE expires_ms <= $1", t);
        tx.exec_params("INSERT INTO resets(code_hash, uid, expires_ms) VALUES($1, $2, $3)", plat::local::digestHex(code),
                       r[0][0].as<std::string>(), t + cfg_.resetCodeLifetimeMs);
        if (!cfg_.outbox.empty()) {
            Json mail = {{"time_ms", t},
                         {"to", r[0][1].as<std::string>()},
                         {"subject", "Reset your password"},
                         {"body", "Someone asked to reset the password of your account. To choose a new one, open "
                                  "solitaire://reset-password?code=" + code + " within the hour. If it was not you, ignore this mail."},
                         {"reset_code", code}};
            // One JSON object per line; dump() escapes line breaks within the text, so a newline
            // only ever ends a record.
            std::string line = mail.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
            // Keeps one mail at a time within this process, while O_APPEND puts each write at the
            // end of the file when several processes share it. Mode 0600 applies when the file is
            // created, because it holds usable codes.
            std::lock_guard<std::mutex> l(outboxMu_);
            int fd = ::open(cfg_.outbox.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            // The mail must be on disk before the commit. If writing fails, the return below rolls
            // the code back. If the commit fails afterwards, a mail exists whose code does not
            // work, and the client is told to try again by the 503.
            bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
            if (fd >= 0) ::close(fd);
            if (!ok) {
                logLine("cannot write the mail outbox");
                return fail(res, {503, plat::AuthErrorUnavailable, "The service is unavailable."});
            }
        }
        tx.commit();
        logLine("password reset mail sent");
        reply(res, 200, Json::object());
    };
    co_await withDb(res, plat::AuthErrorUnavailable, job);
}

// The new password is checked and hashed before the code is looked at, so a weak one does not use
// up the code.
asio::awaitable<void> Service::confirmReset(const Request& req, Response& res) {
    Json j;
    if (!body(req, j, res)) co_return;
    std::string code = field(j, "code"), password = field(j, "password");
    Failure f;
    if (!checkNewPassword(password, f)) co_return fail(res, f);
    std::string digest = co_await hash(password);
    if (digest.empty()) co_return fail(res, {503, plat::AuthErrorUnavailable, "The service is unavailable."});
    // Set within the job before its commit, so the job's success has to be read from the status as
    // well; see the last line of this method.
    std::string uid;
    DbJob job = [&](pqxx::connection& c) {
        pqxx::work tx(c);
        // Deleting and reading in one statement makes the code good for one use: of two requests
        // with the same code, one gets the row and the other none.
        auto r = tx.exec_params("DELETE FROM resets WHERE code_hash = $1 AND expires_ms > $2 RETURNING uid",
                                plat::local::digestHex(code), now(tx));
        if (r.empty()) return fail(res, {400, plat::AuthErrorInvalidCredential, "The reset code is invalid or expired."});
        uid = r[0][0].as<std::string>();
        tx.exec_params("UPDATE users SET password_hash = $2, failed_count = 0, lockouts = 0, locked_until_ms = 0 WHERE uid = $1",
                       uid, digest);
        // Codes from earlier mails must not change the password again.
        tx.exec_params("DELETE FROM resets WHERE uid = $1", uid);
        // Whoever knew the old password is signed out everywhere.
        tx.exec_params("DELETE FROM sessions WHERE uid = $1", uid);
        clouddb::endSessionsNotice(tx, uid);
        tx.commit();
        logLine("password changed with a reset code; the account's sessions ended");
        reply(res, 200, Json::object());
    };
    co_await withDb(res, plat::AuthErrorUnavailable, job);
    // After a failed commit the status is 503 and the cached sessions stay, as their rows do.
    if (!uid.empty() && res.status == 200) forgetSessions("", uid);
}

// A request without a token passes identify() with f.status still below 500, so it gets the 401 as
// well. A 503 is passed on, but with the auth code in place of the database's.
asio::awaitable<void> Service::session(const Request& req, Response& res) {
    Caller who;
    Failure f;
    if (!co_await identify(req, who, f) || who.uid.empty()) {
        if (f.status >= 500) co_return fail(res, {f.status, plat::AuthErrorUnavailable, f.message});
        co_return fail(res, {401, plat::AuthErrorInvalidCredential, "The session has ended."});
    }
    DbJob job = [&](pqxx::connection& c) {
        pqxx::nontransaction tx(c);
        auto r = tx.exec_params("SELECT uid, email, display_name, provider FROM users WHERE uid = $1", who.uid);
        // The session may have come from the cache while the user's row is already gone.
        if (r.empty()) return fail(res, {401, plat::AuthErrorInvalidCredential, "The session has ended."});
        reply(res, 200, {{"user", userJson(r[0][0].as<std::string>(), r[0][1].as<std::string>(), r[0][2].as<std::string>(),
                                           r[0][3].as<std::string>())}});
    };
    co_await withDb(res, plat::AuthErrorUnavailable, job);
}

// Checks the signature alone and not whether the session lives, so signing out twice succeeds: the
// second DELETE matches no row and the answer is still 200. Ending all the sessions asks for a
// living one.
asio::awaitable<void> Service::signOut(const Request& req, Response& res, bool everywhere) {
    std::string sid, uid;
    if (!parseToken(bearer(req), sid, uid))
        co_return fail(res, {401, plat::AuthErrorInvalidCredential, "The session token is not valid."});
    bool ended = false;
    DbJob job = [&](pqxx::connection& c) {
        pqxx::work tx(c);
        if (!everywhere) {
            tx.exec_params("DELETE FROM sessions WHERE sid = $1 AND uid = $2", sid, uid);
            // PostgreSQL delivers a notification only if its transaction commits, so other servers
            // do not forget a session whose deletion was rolled back.
            tx.exec_params("SELECT pg_notify($1, $2)", std::string(kChannel), std::string(clouddb::kEndSession) + sid);
        } else {
            // Only a session still alive may end the others.
            auto r = tx.exec_params(std::string("SELECT 1 FROM sessions WHERE sid = $1 AND uid = $2 AND used_ms > ") + kNow + " - $3",
                                    sid, uid, cfg_.sessionLifetimeMs);
            if (r.empty()) return fail(res, {401, plat::AuthErrorInvalidCredential, "The session has ended."});
            tx.exec_params("DELETE FROM sessions WHERE uid = $1", uid);
            clouddb::endSessionsNotice(tx, uid);
        }
        tx.commit();
        // Set after the commit; otherwise the cache below would be cleared for a sign-out that did
        // not happen. This server does not wait for its own notification.
        ended = true;
        reply(res, 200, Json::object());
    };
    co_await withDb(res, plat::AuthErrorUnavailable, job);
    if (ended) forgetSessions(sid, everywhere ? uid : std::string());
}

asio::awaitable<void> Service::credential(const Request& req, Response& res) {
    Json j;
    if (!body(req, j, res)) co_return;
    plat::AuthCredential cred{field(j, "provider_id"), field(j, "id_token"), field(j, "access_token"), field(j, "raw_nonce")};
    auto provider = providers_.find(cred.providerId);
    if (provider == providers_.end()) co_return fail(res, {401, plat::AuthErrorInvalidCredential, "This sign-in provider is not enabled."});
    constexpr size_t kMaxTokenBytes = 4096;
    std::optional<plat::local::LocalAuth::VerifiedIdentity> who;
    // Oversized tokens skip the provider and leave `who` empty, which ends in the same refusal as
    // a credential the provider rejects.
    if (cred.idToken.size() <= kMaxTokenBytes && cred.accessToken.size() <= kMaxTokenBytes && cred.rawNonce.size() <= kMaxTokenBytes) {
        // The store is a file: read off the I/O threads.
        std::function<void()> job = [&] { who = provider->second->verify(cred); };
        co_await hashers_.run(job);
    }
    // The subject identifies the account, so unlike the email and the name it is not blanked when
    // unusable: the sign-in is refused.
    if (!who || who->subject.empty() || who->subject.size() > kMaxTokenBytes || !plat::local::validUtf8(who->subject)) {
        logLine("a credential was refused by its provider");
        co_return fail(res, {401, plat::AuthErrorInvalidCredential, "The credential is malformed or has expired."});
    }
    // The store is a file of outside data: text the database cannot hold is left out.
    auto text = [](const std::string& s) { return plat::local::validValue(s, 1024) ? s : std::string(); };
    // A value that fails the check becomes empty, and the sign-in goes on without it.
    std::string email = text(who->email), name = text(who->displayName);
    DbJob job = [&](pqxx::connection& c) {
        pqxx::work tx(c);
        // Two first sign-ins of one person at once make one account.
        tx.exec_params("SELECT pg_advisory_xact_lock(hashtext($1))", "identity:" + cred.providerId + "/" + who->subject);
        // For a known identity the stored user is returned; the email and name that came with the
        // credential do not overwrite it.
        auto r = tx.exec_params("SELECT u.uid, u.email, u.display_name, u.provider FROM identities i JOIN users u ON u.uid = i.uid"
                                " WHERE i.provider = $1 AND i.subject = $2",
                                cred.providerId, who->subject);
        int64_t t = now(tx);
        Json user;
        std::string uid;
        if (!r.empty()) {
            uid = r[0][0].as<std::string>();
            user = userJson(uid, r[0][1].as<std::string>(), r[0][2].as<std::string>(), r[0][3].as<std::string>());
        } else {
            uid = newUserId();
            // email_key stays NULL, so the address neither collides with a password account of the
            // same address nor lets signIn() or resetMail() find this user by it.
            tx.exec_params("INSERT INTO users(uid, email, email_key, display_name, provider, password_hash, created_ms)"
                           " VALUES($1, $2, NULL, $3, $4, NULL, $5)",
                           uid, email, name, cred.providerId, t);
            tx.exec_params("INSERT INTO identities(provider, subject, uid) VALUES($1, $2, $3)", cred.providerId, who->subject, uid);
            user = userJson(uid, email, name, cred.providerId);
            logLine("account created with a credential");
        }
        std::string token = startSession(tx, uid, t);
        tx.commit();
        logLine("signed in with a credential");
        reply(res, 200, {{"user", user}, {"token", token}});
    };
    co_await withDb(res, plat::AuthErrorUnavailable, job);
}

asio::awaitable<void> Service::get(const Request& req, Response& res) {
    Json j;
    if (!body(req, j, res)) co_return;
    std::string path = field(j, "path");
    if (!validPath(path)) co_return fail(res, {400, plat::DatabaseErrorInvalidPath, "invalid path"});
    Caller who;
    Failure f;
    if (!co_await identify(req, who, f)) co_return fail(res, f);
    if (!allowed(path, who.uid, who.deviceId)) co_return fail(res, {403, plat::DatabaseErrorPermissionDenied, "permission denied"});
    // The node itself and all below it, as a range an index can serve: '0' follows '/' in ASCII,
    // so for "a/b" the keys between "a/b/" and "a/b0" are its descendants, and "a/b-c" and "a/bc"
    // fall outside. This needs paths sorted by byte value. One row more than allowed is asked for,
    // to tell a full snapshot from one too large.
    std::vector<std::string> params{path, path + "/", path + "0", std::to_string(plat::local::kMaxSnapshotRows + 1)};
    auto r = co_await onLink(res, plat::DatabaseErrorUnavailable, "read_tree", params, kReads);
    if (!r) co_return;
    if (static_cast<size_t>(r->rows()) > plat::local::kMaxSnapshotRows)
        co_return fail(res, {503, plat::DatabaseErrorUnavailable, "the node is too large to read"});
    // Starts as an array so that a node without rows gives [] and not null. It also makes
    // push_back() below append [path, value] pairs; on an object, nlohmann's push_back() takes
    // such a pair as a member.
    Json rows = Json::array();
    size_t bytes = 0;
    for (int i = 0; i < r->rows(); ++i) {
        auto p = r->at(i, 0), v = r->at(i, 1);
        bytes += p.size() + v.size();
        rows.push_back({p, v});
    }
    // The game takes replies of up to twice this.
    if (bytes > kMaxReadBytes) co_return fail(res, {503, plat::DatabaseErrorUnavailable, "the node is too large to read"});
    reply(res, 200, {{"rows", rows}});
}

// With `timestamp` the body's value is not looked at; cloud_set gets an empty value and "true" as
// its third argument.
asio::awaitable<void> Service::set(const Request& req, Response& res, bool timestamp) {
    Json j;
    if (!body(req, j, res)) co_return;
    std::string path = field(j, "path");
    if (!validPath(path)) co_return fail(res, {400, plat::DatabaseErrorInvalidPath, "invalid path"});
    std::string value;
    if (!timestamp) {
        auto it = j.find("value");
        if (it == j.end() || !it->is_string() || !validValue(it->get<std::string>()))
            co_return fail(res, {400, plat::DatabaseErrorInvalidValue, "invalid value"});
        value = it->get<std::string>();
    }
    Caller who;
    Failure f;
    if (!co_await identify(req, who, f)) co_return fail(res, f);
    if (!allowed(path, who.uid, who.deviceId)) co_return fail(res, {403, plat::DatabaseErrorPermissionDenied, "permission denied"});
    // One statement, in one transaction with the writes that came meanwhile,
    // answered once that commits. Records are locked in the order of their keys.
    std::vector<std::string> params{path, value, timestamp ? "true" : "false"};
    // allowed() has refused paths with fewer than two segments, so both exist here. Writes to
    // "scores/U/x" and "scores/U/y" share the key "scores/U" and keep the order they came in.
    auto seg = splitPath(path);
    if (!co_await onLink(res, plat::DatabaseErrorUnavailable, "write", params, kWrites, seg[0] + "/" + seg[1])) co_return;
    // onLink() has returned, so the write is committed and the readers that changed() leads to can
    // find it.
    reply(res, 200, Json::object());
    changed();
}

asio::awaitable<void> Service::watch(Request& req, Response& res) {
    Json j;
    if (!body(req, j, res)) co_return;
    std::string cursor = field(j, "cursor");
    int waitMs = 0;
    // A negative, fractional or non-numeric wait counts as 0, so the request does not ask to wait.
    if (auto it = j.find("wait_ms"); it != j.end() && it->is_number_unsigned()) waitMs = std::min(it->get<int>(), kMaxWaitMs);
    Caller who;
    Failure f;
    if (!co_await identify(req, who, f)) co_return fail(res, f);
    // Only someone with something to watch waits.
    if (who.uid.empty() && who.deviceId.empty())
        co_return fail(res, {401, plat::DatabaseErrorPermissionDenied, "a session or a device is needed to watch"});
    // With both a session and a device, the watch counts against the session's account. The prefix
    // keeps a device id from sharing a counter with an equal uid; newUserId() makes no ':'.
    std::string account = who.uid.empty() ? "device:" + who.deviceId : who.uid;
    {
        std::lock_guard<std::mutex> l(watchersMu_);
        // A new account starts at 0 by operator[]. The check and the increment share one lock, so
        // parallel requests cannot pass the limit together.
        int& n = watchers_[account];
        if (n >= cfg_.maxWatchesPerAccount) {
            fail(res, {429, plat::DatabaseErrorUnavailable, "too many watches for one account"});
            res.retryAfter = 1;
            co_return;
        }
        ++n;
    }
    // Gives the place back however the coroutine ends, by return, exception or destruction while
    // it waits. It is created after the increment, so a refused watch does not lower the count.
    // Accounts that reach zero are erased, or the map would grow with everyone who ever watched.
    struct Done {
        Service* s;
        std::string account;
        ~Done() {
            std::lock_guard<std::mutex> l(s->watchersMu_);
            if (--s->watchers_[account] <= 0) s->watchers_.erase(account);
        }
    } done{this, account};
    std::vector<std::string> ids;
    if (!who.uid.empty()) ids.push_back(who.uid);
    if (!who.deviceId.empty()) ids.push_back(who.deviceId);
    // The wait holds no database connection and no thread.
    std::function<bool(const std::string&)> visible = [&who](const std::string& p) { return allowed(p, who.uid, who.deviceId); };
    // `visible` applies the rule of get() and set(), so a watcher is told only of paths it may
    // read. It refers to `who`, which this suspended coroutine keeps alive.
    auto r = co_await ring_.wait(cursor, waitMs, ids, visible, req.onPeerActivity);
    reply(res, 200, {{"cursor", r.cursor}, {"resync", r.resync}, {"paths", r.paths}});
}

// When the database fails, withDb() has already written the 503 and neither branch below touches
// it. A database that answers is not enough: until listen() runs, watchers here would hear of no
// changes.
asio::awaitable<void> Service::ready(Response& res) {
    bool ok = false;
    DbJob job = [&](pqxx::connection& c) {
        pqxx::nontransaction tx(c);
        tx.exec("SELECT 1");
        ok = true;
    };
    co_await withDb(res, plat::DatabaseErrorUnavailable, job);
    if (ok && listening_) reply(res, 200, {{"ready", true}});
    else if (ok) reply(res, 503, {{"ready", false}, {"message", "not yet listening for changes"}});
}

void Service::metrics(Response& res) {
    double rate;
    {
        std::lock_guard<std::mutex> l(rateMu_);
        auto t = Clock::now();
        double span = std::chrono::duration<double>(t - rateAt_).count();
        // The count and time of the last measurement are shared by all scrapers: 500 requests over
        // 10 s give 50. A scrape within a second gets the former rate again, which avoids noisy
        // figures from tiny spans.
        if (span >= 1.0) {
            uint64_t n = requests_;
            rate_ = static_cast<double>(n - rateCount_) / span;
            rateCount_ = n;
            rateAt_ = t;
        }
        rate = rate_;
    }
    std::ostringstream o;
    // Writes one metric with its HELP and TYPE lines in the Prometheus text format, each ending in
    // a newline as the format demands.
    auto gauge = [&](const char* name, const char* help, double v, const char* type = "gauge") {
        o << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n' << name << ' ' << v << '\n';
    };
    gauge("cloudd_worker_pid", "The process that answered (one of the workers sharing the port).", static_cast<double>(::getpid()));
    gauge("cloudd_open_connections", "Client connections open.", http_ ? http_->connections() : 0);
    gauge("cloudd_open_watches", "Change watches parked.", ring_.watches());
    gauge("cloudd_requests_total", "Requests answered since start.", static_cast<double>(requests_.load()), "counter");
    gauge("cloudd_requests_per_second", "Requests per second since the previous scrape (at least a second ago).", rate);
    int sent = 0, queued = 0;
    {
        std::lock_guard<std::mutex> g(linksMu_);
        // The counters are atomics, so they are read while the links' own threads keep working;
        // the sums are a close picture and not an exact instant.
        for (const auto* l : links_) {
            sent += l->inFlight();
            queued += l->queued();
        }
    }
    gauge("cloudd_db_link_in_flight", "Statements sent on the I/O threads' connections and not yet answered.", sent);
    gauge("cloudd_db_link_waiting", "Statements waiting for an I/O thread's connection to open.", queued);
    gauge("cloudd_db_pool_in_use", "Database connections running a request.", pool_.inUse());
    gauge("cloudd_db_pool_size", "Database connections at most.", pool_.size());
    gauge("cloudd_db_waiting", "Requests waiting for a database connection.", std::max(0, pool_.waiting()));
    gauge("cloudd_db_reachable", "1 while the database answers.", away_ ? 0 : 1);
    res.status = 200;
    res.contentType = "text/plain; version=0.0.4";
    res.body = o.str();
}

// False means that the database could not be reached and another try may help. True means that
// there is no point in repeating at once: the schema is current, or the upgrade failed for the
// reason logged.
bool Service::upgrade() {
    try {
        pqxx::connection c(cfg_.databaseUrl);
        clouddb::upgradeSchema(c);
        return true;
    } catch (const pqxx::broken_connection&) {
        return false;
    } catch (const std::exception& e) {
        logLine(std::string("cannot bring the schema up to date: ") + e.what());
        return true;
    }
}

namespace {

// Its constructor subscribes to the channel, and its destructor touches the connection again, so
// it must be destroyed before that. libpqxx calls it from within await_notification() on the
// waiting thread, so what the callback shares with that loop needs no lock.
class Receiver : public pqxx::notification_receiver {
public:
    Receiver(pqxx::connection& c, std::function<void(const std::string&)> fn) : pqxx::notification_receiver(c, kChannel), fn_(std::move(fn)) {}
    void operator()(const std::string& payload, int) override { fn_(payload); }

private:
    std::function<void(const std::string&)> fn_;
};

} // namespace

// Numbers can become visible out of order, as a transaction with a lower one may commit later.
// With top_ at 10 and rows 11 and 14, 12 and 13 become gaps and top_ is 14. If 12 turns up on a
// later read, its path is delivered and the gap closed; 13 is given up after kGapWait. top_ and
// gaps_ have no lock and belong to the listening thread.
void Service::readChanges(pqxx::connection& c) {
    pqxx::nontransaction tx(c);
    // The first read on a connection only marks where the log ends. The older rows need no
    // delivery, since listen() starts a new epoch and watchers read again.
    if (top_ < 0) {
        top_ = tx.exec("SELECT coalesce(max(seq), 0) FROM changes")[0][0].as<int64_t>();
        return;
    }
    // Builds a PostgreSQL array literal, such as {12,13}, or {} when nothing is missing.
    std::string missing = "{";
    for (const auto& [s, at] : gaps_) missing += (missing.size() > 1 ? "," : "") + std::to_string(s);
    missing += "}";
    auto r = tx.exec_prepared("changes_since", top_, missing);
    auto t = Clock::now();
    std::vector<std::string> paths;
    for (const auto& row : r) {
        int64_t seq = row[0].as<int64_t>();
        // Rows come sorted by number, so the new ones raise top_ step by step; a number at or
        // below it comes from the list of missing ones.
        if (seq > top_) {
            // The cap bounds both the map and the array sent with each read.
            for (int64_t s = top_ + 1; s < seq && gaps_.size() < 100'000; ++s) gaps_.emplace(s, t);
            top_ = seq;
        } else {
            gaps_.erase(seq);
        }
        paths.push_back(row[1].as<std::string>());
    }
    for (auto it = gaps_.begin(); it != gaps_.end();) it = t - it->second > kGapWait ? gaps_.erase(it) : std::next(it);
    if (!paths.empty()) ring_.add(paths);
}

// The outer loop makes one turn per connection, the inner one per wake-up. The order within a turn
// matters: the Receiver subscribes before readChanges() notes the end of the log, so a write after
// that point also brings a notification.
void Service::listen() {
    // One connection of its own hears every server's writes.
    bool upgraded = false;
    auto lastTrim = Clock::now();
    while (!stopping_) {
        try {
            pqxx::connection c(cfg_.databaseUrl);
            // The schema is brought up to date once; a reconnect skips it. If the upgrade throws,
            // the next connection tries again.
            if (!upgraded) {
                clouddb::upgradeSchema(c);
                upgraded = true;
            }
            // Two index lookups: the rows past the last seen and the missing ones.
            c.prepare("changes_since",
                      "(SELECT seq, path FROM changes WHERE seq > $1 ORDER BY seq LIMIT 20000) UNION ALL"
                      " (SELECT seq, path FROM changes WHERE seq = ANY($2::bigint[]) AND seq <= $1) ORDER BY 1");
            bool news = true;
            // The two prefixes carry ended sessions from other servers. Any other payload, such as
            // the empty one of notifyLoop(), says only that the log has grown.
            Receiver l(c, [&](const std::string& payload) {
                if (payload.rfind(clouddb::kEndSession, 0) == 0) forgetSessions(payload.substr(std::strlen(clouddb::kEndSession)), "");
                else if (payload.rfind(clouddb::kEndUserSessions, 0) == 0)
                    forgetSessions("", payload.substr(std::strlen(clouddb::kEndUserSessions)));
                else news = true;
            });
            // Whatever was missed while not listening: every watcher reads
            // again, and sessions are checked afresh.
            ring_.newEpoch();
            {
                std::lock_guard<std::mutex> g(sessionsMu_);
                sessions_.clear();
            }
            // Makes the next readChanges() take the current end of the log; gaps noted on the
            // former connection no longer matter after the new epoch.
            top_ = -1;
            gaps_.clear();
            readChanges(c);
            // From here on ready() can answer 200.
            listening_ = true;
            logLine("listening for changes");
            while (!stopping_) {
                // Missing numbers are looked for again without a notification.
                if (news || !gaps_.empty()) {
                    // Cleared before the read, so a notification arriving later causes another
                    // one.
                    news = false;
                    readChanges(c);
                }
                // Every 10 s, rows more than kLogKeep below the last seen go: at 250000, those
                // under 50000. Servers that all do this merely find nothing left to delete. The
                // transaction ends with this block, as libpqxx delivers no notifications while one
                // is open.
                if (Clock::now() - lastTrim > std::chrono::seconds(10)) {
                    lastTrim = Clock::now();
                    pqxx::nontransaction tx(c);
                    tx.exec_params("DELETE FROM changes WHERE seq < $1", top_ - kLogKeep);
                }
                // The second argument is in microseconds: 20 ms while gaps are open, otherwise 200
                // ms. It returns early on a notification; the limit sets how soon gaps are looked
                // for again and stopping_ is noticed.
                c.await_notification(0, news || !gaps_.empty() ? 20'000 : 200'000);
            }
        } catch (const std::exception& e) {
            listening_ = false;
            if (stopping_) break;
            logLine(std::string("the change listener lost the database: ") + e.what());
            // Changes go unheard until the next connection, so watchers are told to read again
            // instead of waiting in vain.
            ring_.newEpoch();
            // Waits half a second before reconnecting, in steps of 100 ms so that a stop is
            // noticed in between.
            for (int i = 0; i < 5 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

void Service::notifyLoop() {
    std::unique_ptr<pqxx::connection> c;
    while (!stopping_) {
        {
            std::unique_lock<std::mutex> l(dirtyMu_);
            dirtyCv_.wait(l, [&] { return dirty_ || stopping_; });
            if (stopping_) return;
            // Cleared before sending: a write that comes during the send sets it again and gets a
            // notification of its own.
            dirty_ = false;
        }
        // Writes that come meanwhile share the next one; under steady writes
        // one goes every kNotifyGap, not one per round trip (each wakes every
        // server's reader).
        try {
            // Opened on the first write and kept for the next ones; after an error it is dropped
            // and opened anew.
            if (!c) c = std::make_unique<pqxx::connection>(cfg_.databaseUrl);
            auto at = Clock::now();
            pqxx::nontransaction tx(*c);
            // Outside a transaction block the notification goes out at once. The payload is empty
            // because the log holds the paths.
            tx.exec_params("SELECT pg_notify($1, '')", std::string(kChannel));
            // Measured from the start of the send: a round trip of 0.5 ms is followed by 1.5 ms of
            // sleep, one of 3 ms by none.
            std::this_thread::sleep_until(at + kNotifyGap);
        } catch (const std::exception&) {
            c.reset();
            // The listener reads the log anyway when it comes back.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

} // namespace cloudd
