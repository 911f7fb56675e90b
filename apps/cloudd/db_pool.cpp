#include "db_pool.h"

namespace cloudd {

std::unique_ptr<pqxx::connection> DbPool::open() const {
    auto c = std::make_unique<pqxx::connection>(url_);
    if (setup_) setup_(*c);
    return c;
}

asio::awaitable<void> DbPool::run(const std::function<void(pqxx::connection&)>& fn) {
    std::function<void()> job = [this, &fn] {
        // Each thread of the pool keeps its own connection.
        thread_local std::unique_ptr<pqxx::connection> conn;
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
