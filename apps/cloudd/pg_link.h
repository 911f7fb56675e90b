#pragma once
// One database connection per I/O thread, driven by that thread's event loop:
// a request's statement is sent without leaving the thread, and the
// statements of many requests share the connection at once (pipeline mode:
// each its own transaction, sent together, answered in order).
#include <utility> // before Asio 1.74's coroutine header, which needs it
#include <libpq-fe.h>

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cloudd {

namespace asio = boost::asio;

// A statement's rows.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(PGresult* r) : r_(r, PQclear) {}
    int rows() const { return r_ ? PQntuples(r_.get()) : 0; }
    std::string_view at(int row, int col) const {
        return {PQgetvalue(r_.get(), row, col), static_cast<size_t>(PQgetlength(r_.get(), row, col))};
    }
    long long number(int row, int col) const { return std::atoll(PQgetvalue(r_.get(), row, col)); }

private:
    std::shared_ptr<PGresult> r_;
};

class PgLink {
public:
    using Statements = std::vector<std::pair<std::string, std::string>>;
    // `statements` are prepared on every connection it opens; at most
    // `maxQueued` requests wait or run at once (more get Busy).
    PgLink(asio::io_context& io, std::string url, Statements statements, int maxQueued);
    ~PgLink();
    PgLink(const PgLink&) = delete;
    PgLink& operator=(const PgLink&) = delete;

    // (Arguments by reference: see Workers::run.)
    // Runs a prepared statement; on this link's own thread only. Throws Busy
    // when too many wait, pqxx::broken_connection when the database cannot
    // be reached (a connection that died is replaced and the statement sent
    // once more on the fresh one), std::runtime_error for an SQL error.
    asio::awaitable<PgResult> run(const std::string& name, const std::vector<std::string>& params);

    // Opens the connection now rather than on the first request.
    void open();
    // Requests sent and not yet answered, and waiting to be sent; any thread.
    int inFlight() const { return inFlight_; }
    int queued() const { return queued_; }

    // The least busy link of the calling I/O thread, or null.
    static PgLink* current();
    static void setCurrent(std::vector<PgLink*> links);

private:
    struct Op {
        std::string name;
        std::vector<std::string> params;
        std::function<void(std::exception_ptr, PgResult)> done; // empty: a statement being prepared
        bool retried = false;
        PGresult* result = nullptr;
    };
    void kick();
    void connect();
    void connectStep(PostgresPollingStatusType st);
    void connected();
    void broken(const std::string& why);
    void failQueued(const std::string& why);
    bool send(Op& op);
    // Waits for the socket to take more (write) or to have more; once.
    void arm(bool write);
    void flush();
    void pump();
    void finish(Op& op);
    void count();

    asio::io_context& io_;
    std::string url_;
    Statements statements_;
    int maxQueued_;
    enum class State { Down, Connecting, Ready } state_ = State::Down;
    PGconn* conn_ = nullptr;
    std::optional<asio::posix::stream_descriptor> sock_;
    bool readArmed_ = false, writeArmed_ = false;
    uint64_t generation_ = 0; // waits of an earlier connection are ignored
    std::deque<Op> waiting_, sent_;
    std::atomic<int> inFlight_{0}, queued_{0};
};

} // namespace cloudd
