#pragma once
// Blocking work off the I/O threads: a fixed set of threads that each run
// one job at a time, awaited by the request's coroutine. The database pool
// gives each of its threads one connection of its own, so the number of
// threads bounds the connections the server holds.
#include <utility> // before Asio 1.74's coroutine header, which needs it
#include <atomic>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <functional>
#include <memory>
#include <pqxx/pqxx>
#include <stdexcept>
#include <string>

namespace cloudd {

namespace asio = boost::asio;

// More jobs are waiting than the server takes on: the caller answers 503.
struct Busy : std::runtime_error {
    Busy() : std::runtime_error("too many requests waiting") {}
};

class Workers {
public:
    Workers(int threads, int maxWaiting) : pool_(static_cast<size_t>(threads)), threads_(threads), maxWaiting_(maxWaiting) {}
    ~Workers() { pool_.join(); }

    // Runs fn on one of the threads; its exception comes back to the caller.
    // (Coroutine arguments are taken by reference: GCC 12 destroys a
    // temporary converted to a by-value coroutine parameter twice.)
    asio::awaitable<void> run(const std::function<void()>& fn) {
        if (queued_.fetch_add(1) >= maxWaiting_ + threads_) {
            --queued_;
            throw Busy();
        }
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(
            [this, &fn](auto handler) mutable {
                auto h = std::make_shared<decltype(handler)>(std::move(handler));
                asio::post(pool_, [this, &fn, h]() mutable {
                    ++busy_;
                    std::exception_ptr ep;
                    try {
                        fn();
                    } catch (...) {
                        ep = std::current_exception();
                    }
                    --busy_;
                    --queued_;
                    auto ex = asio::get_associated_executor(*h);
                    asio::dispatch(ex, [h, ep]() mutable { (*h)(ep); });
                });
            },
            asio::use_awaitable);
    }
    int busy() const { return busy_; }
    int queued() const { return queued_; }
    int threads() const { return threads_; }
    void stop() { pool_.stop(); }
    // Runs fn on every thread once, all at the same time; returns after.
    void onEveryThread(const std::function<void()>& fn);

private:
    asio::thread_pool pool_;
    int threads_, maxWaiting_;
    std::atomic<int> busy_{0}, queued_{0};
};

// The database's connections, one per thread of the pool.
class DbPool {
public:
    // `setup` runs on each new connection (it prepares the statements).
    DbPool(std::string url, int size, int maxWaiting, std::function<void(pqxx::connection&)> setup)
        : url_(std::move(url)), setup_(std::move(setup)), workers_(size, maxWaiting) {}
    // Runs fn with a connection. A connection that died while it sat idle
    // (the database restarted) is replaced and fn tried once more on the
    // fresh one; pqxx::broken_connection when the database cannot be reached.
    asio::awaitable<void> run(const std::function<void(pqxx::connection&)>& fn);
    // Opens every thread's connection now rather than on its first request
    // (a request would wait for the connecting); returns when all tried.
    void openAll();
    int inUse() const { return workers_.busy(); }
    int waiting() const { return workers_.queued() - workers_.busy(); }
    int size() const { return workers_.threads(); }

private:
    std::unique_ptr<pqxx::connection> open() const;
    std::string url_;
    std::function<void(pqxx::connection&)> setup_;
    Workers workers_;
};

} // namespace cloudd
