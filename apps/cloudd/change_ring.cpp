/*
 * Keeps a bounded in-memory log of changed paths and lets coroutines wait for news of the ids they
 * follow. add() numbers each path, stores it and wakes the waiters registered under the path's
 * second segment; wait() then reads on from its cursor through collect() and parks again if
 * nothing visible came. mu_ guards the log, the epoch and the waiter map, while wake() reaches a
 * timer only by posting to its executor. An unknown epoch or a position the log no longer covers
 * turns the answer into a resync.
 */
#include "change_ring.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <algorithm>
#include <chrono>

#include "platform/local/cloud_store.h"
#include "platform/local/local_identity.h"

namespace cloudd {

namespace {
constexpr size_t kRingKeep = 20000;
}

ChangeRing::ChangeRing() { newEpoch(); }

void ChangeRing::wake(const std::shared_ptr<Waiter>& w) {
    // The timer belongs to its connection's strand.
    asio::post(w->timer.get_executor(), [w] {
        w->woken = true;
        w->timer.cancel();
    });
}

void ChangeRing::add(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> l(mu_);
    for (const auto& path : paths) {
        ring_.emplace_back(++seq_, path);
        auto seg = plat::local::splitPath(path);
        if (seg.size() < 2) continue;
        auto [a, b] = waiting_.equal_range(seg[1]);
        for (auto it = a; it != b; ++it) wake(it->second);
    }
    while (ring_.size() > kRingKeep) ring_.pop_front();
}

void ChangeRing::newEpoch() {
    std::lock_guard<std::mutex> l(mu_);
    epoch_ = plat::local::randomHex(8);
    ring_.clear();
    for (auto& [k, w] : waiting_) wake(w);
}

void ChangeRing::shutdown() {
    std::lock_guard<std::mutex> l(mu_);
    stopping_ = true;
    for (auto& [k, w] : waiting_) wake(w);
}

int ChangeRing::watches() const {
    std::lock_guard<std::mutex> l(mu_);
    return watches_;
}

bool ChangeRing::collect(uint64_t& after, const std::function<bool(const std::string&)>& visible, Result& r) const {
    // Positions have no gaps, so the next one needed is after + 1. With 5 to 9 in the ring, after
    // = 4 can go on, but after = 3 has lost 4 and must resync.
    if (after > seq_ || (!ring_.empty() && after + 1 < ring_.front().first) || (ring_.empty() && after < seq_)) return false;
    for (auto it = ring_.rbegin(); it != ring_.rend() && it->first > after; ++it)
        if (visible(it->second)) r.paths.push_back(it->second);
    after = seq_;
    return true;
}

asio::awaitable<ChangeRing::Result> ChangeRing::wait(const std::string& cursor, int waitMs, const std::vector<std::string>& ids,
                                                     const std::function<bool(const std::string&)>& visible,
                                                     const std::function<void(std::function<void()>)>& abandon) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto w = std::make_shared<Waiter>(co_await asio::this_coro::executor);
    if (abandon) abandon([w] {
        w->gone = true;
        w->timer.cancel();
    });
    Result r;
    uint64_t after = 0;
    std::string epoch;
    {
        std::lock_guard<std::mutex> l(mu_);
        epoch = epoch_;
        std::string ep = epoch_ + ":";
        if (cursor.rfind(ep, 0) != 0) r.resync = true;
        else {
            try {
                after = std::stoull(cursor.substr(ep.size()));
            } catch (...) {
                r.resync = true;
            }
        }
        ++watches_;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> l(mu_);
            if (epoch != epoch_) r.resync = true;
            if (!r.resync && !collect(after, visible, r)) r.resync = true;
            if (r.resync || stopping_ || w->gone || !r.paths.empty() || std::chrono::steady_clock::now() >= deadline) {
                // After a resync the watcher reads everything again, so its cursor jumps to the
                // newest position.
                r.cursor = epoch_ + ":" + std::to_string(r.resync ? seq_ : after);
                --watches_;
                break;
            }
            w->woken = false;
            for (const auto& id : ids) waiting_.emplace(id, w);
        }
        // A wake() between the unlock above and the wait below is not lost: its cancel is posted
        // to this executor and runs once the coroutine is suspended.
        w->timer.expires_at(deadline);
        boost::system::error_code ec;
        co_await w->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        std::lock_guard<std::mutex> l(mu_);
        for (const auto& id : ids) {
            auto [a, b] = waiting_.equal_range(id);
            for (auto it = a; it != b;) it = it->second == w ? waiting_.erase(it) : std::next(it);
        }
    }
    // collect() walks from the newest entry so that it can stop at the cursor; this restores the
    // order of writing.
    std::reverse(r.paths.begin(), r.paths.end());
    co_return r;
}

} // namespace cloudd
