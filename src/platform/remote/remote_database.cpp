#include "platform/remote/remote_database.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/database_rules.h"
#include "platform/log.h"
#include "platform/request_worker.h"
#include "platform/service_events.h"
#include "platform/remote/remote_http.h"

namespace plat::remote {

namespace {

TaskError failure(const HttpLink::Reply& r) {
    if (!r.reached || r.status >= 500) return {DatabaseErrorUnavailable, r.reached ? r.message() : "the cloud server cannot be reached"};
    // A token the server does not take reads like any other refusal.
    if (r.status == 401) return {DatabaseErrorPermissionDenied, "permission denied"};
    return {r.code(DatabaseErrorUnavailable), r.message()};
}

// The node at path from a reply's rows.
bool snapshotOf(const std::string& path, const HttpLink::Reply& r, DataSnapshot& out, TaskError& err) {
    if (!r.reached || r.status != 200) {
        err = failure(r);
        return false;
    }
    std::vector<NodeRow> rows;
    auto it = r.body.find("rows");
    if (it != r.body.end() && it->is_array())
        for (const auto& row : *it)
            if (row.is_array() && row.size() == 2 && row[0].is_string() && row[1].is_string())
                rows.push_back({row[0].get<std::string>(), row[1].get<std::string>()});
    auto snap = snapshotFromRows(path, rows);
    if (!snap) {
        err = {DatabaseErrorUnavailable, "the cloud server sent a malformed record"};
        return false;
    }
    out = std::move(*snap);
    return true;
}

} // namespace

struct RemoteDatabase::Impl {
    Impl(const std::string& u, Timers& w, const Auth* a, Options o)
        : auth(a), opt(std::move(o)), requests(w), link(u, opt.readTimeoutMs), watchLink(u, opt.waitMs + opt.readTimeoutMs) {}

    const Auth* auth;
    Options opt;

    RequestWorker requests;
    HttpLink link;     // the worker's
    HttpLink watchLink; // the watching thread's
    std::thread watcher;
    std::atomic<bool> stop{false};
    // Set before the watcher's request is broken on purpose: it starts again
    // at once, as whoever is signed in now.
    std::atomic<bool> restart{false};
    // Set when the server went away or came back: a connection the worker
    // kept from before may have died without a word.
    std::atomic<bool> relink{false};
    std::mutex watchMu;
    std::string watchToken; // the identity the watcher works as
    std::chrono::steady_clock::time_point lastInterrupt;
    std::condition_variable stopCv;

    // Subscriptions as the service last read them; taken by the worker (a
    // first read) and the watcher, so that no change falls between the two.
    std::mutex liveMu;
    struct Live {
        std::string path;
        ChildDiff seen;
        bool failing = false;
    };
    std::map<int, Live> live;

    std::mutex mu;
    std::string deviceId;
    std::map<int, std::string> subs; // registered subscriptions and their paths
    ChildEventQueue events;

    std::string token() const { return auth ? auth->currentToken() : std::string(); }
    std::string device() {
        std::lock_guard<std::mutex> l(mu);
        if (deviceId.empty() && opt.deviceId) return opt.deviceId();
        return deviceId;
    }
    void queueEvent(int sub, ChildEvent e) {
        std::lock_guard<std::mutex> l(mu);
        if (subs.count(sub)) events.post(sub, std::move(e));
    }
    void queueError(int sub, const TaskError& err) {
        ChildEvent e;
        e.error = static_cast<DatabaseErrorCode>(err.code);
        e.errorMessage = err.message;
        queueEvent(sub, std::move(e));
        // An event that ends a subscription is queued before it ends.
    }
    bool registered(int sub) {
        std::lock_guard<std::mutex> l(mu);
        return subs.count(sub) > 0;
    }
    // Under liveMu.
    void end(int sub) {
        live.erase(sub);
        std::lock_guard<std::mutex> l(mu);
        subs.erase(sub);
    }

    enum class Outcome { Ok, Refused, Unavailable };
    // Reads the node again and queues the differences; under liveMu.
    Outcome refresh(HttpLink& via, int id, Live& s, TaskError& err) {
        DataSnapshot node;
        if (!snapshotOf(s.path, via.post("/v1/db/get", {{"path", s.path}}, token(), device()), node, err))
            return err.code == DatabaseErrorUnavailable ? Outcome::Unavailable : Outcome::Refused;
        s.seen.update(node, [&](ChildEvent e) { queueEvent(id, std::move(e)); });
        return Outcome::Ok;
    }

    // Watcher: brings the subscriptions touched by `paths` (all when null)
    // up to date. False when a read found the server gone.
    bool refreshLive(const std::vector<std::string>* paths) {
        std::lock_guard<std::mutex> l(liveMu);
        std::vector<int> ids;
        for (auto& [id, s] : live) ids.push_back(id);
        bool reached = true;
        for (int id : ids) {
            if (stop) return reached;
            auto it = live.find(id);
            if (it == live.end()) continue;
            if (!registered(id)) {
                live.erase(it);
                continue;
            }
            Live& s = it->second;
            bool touched = !paths || s.failing;
            for (size_t i = 0; !touched && i < paths->size(); ++i) touched = affectsChildren((*paths)[i], s.path);
            if (!touched) continue;
            TaskError err;
            switch (refresh(watchLink, id, s, err)) {
            case Outcome::Ok: s.failing = false; break;
            case Outcome::Refused:
                queueError(id, err);
                end(id);
                break;
            case Outcome::Unavailable:
                if (!s.failing) queueError(id, err);
                s.failing = true;
                reached = false;
                break;
            }
        }
        return reached;
    }

    void markFailing(const TaskError& err) {
        std::lock_guard<std::mutex> l(liveMu);
        for (auto& [id, s] : live) {
            if (s.failing) continue;
            s.failing = true;
            queueError(id, err);
        }
    }

    void pause(int ms) {
        std::mutex m;
        std::unique_lock<std::mutex> l(m);
        stopCv.wait_for(l, std::chrono::milliseconds(ms), [&] { return stop.load(); });
    }

    void watch() {
        std::string cursor, lastToken = token();
        bool away = false;
        while (!stop) {
            std::string t;
            {
                std::lock_guard<std::mutex> l(watchMu);
                t = token();
                watchToken = t;
                // Starting over as whoever is signed in now is all a break on
                // purpose asked for: a failure from here on is a real one.
                restart = false;
            }
            auto lost = [&] {
                if (!away) {
                    Log::write("Cloud database: the server cannot be reached; retrying");
                    relink = true;
                }
                away = true;
                markFailing({DatabaseErrorUnavailable, "the cloud server cannot be reached"});
                cursor.clear(); // everything is read again on return
                pause(opt.retryMs);
            };
            if (t != lastToken) {
                // A sign-in or sign-out changes what each subscription may read;
                // a read that finds the server gone is an outage like a failed watch.
                lastToken = t;
                if (!refreshLive(nullptr)) {
                    lost();
                    continue;
                }
            }
            // Nobody to watch as (signed out, no device yet): the server
            // refuses such a watch, so there is nothing to ask.
            if (t.empty() && device().empty()) {
                pause(opt.retryMs);
                continue;
            }
            // While the server is away, short checks: the return shows at once
            // even where connections went dark rather than closed.
            watchLink.setReadTimeout(away ? opt.probeTimeoutMs : opt.waitMs + opt.readTimeoutMs);
            auto r = watchLink.post("/v1/db/watch", {{"cursor", cursor}, {"wait_ms", away ? 0 : opt.waitMs}}, t, device());
            if (stop) break;
            if (restart.exchange(false) && !r.reached) continue;
            if (!r.reached || r.status >= 500 || (r.status == 200 && !followUp(r, away))) {
                lost();
                continue;
            }
            if (r.status != 200) {
                // A session that ended: the reads say what may still be seen.
                refreshLive(nullptr);
                cursor.clear();
                pause(opt.retryMs);
                continue;
            }
            auto c = r.body.find("cursor");
            cursor = c != r.body.end() && c->is_string() ? c->get<std::string>() : std::string();
        }
    }

    // After a change request answered: the server is there, and the
    // subscriptions it names are read again. False when those reads found it
    // gone after all: the watcher then checks for its return in short steps
    // instead of waiting in a connection that may have gone dark.
    bool followUp(const HttpLink::Reply& r, bool& away) {
        if (away) {
            Log::write("Cloud database: the server is back");
            relink = true;
            watchLink.setReadTimeout(opt.waitMs + opt.readTimeoutMs);
        }
        away = false;
        auto rs = r.body.find("resync");
        if (rs != r.body.end() && rs->is_boolean() && rs->get<bool>()) return refreshLive(nullptr);
        std::vector<std::string> paths;
        if (auto p = r.body.find("paths"); p != r.body.end() && p->is_array())
            for (const auto& v : *p)
                if (v.is_string()) paths.push_back(v.get<std::string>());
        return paths.empty() || refreshLive(&paths);
    }

    // The worker, before each request.
    void beforeRequest() {
        if (relink.exchange(false)) link.reconnect();
        follow(token());
    }

    // A waiting change request made as someone else hears nothing of the
    // current user's nodes: break it (again, until the watcher has started
    // over as whoever is signed in now).
    void follow(const std::string& t) {
        std::lock_guard<std::mutex> l(watchMu);
        if (t == watchToken) return;
        auto now = std::chrono::steady_clock::now();
        if (now - lastInterrupt < std::chrono::milliseconds(20)) return;
        lastInterrupt = now;
        restart = true;
        watchLink.interrupt();
    }

    Task<void> write(const std::shared_ptr<Impl>& self, const std::string& path, std::optional<std::string> text) {
        std::string t = token(), d = device();
        return requests.request<void>(self, [path, text, t, d](Impl& impl, TaskError& err) {
            impl.beforeRequest();
            if (text && !validValue(*text)) err = {DatabaseErrorInvalidValue, "invalid value"};
            else if (!validPath(path)) err = {DatabaseErrorInvalidPath, "invalid path"};
            else {
                auto r = text ? impl.link.post("/v1/db/set", {{"path", path}, {"value", *text}}, t, d)
                              : impl.link.post("/v1/db/timestamp", {{"path", path}}, t, d);
                if (!r.reached || r.status != 200) {
                    err = failure(r);
                    // Connected but no reply: the server may have written.
                    if (!r.reached && r.sent) {
                        err.code = DatabaseErrorWriteFailed;
                        err.message = "the write's outcome is unknown: the cloud server did not answer";
                    }
                }
            }
            return err.code == DatabaseErrorNone;
        });
    }
};

RemoteDatabase::RemoteDatabase(Engine& mainLoop, std::string url, Timers& worker, const Auth* auth)
    : RemoteDatabase(mainLoop, std::move(url), worker, auth, Options{}) {}

RemoteDatabase::RemoteDatabase(Engine& mainLoop, std::string url, Timers& worker, const Auth* auth, Options options)
    : impl_(std::make_shared<Impl>(url, worker, auth, std::move(options))), mainLoop_(mainLoop) {
    updateId_ = mainLoop_.addUpdate([this] { pump(); });
    impl_->watcher = std::thread([impl = impl_.get()] { impl->watch(); });
}

RemoteDatabase::~RemoteDatabase() {
    mainLoop_.removeCallback(updateId_);
    impl_->requests.close();
    impl_->events.clear();
    impl_->stop = true;
    impl_->stopCv.notify_all();
    impl_->watchLink.breakAfter(0, [&] { impl_->watcher.join(); });
    // A request under way may finish; one lost in a dead connection does not
    // hold the game's closing for its whole timeout.
    impl_->link.breakAfter(kClosingGraceMs, [&] { impl_->requests.join(); });
}

Task<DataSnapshot> RemoteDatabase::getValue(const std::string& path) {
    std::string t = impl_->token(), d = impl_->device();
    return impl_->requests.request<DataSnapshot>(impl_, [path, t, d](Impl& impl, DataSnapshot& snap, TaskError& err) {
        impl.beforeRequest();
        if (!validPath(path)) {
            err = {DatabaseErrorInvalidPath, "invalid path"};
            return false;
        }
        return snapshotOf(path, impl.link.post("/v1/db/get", {{"path", path}}, t, d), snap, err);
    });
}

Task<void> RemoteDatabase::setValue(const std::string& path, const std::string& text) { return impl_->write(impl_, path, text); }

Task<void> RemoteDatabase::setServerTimestamp(const std::string& path) { return impl_->write(impl_, path, std::nullopt); }

int RemoteDatabase::subscribeChildren(const std::string& path, std::function<void(const ChildEvent&)> handler) {
    int id = impl_->events.add(std::move(handler));
    {
        std::lock_guard<std::mutex> l(impl_->mu);
        impl_->subs[id] = path;
    }
    // The first look: the children that exist, as added.
    impl_->requests.submit(
        impl_,
        [id, path](Impl& impl) -> RequestWorker::Completion {
            std::lock_guard<std::mutex> l(impl.liveMu);
            if (!impl.registered(id)) return nullptr;
            Impl::Live s;
            s.path = path;
            TaskError err;
            impl.beforeRequest();
            if (!validPath(path)) {
                impl.queueError(id, {DatabaseErrorInvalidPath, "invalid path"});
                impl.end(id);
            } else if (impl.refresh(impl.link, id, s, err) != Impl::Outcome::Ok) {
                impl.queueError(id, err);
                impl.end(id);
            } else {
                impl.live[id] = std::move(s);
            }
            return nullptr;
        },
        [] {});
    return id;
}

void RemoteDatabase::unsubscribe(int subscription) {
    impl_->events.remove(subscription);
    std::lock_guard<std::mutex> l(impl_->mu);
    impl_->subs.erase(subscription);
}

void RemoteDatabase::setDeviceId(const std::string& deviceId) {
    std::lock_guard<std::mutex> l(impl_->mu);
    impl_->deviceId = deviceId;
}

void RemoteDatabase::pump() {
    // A sign-in or sign-out shows here first.
    impl_->follow(impl_->token());
    impl_->events.pump();
}

} // namespace plat::remote
