/*
 * Keeps values as text in a map and answers reads and writes with finished tasks, so a test has
 * nothing to wait for. Writes, subscriptions and failEvent() put child events in one queue, tagged
 * with the subscription's id, and the handlers run when the test calls deliver(). The clock stands
 * still until a test assigns serverMs, and a timestamp write stores whatever it holds at that
 * moment.
 */
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/database.h"

// An in-memory realtime database with a clock of its own. Writes complete at
// once; child events wait in a queue until deliver(), as the hosted one
// hands them to the main thread later. Several clients (managers) can share
// one instance like two devices on one cloud.
class FakeDatabase : public plat::Database {
public:
    int64_t serverMs = 0; // the service's clock
    // While set, both kinds of write return an error before they touch the values, the count or
    // the queue.
    bool failWrites = false;
    // Tests can read or plant entries here directly; that bypasses write(), so no event is queued.
    std::map<std::string, std::string> values;
    int timestampWrites = 0;

    // A path without a value is not an error: the task succeeds with a snapshot that holds
    // nullopt.
    plat::Task<plat::DataSnapshot> getValue(const std::string& path) override {
        auto it = values.find(path);
        if (it == values.end()) return plat::Task<plat::DataSnapshot>::fromResult(plat::DataSnapshot(lastSegment(path), std::nullopt));
        return plat::Task<plat::DataSnapshot>::fromResult(plat::DataSnapshot(lastSegment(path), it->second));
    }
    plat::Task<void> setValue(const std::string& path, const std::string& text) override {
        if (failWrites) return plat::Task<void>::fromError({plat::DatabaseErrorUnavailable, "unavailable"});
        write(path, text);
        return plat::Task<void>::fromResult();
    }
    plat::Task<void> setServerTimestamp(const std::string& path) override {
        if (failWrites) return plat::Task<void>::fromError({plat::DatabaseErrorUnavailable, "unavailable"});
        ++timestampWrites;
        write(path, std::to_string(serverMs));
        return plat::Task<void>::fromResult();
    }
    int subscribeChildren(const std::string& path, std::function<void(const plat::ChildEvent&)> handler) override {
        // Ids only grow, so an event left over from an ended subscription cannot reach a later
        // one.
        int id = nextId_++;
        subs_.push_back({id, path, std::move(handler)});
        // Existing children arrive as added, as the hosted service does.
        for (auto& [p, v] : values)
            if (parentOf(p) == path) pending_.push_back({id, event(plat::ChildEventType::Added, plat::DataSnapshot(lastSegment(p), v))});
        return id;
    }
    void unsubscribe(int subscription) override {
        std::erase_if(subs_, [&](const Sub& s) { return s.id == subscription; });
    }

    // Hands the queued events to their subscribers, in order.
    void deliver() {
        while (!pending_.empty()) {
            // The event is copied out and popped before its handler runs, so events queued by a
            // handler's own write go to the end and are served by this same loop.
            auto [id, ev] = pending_.front();
            pending_.pop_front();
            for (auto& s : subs_)
                if (s.id == id) s.handler(ev);
        }
    }
    // An event carrying an error for every subscriber of path.
    void failEvent(const std::string& path) {
        for (auto& s : subs_)
            if (s.path == path) {
                plat::ChildEvent ev;
                ev.error = plat::DatabaseErrorPermissionDenied;
                ev.errorMessage = "denied";
                pending_.push_back({s.id, ev});
            }
    }
    static plat::ChildEvent event(plat::ChildEventType type, plat::DataSnapshot snap) {
        plat::ChildEvent ev;
        ev.type = type;
        ev.snapshot = std::move(snap);
        return ev;
    }
    size_t subscribers() const { return subs_.size(); }

    static int64_t msOf(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0);

private:
    struct Sub {
        int id;
        std::string path;
        std::function<void(const plat::ChildEvent&)> handler;
    };
    static std::string lastSegment(const std::string& p) {
        auto i = p.rfind('/');
        return i == std::string::npos ? p : p.substr(i + 1);
    }
    static std::string parentOf(const std::string& p) {
        auto i = p.rfind('/');
        return i == std::string::npos ? "" : p.substr(0, i);
    }
    void write(const std::string& path, const std::string& text) {
        // Read before the assignment, which creates the entry and would make a first write look
        // like a change.
        bool existed = values.count(path) != 0;
        values[path] = text;
        // Direct children only: writing a/b/c queues an event for subscribers of a/b, not for
        // those of a.
        for (auto& s : subs_)
            if (parentOf(path) == s.path)
                pending_.push_back({s.id, event(existed ? plat::ChildEventType::Changed : plat::ChildEventType::Added,
                                                plat::DataSnapshot(lastSegment(path), text))});
    }
    std::vector<Sub> subs_;
    std::deque<std::pair<int, plat::ChildEvent>> pending_;
    int nextId_ = 1;
};

#include "platform/datetime.h"
inline int64_t FakeDatabase::msOf(int y, int m, int d, int hh, int mm, int ss) {
    plat::CivilTime c{y, m, d, hh, mm, ss, 0};
    // Taking off the Unix epoch and dividing by 10,000 ticks per millisecond gives Unix time: one
    // second past midnight on 1 January 1970 becomes 1000.
    return (plat::ticksFromCivil(c) - plat::ticksFromUnixSeconds(0)) / 10'000;
}
