/*
 * Runs prepared statements for coroutines over one non-blocking libpq connection in pipeline mode.
 * run() puts an operation in waiting_, kick() moves what may go to sent_ and sends it, pump()
 * matches replies to the front of sent_, and finish() passes the result on. Statements of one
 * group can travel together as a single transaction. When the connection breaks, broken() queues
 * the sent requests again or fails them. The state has no lock, so a link's work belongs on the
 * one thread that runs its event loop.
 */
#include "pg_link.h"

#include <poll.h>

#include <algorithm>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <pqxx/except>
#include <stdexcept>

#include "db_pool.h"

namespace cloudd {

void logLine(const std::string& s);

namespace {

// One list per thread, so current() needs no lock. The links are not owned here.
thread_local std::vector<PgLink*> tLinks;

// Whether the socket has something to read (or has closed) right now. The
// reactor reports edges only: what came before a wait was armed is looked
// for here.
bool readable(int fd, short what = POLLIN) {
    pollfd p{fd, what, 0};
    // The zero timeout makes this a look, not a wait. A hang-up or socket error also counts as
    // ready, so the caller goes on to libpq and learns of it there.
    return ::poll(&p, 1, 0) > 0;
}

} // namespace

// Picks the link with the fewest unanswered requests, the earlier one on a tie: loads of 3, 1 and
// 1 give the second. Null if the thread was given no links.
PgLink* PgLink::current() {
    PgLink* best = nullptr;
    size_t load = 0;
    for (PgLink* l : tLinks) {
        size_t n = static_cast<size_t>(l->requests_);
        if (!best || n < load) {
            best = l;
            load = n;
        }
    }
    return best;
}

void PgLink::setCurrent(std::vector<PgLink*> links) { tLinks = std::move(links); }

PgLink::PgLink(asio::io_context& io, std::string url, Statements statements, int maxQueued)
    : io_(io), url_(std::move(url)), statements_(std::move(statements)), maxQueued_(maxQueued) {}

PgLink::~PgLink() {
    // libpq owns the socket and closes it in PQfinish(); without the release the descriptor would
    // close it as well.
    if (sock_) sock_->release();
    if (conn_) PQfinish(conn_);
    for (auto* q : {&waiting_, &sent_})
        for (auto& op : *q) clear(op);
}

void PgLink::clear(Op& op) {
    if (op.result) PQclear(op.result);
    op.result = nullptr;
    for (PGresult* r : op.results) PQclear(r);
    op.results.clear();
}

// requests_ covers both queues, so 5 requests with 2 waiting means 3 in flight. Prepares are not
// counted in it.
void PgLink::count() {
    queued_ = static_cast<int>(waiting_.size());
    inFlight_ = requests_ - queued_;
}

void PgLink::open() {
    // Posted, so that it runs on the loop's thread. By then a request may have started the
    // connection through kick(), hence the check.
    asio::post(io_, [this] {
        if (state_ == State::Down) connect();
    });
}

// Waits for one statement's result. Too many open requests throw Busy instead of queueing, and a
// group out of range is treated as 0, which is sent without bundling. Failures arrive as
// exceptions in the awaiting coroutine.
asio::awaitable<PgResult> PgLink::run(const std::string& name, const std::vector<std::string>& params, int group, std::string key) {
    if (requests_ >= maxQueued_) throw Busy();
    if (group < 0 || group >= kGroups) group = 0;
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, PgResult)>(
        [this, &name, &params, group, &key](auto handler) {
            // The handler can only be moved; the shared pointer makes the callback below copyable.
            auto h = std::make_shared<decltype(handler)>(std::move(handler));
            Op op;
            op.name = name;
            op.params = params;
            op.group = group;
            op.key = std::move(key);
            ++requests_;
            // Resumed from the event loop, not from inside pump().
            op.done = [this, h](std::exception_ptr e, PgResult r) {
                --requests_;
                auto ex = asio::get_associated_executor(*h);
                asio::post(ex, [h, e, r = std::move(r)]() mutable { (*h)(e, std::move(r)); });
            };
            waiting_.push_back(std::move(op));
            count();
            kick();
        },
        asio::use_awaitable);
}

// Sends what the limits allow and leaves the rest in waiting_, in order. With no connection it
// starts one, and connected() calls back here; while one is being made the requests simply wait.
void PgLink::kick() {
    if (state_ == State::Down) return connect();
    if (state_ != State::Ready) return;
    // A group's statements go together once its transaction out is answered.
    std::vector<Op> together[kGroups];
    std::deque<Op> later;
    bool ok = true;
    for (auto& op : waiting_) {
        if (!ok) {
            later.push_back(std::move(op));
        } else if (op.group == 0 || op.alone) {
            // Moved to sent_ before sending, so that broken() finds it there if the send fails.
            sent_.push_back(std::move(op));
            ok = send(sent_.back());
        } else if (groupOut_[op.group] >= kMaxOut || together[op.group].size() >= kMaxGroup) {
            // The group has enough transactions out, or this bundle is full. finish() sets again_
            // when one is answered, and pump() then calls kick() again.
            later.push_back(std::move(op));
        } else {
            together[op.group].push_back(std::move(op));
        }
    }
    waiting_ = std::move(later);
    for (int g = 1; g < kGroups; ++g) {
        auto& ops = together[g];
        if (ops.empty()) continue;
        if (!ok) {
            for (auto& op : ops) waiting_.push_back(std::move(op));
            continue;
        }
        // Counts transactions, not statements: a bundle of five adds one, and finish() takes one
        // off.
        ++groupOut_[g];
        if (ops.size() == 1) {
            sent_.push_back(std::move(ops[0]));
        } else {
            // Batches that share keys then write them in the same order, which lowers the risk of
            // deadlock between transactions. The stable sort keeps arrival order within a key: b1,
            // a, b2 becomes a, b1, b2.
            std::stable_sort(ops.begin(), ops.end(), [](const Op& a, const Op& b) { return a.key < b.key; });
            Op t;
            t.group = g;
            t.members = std::move(ops);
            sent_.push_back(std::move(t));
        }
        ok = send(sent_.back());
    }
    count();
    // The message is copied into a string for the call, before broken() frees the connection that
    // holds it.
    if (!ok) return broken(PQerrorMessage(conn_));
    flush();
}

bool PgLink::send(Op& op) {
    // An operation with neither callback nor members is a prepare, with its SQL in params[0]. It
    // gets a sync point of its own, so one bad statement does not undo the others.
    if (!op.done && !op.batch()) return PQsendPrepare(conn_, op.name.c_str(), op.params[0].c_str(), 0, nullptr) && PQpipelineSync(conn_);
    // The statements before one sync point are one transaction.
    auto statement = [this](const Op& o) {
        // These pointers need to last just for the call, as libpq copies the values into its send
        // buffer.
        std::vector<const char*> values;
        values.reserve(o.params.size());
        for (const auto& p : o.params) values.push_back(p.c_str());
        return PQsendQueryPrepared(conn_, o.name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0) == 1;
    };
    if (!op.batch()) return statement(op) && PQpipelineSync(conn_);
    for (const auto& m : op.members)
        if (!statement(m)) return false;
    return PQpipelineSync(conn_) == 1;
}

void PgLink::connect() {
    state_ = State::Connecting;
    conn_ = PQconnectStart(url_.c_str());
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) return broken(conn_ ? PQerrorMessage(conn_) : "out of memory");
    // libpq asks that a new connection be treated as if the last poll had said "writing".
    connectStep(PGRES_POLLING_WRITING);
}

void PgLink::connectStep(PostgresPollingStatusType st) {
    if (st == PGRES_POLLING_OK) return connected();
    if (st == PGRES_POLLING_FAILED) return broken(PQerrorMessage(conn_));
    // The socket may change from step to step: each is waited on afresh.
    auto d = std::make_shared<asio::posix::stream_descriptor>(io_);
    boost::system::error_code ec;
    d->assign(PQsocket(conn_), ec);
    if (ec) return broken("cannot wait on the database's socket");
    // broken() raises the generation, so a callback left over from an earlier connection sees a
    // different number and does nothing.
    uint64_t gen = generation_;
    d->async_wait(st == PGRES_POLLING_READING ? asio::posix::stream_descriptor::wait_read : asio::posix::stream_descriptor::wait_write,
                  [this, d, gen](const boost::system::error_code&) {
                      d->release();
                      if (gen != generation_ || !conn_) return;
                      connectStep(PQconnectPoll(conn_));
                  });
}

void PgLink::connected() {
    // Pipeline mode can be entered only on an established, idle connection, so this comes before
    // the first statement.
    if (PQsetnonblocking(conn_, 1) != 0 || PQenterPipelineMode(conn_) != 1) return broken(PQerrorMessage(conn_));
    sock_.emplace(io_);
    boost::system::error_code ec;
    sock_->assign(PQsocket(conn_), ec);
    if (ec) return broken("cannot wait on the database's socket");
    // The statements are prepared ahead of the requests that waited.
    std::deque<Op> prep;
    for (const auto& [name, sql] : statements_) {
        Op op;
        op.name = name;
        op.params = {sql};
        prep.push_back(std::move(op));
    }
    for (auto& op : prep) {
        sent_.push_back(std::move(op));
        if (!send(sent_.back())) return broken(PQerrorMessage(conn_));
    }
    // Set after the prepares are queued: a break before this point counts as a failed connect, and
    // broken() then fails the waiting requests instead of connecting again.
    state_ = State::Ready;
    kick();
}

void PgLink::broken(const std::string& why) {
    ++generation_;
    if (sock_) {
        sock_->release();
        sock_.reset();
    }
    readArmed_ = writeArmed_ = false;
    for (int& out : groupOut_) out = 0;
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    bool wasReady = state_ == State::Ready;
    state_ = State::Down;
    // What was sent goes again once (in its order, ahead of the rest) on a
    // fresh connection; a statement sent twice writes the same value again.
    std::deque<Op> again;
    std::deque<Op> sent;
    for (auto& op : sent_) {
        clear(op);
        // Batches are taken apart, since each member has its own caller and its own retried mark.
        if (!op.batch()) {
            sent.push_back(std::move(op));
            continue;
        }
        for (auto& m : op.members) sent.push_back(std::move(m));
    }
    sent_.clear();
    for (auto& op : sent) {
        // Prepares are dropped here; connected() makes them afresh for each connection.
        if (!op.done) continue;
        if (op.retried || !wasReady) {
            op.done(std::make_exception_ptr(pqxx::broken_connection(why)), PgResult());
            continue;
        }
        op.retried = true;
        again.push_back(std::move(op));
    }
    // Pushed to the front from the back, which keeps the order: 1, 2 ahead of a waiting 3 gives 1,
    // 2, 3.
    for (auto it = again.rbegin(); it != again.rend(); ++it) waiting_.push_front(std::move(*it));
    count();
    // Connecting itself failed, so nothing is tried again here, which would loop while the
    // database is down. The next request starts a new attempt.
    if (!wasReady) return failQueued(why);
    if (!waiting_.empty()) connect();
}

void PgLink::failQueued(const std::string& why) {
    auto q = std::move(waiting_);
    waiting_.clear();
    count();
    for (auto& op : q) op.done(std::make_exception_ptr(pqxx::broken_connection(why)), PgResult());
}

void PgLink::arm(bool write) {
    bool& armed = write ? writeArmed_ : readArmed_;
    // At most one wait per direction is pending, however often flush() and pump() ask for it.
    if (armed) return;
    armed = true;
    uint64_t gen = generation_;
    sock_->async_wait(write ? asio::posix::stream_descriptor::wait_write : asio::posix::stream_descriptor::wait_read,
                      [this, gen, write](const boost::system::error_code& ec) {
                          if (gen != generation_ || ec == asio::error::operation_aborted) return;
                          (write ? writeArmed_ : readArmed_) = false;
                          if (write) flush();
                          else pump();
                      });
}

void PgLink::flush() {
    while (state_ == State::Ready) {
        int r = PQflush(conn_);
        if (r < 0) return broken(PQerrorMessage(conn_));
        if (r == 0) return pump();
        arm(true);
        // pump() runs even with output left over: the server may stop reading until its replies
        // are taken, and both sides would then wait for each other.
        if (!readable(PQsocket(conn_), POLLOUT)) return pump();
    }
}

void PgLink::pump() {
    while (state_ == State::Ready) {
        if (!PQconsumeInput(conn_) || PQstatus(conn_) == CONNECTION_BAD) return broken(PQerrorMessage(conn_));
        // A statement's results end with a null, its sync point follows;
        // two nulls in a row: nothing more has come yet.
        int nulls = 0;
        // PQgetResult() would block while libpq is busy, so it is called just when a result, or a
        // null, is ready.
        while (!sent_.empty() && !PQisBusy(conn_)) {
            PGresult* r = PQgetResult(conn_);
            Op& op = sent_.front();
            if (!r) {
                if (++nulls > 1) break;
                continue;
            }
            nulls = 0;
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                // Moved out first, because op refers to the queue's front and pop_front() destroys
                // that.
                Op done = std::move(op);
                sent_.pop_front();
                count();
                finish(done);
                continue;
            }
            if (op.batch()) op.results.push_back(r);
            else if (!op.result) op.result = r;
            else PQclear(r);
        }
        if (again_) {
            // A group's transaction was answered: its next statements go.
            again_ = false;
            // Reading goes on from there, as kick() ends in flush(), which calls pump().
            return kick();
        }
        // Kept armed while idle too: a connection the database closed is
        // noticed before the next request is sent on it.
        arm(false);
        if (!readable(PQsocket(conn_))) return;
    }
}

void PgLink::finish(Op& op) {
    // Statements sent alone were not counted in groupOut_, so they must not be taken off it.
    if (op.group != 0 && !op.alone) {
        --groupOut_[op.group];
        again_ = true;
    }
    if (op.batch()) {
        // Each member must have a good result. After one fails, the server skips the rest up to
        // the sync point, and their results carry a status that fails this test too.
        bool ok = op.results.size() == op.members.size();
        for (size_t i = 0; ok && i < op.results.size(); ++i) {
            ExecStatusType st = PQresultStatus(op.results[i]);
            ok = st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK;
        }
        if (ok) {
            for (size_t i = 0; i < op.members.size(); ++i) op.members[i].done(nullptr, PgResult(op.results[i]));
            // Emptied without PQclear(), as the results have been handed to the callers.
            op.results.clear();
            return;
        }
        // Rolled back as one: each goes again on its own, in its order, for its own answer.
        clear(op);
        for (auto it = op.members.rbegin(); it != op.members.rend(); ++it) {
            it->alone = true;
            waiting_.push_front(std::move(*it));
        }
        count();
        return;
    }
    PGresult* r = op.result;
    op.result = nullptr;
    ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    bool ok = st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK;
    if (!op.done) {
        if (!ok) logLine(std::string("cannot prepare a statement: ") + (r ? PQresultErrorMessage(r) : "no reply"));
        if (r) PQclear(r);
        return;
    }
    if (ok) return op.done(nullptr, PgResult(r));
    // Copied before PQclear() frees the text. Here the server refused the statement itself, so it
    // is not sent again, unlike one lost with its connection.
    std::string why = r ? PQresultErrorMessage(r) : "the statement had no result";
    if (r) PQclear(r);
    op.done(std::make_exception_ptr(std::runtime_error(why)), PgResult());
}

} // namespace cloudd
