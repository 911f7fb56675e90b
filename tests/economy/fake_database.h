/*
 * Imitates a realtime database in memory, with the test deciding when anything happens. Clients
 * queue their reads and writes as jobs; runWorker carries them out on the shared FakeCloud, and a
 * write there queues child events for the clients subscribed to the parent path. Handlers run only
 * in deliverEvents, so a full round trip needs runWorker and then deliverEvents. By calling these
 * on different clients in different orders, a test can produce late or crossing updates.
 */
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/database.h"

// An in-memory realtime database shared by several clients ("devices").
// Requests wait in each client's worker queue and child events in its event
// queue until the test runs them, so the order of arrival is the test's.
class FakeCloud {
public:
    std::map<std::string, std::string> leaves; // full path -> text
    int64_t clockMs = 1'767'000'000'000;
    // Keeps the client beside the handler, so that an event lands in the queue of the client that
    // subscribed.
    struct Sub { class FakeDatabase* db; std::string path; std::function<void(const plat::ChildEvent&)> fn; int id; };
    std::vector<Sub> subs;
    int nextSub = 1;

    // Builds the tree below a path from the flat leaves, calling itself for each child. With a
    // leaf at "u/1/gems", the snapshot of "u" has a child "1", which has a child "gems" holding
    // the text. A path without leaves gives no value and no children.
    plat::DataSnapshot snapshot(const std::string& path) const {
        std::string key = path.substr(path.rfind('/') + 1);
        auto it = leaves.find(path);
        std::optional<std::string> value;
        if (it != leaves.end()) value = it->second;
        std::vector<plat::DataSnapshot> children;
        // The closing slash keeps "a/bc" from being taken for a child of "a/b".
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
    void write(const std::string& path, const std::string& text);
};

class FakeDatabase : public plat::Database {
public:
    explicit FakeDatabase(FakeCloud& c) : cloud(c) {}
    FakeCloud& cloud;
    bool online = true;
    std::deque<std::function<void()>> worker, eventsQueue;
    int reads = 0;

    plat::Task<plat::DataSnapshot> getValue(const std::string& path) override {
        plat::TaskSource<plat::DataSnapshot> src;
        // Counts requests when they are made, including those that later fail offline.
        ++reads;
        // The online flag and the data are looked at when the job runs, so a read sees writes
        // queued before it on this client.
        worker.push_back([this, src, path]() mutable {
            if (!online) src.setError({plat::DatabaseErrorUnavailable, "offline"});
            else src.setResult(cloud.snapshot(path));
        });
        return src.task();
    }
    plat::Task<void> setValue(const std::string& path, const std::string& text) override { return writeLater(path, [text] { return text; }); }
    plat::Task<void> setServerTimestamp(const std::string& path) override {
        // The time is taken when the write is carried out, one above the last stamp of any client.
        // An offline write leaves the clock alone.
        return writeLater(path, [this] { return std::to_string(++cloud.clockMs); });
    }
    int subscribeChildren(const std::string& path, std::function<void(const plat::ChildEvent&)> handler) override {
        // Numbers come from the cloud, so they are unique across all clients.
        int id = cloud.nextSub++;
        cloud.subs.push_back({this, path, handler, id});
        // Existing children arrive as added, as a hosted client does.
        plat::DataSnapshot now = cloud.snapshot(path);
        for (const auto& c : now.children())
            eventsQueue.push_back([handler, c] { handler(event(plat::ChildEventType::Added, c)); });
        return id;
    }
    void unsubscribe(int id) override {
        // Ends future events only: those already queued hold their own handler and still run.
        std::erase_if(cloud.subs, [id](const FakeCloud::Sub& s) { return s.id == id; });
    }
    static plat::ChildEvent event(plat::ChildEventType type, const plat::DataSnapshot& snap) {
        plat::ChildEvent e;
        e.type = type;
        e.snapshot = snap;
        return e;
    }
    // Runs the waiting requests; deliverEvents runs the events they caused.
    void runWorker() {
        while (!worker.empty()) {
            // Taken out of the queue before it runs, so a job may queue more; the loop goes on
            // until none are left.
            auto job = std::move(worker.front());
            worker.pop_front();
            job();
        }
    }
    void deliverEvents() {
        while (!eventsQueue.empty()) {
            auto ev = std::move(eventsQueue.front());
            eventsQueue.pop_front();
            // A handler that writes only queues a job, which waits for the next runWorker.
            ev();
        }
    }

private:
    // Takes a function instead of a text, so that the value is worked out when the job runs and
    // only if the client is online.
    plat::Task<void> writeLater(const std::string& path, std::function<std::string()> value) {
        plat::TaskSource<void> src;
        worker.push_back([this, src, path, value]() mutable {
            if (!online) {
                src.setError({plat::DatabaseErrorUnavailable, "offline"});
                return;
            }
            cloud.write(path, value());
            src.setResult();
        });
        return src.task();
    }
};

// Defined after FakeDatabase because it needs that class's event queue. A write to "a/b/c" tells
// subscribers of exactly "a/b", the writing client included, and not those of "a".
inline void FakeCloud::write(const std::string& path, const std::string& text) {
    // Must be asked before the assignment, after which the leaf exists in any case and a new one
    // would be reported as changed.
    bool existed = leaves.count(path) != 0;
    leaves[path] = text;
    std::string parent = path.substr(0, path.rfind('/'));
    plat::DataSnapshot child = snapshot(path);
    for (auto& s : subs) {
        if (s.path != parent) continue;
        auto fn = s.fn;
        s.db->eventsQueue.push_back([fn, child, existed] {
            fn(FakeDatabase::event(existed ? plat::ChildEventType::Changed : plat::ChildEventType::Added, child));
        });
    }
}
