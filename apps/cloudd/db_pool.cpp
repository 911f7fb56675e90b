#include "db_pool.h"

#include <latch>

namespace cloudd {

void Workers::onEveryThread(const std::function<void()>& fn) {
    // Each job waits until all have started, so no thread takes two.
    std::latch started(threads_), finished(threads_);
    for (int i = 0; i < threads_; ++i)
        asio::post(pool_, [&] {
            started.arrive_and_wait();
            fn();
            finished.count_down();
        });
    finished.wait();
}

namespace {
// Each thread of the pool keeps its own connection.
thread_local std::unique_ptr<pqxx::connection> tConn;
} // namespace

void DbPool::openAll() {
    workers_.onEveryThread([this] {
        try {
            if (!tConn) tConn = open();
        } catch (const std::exception&) {
            // Opened on first use once the database answers.
        }
    });
}

std::unique_ptr<pqxx::connection> DbPool::open() const {
    auto c = std::make_unique<pqxx::connection>(url_);
    if (setup_) setup_(*c);
    return c;
}

asio::awaitable<void> DbPool::run(const std::function<void(pqxx::connection&)>& fn) {
    std::function<void()> job = [this, &fn] {
        auto& conn = tConn;
        bool reused = conn && conn->is_open();
        if (!reused) {
            conn.reset();
            conn = open();
        }
        try {
            fn(*conn);
            return;
        } catch (const pqxx::broken_connection&) {
            conn.reset();
            if (!reused) throw;
        }
        // It died while idle, so the first statement failed to go out (a
        // write that went out after all is written again: the same value).
        conn = open();
        try {
            fn(*conn);
        } catch (const pqxx::broken_connection&) {
            conn.reset();
            throw;
        }
    };
    co_await workers_.run(job);
}

} // namespace cloudd
