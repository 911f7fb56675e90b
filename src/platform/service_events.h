#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/database.h"

namespace plat {

// Whether a write at `written` can change the children of `watched`.
inline bool affectsChildren(const std::string& written, const std::string& watched) {
    auto under = [](const std::string& a, const std::string& b) {
        return a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/';
    };
    return written == watched || under(written, watched) || under(watched, written);
}

// The children of a subscribed node as last read. Each new reading yields
// the child events that tell what changed since.
class ChildDiff {
public:
    // Takes `node` as the new reading; `emit` hears of each child added,
    // changed or removed.
    void update(const DataSnapshot& node, const std::function<void(ChildEvent)>& emit) {
        std::map<std::string, std::string> prints;
        std::map<std::string, DataSnapshot> children;
        for (const auto& c : node.children()) {
            std::string fp;
            fingerprint(c, fp);
            prints[c.key()] = std::move(fp);
            children[c.key()] = c;
        }
        for (const auto& [key, fp] : prints) {
            auto old = prints_.find(key);
            if (old == prints_.end()) emit({ChildEventType::Added, children[key], DatabaseErrorNone, ""});
            else if (old->second != fp) emit({ChildEventType::Changed, children[key], DatabaseErrorNone, ""});
        }
        for (const auto& [key, fp] : prints_)
            if (!prints.count(key)) emit({ChildEventType::Removed, children_[key], DatabaseErrorNone, ""});
        prints_ = std::move(prints);
        children_ = std::move(children);
    }

private:
    // A child's whole content, as one comparable text.
    static void fingerprint(const DataSnapshot& s, std::string& out) {
        if (s.hasValue()) out += "v" + std::to_string(s.value().size()) + ":" + s.value();
        else out += "n";
        out += "{";
        for (const auto& c : s.children()) {
            out += std::to_string(c.key().size()) + ":" + c.key();
            fingerprint(c, out);
        }
        out += "}";
    }

    std::map<std::string, std::string> prints_; // child key to its content
    std::map<std::string, DataSnapshot> children_;
};

// A service's "state changed" notice: raised on any thread, its handlers
// run on the main thread by pump(), once however often it was raised since.
class ChangeNotice {
public:
    // Main thread.
    int subscribe(std::function<void()> handler) {
        int id = next_++;
        handlers_[id] = std::move(handler);
        return id;
    }
    void unsubscribe(int id) { handlers_.erase(id); }
    void pump() {
        if (!raised_.exchange(false)) return;
        // A handler may subscribe or unsubscribe.
        std::vector<std::function<void()>> run;
        for (auto& [id, h] : handlers_) run.push_back(h);
        for (auto& h : run) h();
    }
    // Any thread.
    void raise() { raised_ = true; }

private:
    std::atomic<bool> raised_{false};
    std::map<int, std::function<void()>> handlers_;
    int next_ = 1;
};

// Child events on their way to their subscriptions' handlers: queued on
// any thread, handed over on the main thread by pump().
class ChildEventQueue {
public:
    // Main thread.
    int add(std::function<void(const ChildEvent&)> handler) {
        int id = next_++;
        handlers_[id] = std::move(handler);
        return id;
    }
    void remove(int id) { handlers_.erase(id); }
    void pump() {
        // Most frames nothing came: no lock taken then.
        if (!queued_.load(std::memory_order_acquire)) return;
        std::vector<std::pair<int, ChildEvent>> batch;
        {
            std::lock_guard<std::mutex> l(mu_);
            batch.swap(events_);
            queued_.store(false, std::memory_order_relaxed);
        }
        for (auto& [id, e] : batch) {
            auto it = handlers_.find(id);
            if (it == handlers_.end()) continue;
            auto handler = it->second; // the handler may unsubscribe itself
            handler(e);
        }
    }
    // Any thread.
    void post(int id, ChildEvent e) {
        std::lock_guard<std::mutex> l(mu_);
        events_.emplace_back(id, std::move(e));
        queued_.store(true, std::memory_order_release);
    }
    void clear() {
        std::lock_guard<std::mutex> l(mu_);
        events_.clear();
        queued_.store(false, std::memory_order_relaxed);
    }

private:
    std::mutex mu_;
    std::vector<std::pair<int, ChildEvent>> events_;
    std::atomic<bool> queued_{false}; // events_ is not empty (set under mu_)
    std::map<int, std::function<void(const ChildEvent&)>> handlers_; // main thread
    int next_ = 1;
};

} // namespace plat
