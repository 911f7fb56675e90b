#pragma once
// Paths written lately, as this server heard of them, and the watches
// parked until one of theirs comes. A watcher's cursor names this server's
// epoch and a position in it.
#include <utility> // before Asio 1.74's coroutine header, which needs it
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace cloudd {

namespace asio = boost::asio;

class ChangeRing {
public:
    ChangeRing();
    // A path written ("<root>/<id>/..."): wakes the watches of <id>.
    void add(const std::vector<std::string>& paths);
    // Changes may have been missed (the listening connection dropped):
    // every watcher reads again.
    void newEpoch();
    void shutdown();

    struct Result {
        std::string cursor;
        bool resync = false;
        std::vector<std::string> paths;
    };
    // Waits (parked, no thread held) up to waitMs for a change after cursor
    // to a path of one of `ids` that `visible` lets through. `abandon` is
    // given a callback that ends the wait at once (the client went away).
    asio::awaitable<Result> wait(const std::string& cursor, int waitMs, const std::vector<std::string>& ids,
                                 const std::function<bool(const std::string&)>& visible,
                                 const std::function<void(std::function<void()>)>& abandon);
    int watches() const;

private:
    struct Waiter {
        explicit Waiter(const asio::any_io_executor& ex) : timer(ex) {}
        asio::steady_timer timer;
        // On the timer's executor.
        bool woken = false, gone = false;
    };
    // Under mu_: what the cursor has not seen yet; false when it must resync.
    bool collect(uint64_t& after, const std::function<bool(const std::string&)>& visible, Result& r) const;
    void wake(const std::shared_ptr<Waiter>& w);

    mutable std::mutex mu_;
    std::deque<std::pair<uint64_t, std::string>> ring_;
    uint64_t seq_ = 0;
    std::string epoch_;
    bool stopping_ = false;
    std::multimap<std::string, std::shared_ptr<Waiter>> waiting_;
    int watches_ = 0;
};

} // namespace cloudd
