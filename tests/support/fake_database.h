#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/database.h"
#include "platform/datetime.h"

class FakeDatabase;

// An in-memory realtime database's store, shared by its clients ("devices"):
// leaf texts by full path, the service's clock and every client's
// subscriptions, so a write by one client raises events at all of them.
class FakeCloud {
public:
    std::map<std::string, std::string> leaves; // full path -> text
    int64_t serverMs = 1'767'000'000'000;      // the service's clock
    // How far the clock moves before each server time stamp: 0 keeps the
    // test's setting, 1 gives every stamp a later time, as a running clock does.
    int64_t msPerStamp = 0;

    plat::DataSnapshot snapshot(const std::string& path) const {
        std::string key = path.substr(path.rfind('/') + 1);
        auto it = leaves.find(path);
        std::optional<std::string> value;
        if (it != leaves.end()) value = it->second;
        std::vector<plat::DataSnapshot> children;
        std::string prefix = path + "/";
        std::vector<std::string> seen;
        for (auto& [p, v] : leaves) {
            if (p.compare(0, prefix.size(), prefix) != 0) continue;
            std::string child = p.substr(prefix.size());
            child = child.substr(0, child.find('/'));
            if (seen.empty() || seen.back() != child) {
                seen.push_back(child);
                children.push_back(snapshot(prefix + child));
            }
        }
        return plat::DataSnapshot(key, value, children);
    }
    inline void write(const std::string& path, const std::string& text);

private:
    friend class FakeDatabase;
    struct Sub {
        FakeDatabase* db;
        std::string path;
        std::function<void(const plat::ChildEvent&)> handler;
        int id;
    };
    std::vector<Sub> subs_;
    int nextSub_ = 1;
};

// One client of a FakeCloud. Child events always wait in the client's queue
// until deliver(), as the hosted client hands them to the main thread later.
// Requests (reads and writes) run in one of two modes:
// - Immediate: a request completes at once, inside the call; the test orders
//   only the events. The default constructor gives such a client over a
//   cloud of its own.
// - Queued: a request waits in the client's worker queue until runWorker(),
//   so several clients' order of arrival is the test's.
class FakeDatabase : public plat::Database {
public:
    enum class Mode { Immediate, Queued };

    FakeDatabase() : own_(std::make_unique<FakeCloud>()), cloud(*own_), mode_(Mode::Immediate) {}
    explicit FakeDatabase(FakeCloud& shared, Mode mode = Mode::Queued) : cloud(shared), mode_(mode) {}
    ~FakeDatabase() override {
        std::erase_if(cloud.subs_, [this](const FakeCloud::Sub& s) { return s.db == this; });
    }
    FakeDatabase(const FakeDatabase&) = delete;
    FakeDatabase& operator=(const FakeDatabase&) = delete;

private:
    std::unique_ptr<FakeCloud> own_; // before cloud: it may refer to it

public:
    FakeCloud& cloud;
    std::map<std::string, std::string>& values = cloud.leaves;
    int64_t& serverMs = cloud.serverMs;
    bool online = true;      // offline: every request fails as unavailable
    bool failWrites = false; // every write fails as unavailable
    int reads = 0;
    int timestampWrites = 0;

    plat::Task<plat::DataSnapshot> getValue(const std::string& path) override {
        plat::TaskSource<plat::DataSnapshot> src;
        ++reads;
        run([this, src, path]() mutable {
            if (!online) src.setError({plat::DatabaseErrorUnavailable, "offline"});
            else src.setResult(cloud.snapshot(path));
        });
        return src.task();
    }
    plat::Task<void> setValue(const std::string& path, const std::string& text) override {
        return writeWhenRun(path, [text] { return text; });
    }
    plat::Task<void> setServerTimestamp(const std::string& path) override {
        return writeWhenRun(path, [this] {
            ++timestampWrites;
            cloud.serverMs += cloud.msPerStamp;
            return std::to_string(cloud.serverMs);
        });
    }
    int subscribeChildren(const std::string& path, std::function<void(const plat::ChildEvent&)> handler) override {
        int id = cloud.nextSub_++;
        cloud.subs_.push_back({this, path, std::move(handler), id});
        // Existing children arrive as added, as the hosted service does.
        plat::DataSnapshot now = cloud.snapshot(path);
        for (const auto& c : now.children()) pending_.push_back({id, event(plat::ChildEventType::Added, c)});
        return id;
    }
    void unsubscribe(int subscription) override {
        std::erase_if(cloud.subs_, [subscription](const FakeCloud::Sub& s) { return s.id == subscription; });
    }

    // Runs the waiting requests (Queued mode), in order, and those they queue.
    void runWorker() {
        while (!worker_.empty()) {
            auto job = std::move(worker_.front());
            worker_.pop_front();
            job();
        }
    }
    // Hands the queued events to their subscribers, in order; an event of a
    // subscription ended meanwhile is dropped.
    void deliver() {
        while (!pending_.empty()) {
            auto [id, ev] = std::move(pending_.front());
            pending_.pop_front();
            std::function<void(const plat::ChildEvent&)> handler;
            for (auto& s : cloud.subs_)
                if (s.id == id) handler = s.handler;
            if (handler) handler(ev);
        }
    }
    // Whether requests or events are waiting.
    bool busy() const { return !worker_.empty() || !pending_.empty(); }
    // An event carrying an error for every subscriber of path at this client.
    void failEvent(const std::string& path) {
        for (auto& s : cloud.subs_)
            if (s.db == this && s.path == path) {
                plat::ChildEvent ev;
                ev.error = plat::DatabaseErrorPermissionDenied;
                ev.errorMessage = "denied";
                pending_.push_back({s.id, ev});
            }
    }
    size_t subscribers() const {
        size_t n = 0;
        for (auto& s : cloud.subs_) n += s.db == this;
        return n;
    }
    static plat::ChildEvent event(plat::ChildEventType type, plat::DataSnapshot snap) {
        plat::ChildEvent ev;
        ev.type = type;
        ev.snapshot = std::move(snap);
        return ev;
    }
    // Milliseconds since 1970 of a UTC moment, as the service's clock reads.
    static int64_t msOf(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
        plat::CivilTime c{y, m, d, hh, mm, ss, 0};
        return (plat::ticksFromCivil(c) - plat::ticksFromUnixSeconds(0)) / 10'000;
    }

private:
    friend class FakeCloud;
    void run(std::function<void()> job) {
        if (mode_ == Mode::Immediate) job();
        else worker_.push_back(std::move(job));
    }
    plat::Task<void> writeWhenRun(const std::string& path, std::function<std::string()> value) {
        plat::TaskSource<void> src;
        run([this, src, path, value]() mutable {
            if (!online || failWrites) {
                src.setError({plat::DatabaseErrorUnavailable, online ? "unavailable" : "offline"});
                return;
            }
            cloud.write(path, value());
            src.setResult();
        });
        return src.task();
    }

    Mode mode_;
    std::deque<std::function<void()>> worker_;
    std::deque<std::pair<int, plat::ChildEvent>> pending_;
};

inline void FakeCloud::write(const std::string& path, const std::string& text) {
    bool existed = leaves.count(path) != 0;
    leaves[path] = text;
    std::string parent = path.substr(0, path.rfind('/'));
    plat::DataSnapshot child = snapshot(path);
    for (auto& s : subs_)
        if (s.path == parent)
            s.db->pending_.push_back(
                {s.id, FakeDatabase::event(existed ? plat::ChildEventType::Changed : plat::ChildEventType::Added, child)});
}
