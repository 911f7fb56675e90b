#pragma once
// One database connection per I/O thread, driven by that thread's event loop:
// a request's statement is sent without leaving the thread, and the
// statements of many requests share the connection at once (pipeline mode:
// sent together, answered in order). A statement is its own transaction,
// except those of a group (the writes, the reads): while one transaction of
// a group is out, the group's next statements wait, and then go together as
// one transaction; should it fail, each is sent again on its own, so that
// one statement's error is its own.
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
    // A statement of `group` (1 .. kGroups - 1; 0: none) may share its
    // transaction with others of the group; they run in the order of their
    // `key` (and of their coming, for one key), so that two transactions
    // that take locks by key take them in one order.
    asio::awaitable<PgResult> run(const std::string& name, const std::vector<std::string>& params, int group = 0,
                                  std::string key = {});
    static constexpr int kGroups = 3;
    // Statements in one transaction at most.
    static constexpr size_t kMaxGroup = 64;
    // A group's transactions out at once; more wait to go together.
    static constexpr int kMaxOut = 1;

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
        std::function<void(std::exception_ptr, PgResult)> done; // empty: a statement being prepared or a transaction of several
        bool retried = false;
        int group = 0;
        bool alone = false; // sent on its own, whatever its group
        std::string key;
        PGresult* result = nullptr;
        // A transaction of several statements: them, and their results in order.
        std::vector<Op> members;
        std::vector<PGresult*> results;
        bool batch() const { return !members.empty(); }
        size_t requests() const { return batch() ? members.size() : (done ? 1 : 0); }
    };
    static void clear(Op& op);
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
    int requests_ = 0;                // waiting or sent
    int groupOut_[kGroups] = {};      // a group's transactions out
    bool again_ = false;              // one was answered: look at the waiting again
    std::atomic<int> inFlight_{0}, queued_{0};
};

} // namespace cloudd
