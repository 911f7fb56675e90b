#pragma once
// The service's routes: the authentication service and the realtime
// database, over HTTP with JSON bodies, kept in PostgreSQL. Several servers
// may share one database: each reads the others' writes from the change log.
#include <utility> // before Asio 1.74's coroutine header, which needs it
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "change_ring.h"
#include "cloud_db.h"
#include "db_pool.h"
#include "http_server.h"
#include "pg_link.h"
#include "platform/local/local_auth.h"

namespace cloudd {

struct Failure {
    int status;
    int code;
    std::string message;
};

class Service {
public:
    Service(clouddb::Config c, std::vector<unsigned char> key);
    ~Service();

    asio::awaitable<void> handle(Request& req, Response& res);
    // Hears every server's writes (and ended sessions) until stop(); on a
    // thread of its own.
    void listen();
    // Wakes the servers' readers once for any number of writes made since
    // the last time; on a thread of its own.
    void notifyLoop();
    void stop();
    // Brings an older database up to date; false when it cannot be reached.
    bool upgrade();
    // Opens the database connections before the first request.
    void openPool() { pool_.openAll(); }
    void setServer(const HttpServer* s) { http_ = s; }
    // The change reader listens (from its first connection on).
    bool listening() const { return listening_; }
    // A link for one I/O thread (the caller keeps it past the service's
    // last request, and makes it that thread's current link).
    std::unique_ptr<PgLink> newLink(asio::io_context& loop);

    // Session tokens: "<session id>.<uid>.<mac>", the mac over the rest by
    // the server's key. The session row lets a sign-out end one.
    std::string issue(const std::string& sid, const std::string& uid) const;
    bool parseToken(const std::string& token, std::string& sid, std::string& uid) const;
    // A new session of uid in tx; its token.
    std::string startSession(pqxx::work& tx, const std::string& uid, int64_t now);

private:
    struct Caller {
        std::string uid, sid, deviceId;
    };
    asio::awaitable<bool> identify(const Request& req, Caller& out, Failure& f);
    // Runs fn with a connection; a database that cannot be reached, or a
    // server with too many requests waiting, is 503.
    asio::awaitable<void> withDb(Response& res, int unavailableCode, const std::function<void(pqxx::connection&)>& fn);
    // Runs a prepared statement on this I/O thread's link (in a group's
    // transaction, see PgLink::run); its rows, or nothing with res set to
    // the 503 that says why.
    asio::awaitable<std::optional<PgResult>> onLink(Response& res, int unavailableCode, const std::string& statement,
                                                    const std::vector<std::string>& params, int group = 0, std::string key = {});
    // The 503 of a database request that failed (busy, unreachable, an error).
    void failDb(Response& res, int unavailableCode, std::exception_ptr failed);
    asio::awaitable<std::string> hash(const std::string& password);
    void changed();
    void forgetSessions(const std::string& sid, const std::string& uid);
    void readChanges(pqxx::connection& c);

    asio::awaitable<void> signUp(const Request&, Response&);
    asio::awaitable<void> signIn(const Request&, Response&);
    asio::awaitable<void> resetMail(const Request&, Response&);
    asio::awaitable<void> confirmReset(const Request&, Response&);
    asio::awaitable<void> session(const Request&, Response&);
    asio::awaitable<void> signOut(const Request&, Response&, bool everywhere);
    asio::awaitable<void> credential(const Request&, Response&);
    asio::awaitable<void> get(const Request&, Response&);
    asio::awaitable<void> set(const Request&, Response&, bool timestamp);
    asio::awaitable<void> watch(Request&, Response&);
    asio::awaitable<void> ready(Response&);
    void metrics(Response&);

    clouddb::Config cfg_;
    std::vector<unsigned char> key_;
    DbPool pool_;
    Workers hashers_;
    ChangeRing ring_;
    const HttpServer* http_ = nullptr;
    std::mutex linksMu_;
    std::vector<const PgLink*> links_;
    std::string decoy_; // a digest an unknown address is checked against
    std::mutex outboxMu_;
    std::atomic<bool> away_{false}, stopping_{false}, listening_{false};
    std::map<std::string, std::shared_ptr<plat::local::LocalAuth::CredentialVerifier>> providers_;

    // Sessions known good, for a few seconds; an ending heard of drops them.
    struct Known {
        std::string uid;
        std::chrono::steady_clock::time_point until;
    };
    std::mutex sessionsMu_;
    std::unordered_map<std::string, Known> sessions_;

    std::mutex watchersMu_;
    std::map<std::string, int> watchers_; // open watches per account or device

    std::mutex dirtyMu_;
    std::condition_variable dirtyCv_;
    bool dirty_ = false;

    // Requests per second over the last few seconds, for the figures.
    std::atomic<uint64_t> requests_{0};
    std::mutex rateMu_;
    std::chrono::steady_clock::time_point rateAt_ = std::chrono::steady_clock::now();
    uint64_t rateCount_ = 0;
    double rate_ = 0;

    // The change log as read so far: the highest sequence seen and the
    // lower ones not yet seen (a transaction that took its number earlier
    // may commit later), each with when it was first missed.
    int64_t top_ = -1;
    std::map<int64_t, std::chrono::steady_clock::time_point> gaps_;
};

} // namespace cloudd
