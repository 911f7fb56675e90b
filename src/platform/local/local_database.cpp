/*
 * Serves reads, writes and child subscriptions on a path tree kept in a shared SQLite store, with
 * the data access done in jobs on one worker. A request captures who is asking on the calling
 * thread. The job then checks the path, opens the store, turns the token into a user id and
 * compares that with the path before it touches data. Subscriptions are registered under a mutex
 * and served by a repeating poll, which follows the store's change log and diffs the nodes it
 * touched. The resulting events wait in a queue until the main loop pumps them to the handlers.
 */
#include "platform/local/local_database.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/local/cloud_store.h"
#include "platform/log.h"
#include "platform/request_worker.h"
#include "platform/service_events.h"

namespace plat::local {

namespace {

constexpr const char* kDeviceRoot = "daily_challenge_timestamp";
// Upper bound on log entries taken in one poll. A full batch is treated like a gap, because more
// entries may follow it: every started subscription is then looked at again, whatever paths the
// batch names.
constexpr int kChangeBatch = 1000;

// Who a request acts as, as its process knows it.
struct Claim {
    std::string token;
    std::string deviceId;
};

// Who it acts as after the service checked the claim.
struct Caller {
    std::string uid;
    std::string deviceId;
};

// Ownership is decided by the second path segment alone. For uid "u1", "scores/u1/best" passes and
// "scores/u2/best" does not; "scores" has one segment and is refused to everybody. A caller
// without a user id can still reach "daily_challenge_timestamp/dev7" if its device id is "dev7".
// The emptiness checks keep a missing id from matching an empty segment.
bool allowed(const std::string& path, const Caller& c) {
    auto seg = splitPath(path);
    if (seg.size() < 2) return false;
    if (!c.uid.empty() && seg[1] == c.uid) return true;
    return !c.deviceId.empty() && seg[0] == kDeviceRoot && seg[1] == c.deviceId;
}

TaskError error(DatabaseErrorCode code, std::string message) { return {code, std::move(message)}; }

} // namespace

struct LocalDatabase::Impl {
    Impl(std::string d, Timers& w, const Auth* a, Options o)
        : dir(std::move(d)), auth(a), opt(std::move(o)), requests(w), store(dir, opt.busyTimeoutMs) {
        if (!opt.nowMs) opt.nowMs = systemNowMs;
    }

    // Declaration order matters here: members are initialized in this order, and `store` is built
    // from `dir` and `opt.busyTimeoutMs`, so both must stay above it.
    std::string dir;
    const Auth* auth;
    Options opt;
    RequestWorker requests;

    // Worker side: one connection, used by one job at a time.
    CloudStore store;
    bool lastSeqKnown = false;
    // Sequence number of the last log entry dealt with; the next poll asks for entries after it.
    int64_t lastSeq = 0;
    // Remembers that the last open failed, so that an outage is logged once when it starts and
    // once when it ends, not on each poll.
    bool openFailing = false;
    std::string lastToken; // the identity the subscriptions were last checked with
    // A subscription that has had its first look. `seen` is what later reads are diffed against,
    // and `failing` means its error was already reported, so the handler is not told again until a
    // read has succeeded.
    struct Live {
        std::string path;
        ChildDiff seen;
        bool failing = false;
    };
    // Touched only by jobs on the worker, hence without the lock. An id can be in `subs` but not
    // yet here (waiting for its first look), or here but no longer in `subs` (dropped at the next
    // poll).
    std::map<int, Live> live;

    // Shared with the main thread.
    std::mutex mu;
    std::string deviceId;
    // The device id is the one in force when the subscription was made; a later setDeviceId does
    // not alter it.
    struct Registered {
        std::string path;
        std::string deviceId;
    };
    std::map<int, Registered> subs;
    ChildEventQueue events;

    void queueEvent(int sub, ChildEvent e) { events.post(sub, std::move(e)); }
    void queueError(int sub, DatabaseErrorCode code, const std::string& message) {
        ChildEvent e;
        e.error = code;
        e.errorMessage = message;
        queueEvent(sub, std::move(e));
    }
    // A subscription the service ended (hosted services cancel a listener
    // that may no longer read).
    void endSubscription(int sub) {
        // Destroys the Live entry, so a caller holding a reference or iterator to it must not use
        // it afterwards.
        live.erase(sub);
        std::lock_guard<std::mutex> l(mu);
        subs.erase(sub);
    }

    // Called ahead of store access, so a store that could not be opened is tried again by the next
    // request or poll. The first successful open also sets the starting point in the log: entries
    // written earlier are not replayed, since a subscription's first look covers them.
    bool ensureOpen(TaskError& err) {
        std::string why;
        if (!store.open(why)) {
            if (!openFailing) Log::write("Cloud database: cannot open " + store.path() + " (" + why + ")");
            openFailing = true;
            err = error(DatabaseErrorUnavailable, "the cloud database cannot be opened");
            return false;
        }
        if (openFailing) Log::write("Cloud database: open again");
        openFailing = false;
        if (!lastSeqKnown) {
            if (auto s = store.lastChange()) {
                lastSeq = *s;
                lastSeqKnown = true;
            }
        }
        return true;
    }

    // False means only that the store could not be read. An unknown or ended session still returns
    // true with an empty uid, and a malformed device id is dropped; refusing such a caller is left
    // to allowed(). Tokens are looked up by digest, as the table holds no plain ones.
    bool resolve(const Claim& claim, Caller& out, TaskError& err) {
        out = {};
        if (validDeviceId(claim.deviceId)) out.deviceId = claim.deviceId;
        if (claim.token.empty()) return true;
        SqlStatement st = store.prepare("SELECT uid FROM sessions WHERE token_hash = ?1");
        st.bind(1, digestHex(claim.token));
        if (st.next()) {
            out.uid = st.text(0).value_or("");
        } else if (st.failed()) {
            err = error(DatabaseErrorUnavailable, "the cloud database cannot be read");
            return false;
        }
        return true;
    }

    // The node at path, as the caller may see it.
    bool read(const std::string& path, DataSnapshot& out, TaskError& err) {
        std::vector<CloudStore::Row> rows;
        switch (store.readTree(path, kMaxSnapshotRows, rows)) {
        case CloudStore::ReadResult::Failed: err = error(DatabaseErrorUnavailable, "the cloud database cannot be read"); return false;
        case CloudStore::ReadResult::TooLarge: err = error(DatabaseErrorUnavailable, "the node is too large to read"); return false;
        case CloudStore::ReadResult::Ok: break;
        }
        auto snap = snapshotFromRows(path, rows);
        if (!snap) {
            err = error(DatabaseErrorUnavailable, "the cloud database holds a malformed record");
            return false;
        }
        // `out` is assigned only after the rows formed a valid snapshot, so a failed read leaves
        // it as it was.
        out = std::move(*snap);
        return true;
    }

    // Checks a request before it touches the data.
    bool admit(const std::string& path, const Claim& claim, TaskError& err) {
        // The path is checked first, so a malformed one is refused without opening the store. The
        // store must be open before resolve(), which queries it.
        if (!validPath(path)) {
            err = error(DatabaseErrorInvalidPath, "invalid path");
            return false;
        }
        if (!ensureOpen(err)) return false;
        Caller caller;
        if (!resolve(claim, caller, err)) return false;
        if (!allowed(path, caller)) {
            err = error(DatabaseErrorPermissionDenied, "permission denied");
            return false;
        }
        return true;
    }

    // Diffs a subscription's children against what it saw last and queues
    // the events; false when the node could not be read.
    bool refresh(int id, Live& s, TaskError& err) {
        DataSnapshot node;
        if (!read(s.path, node, err)) return false;
        s.seen.update(node, [&](ChildEvent e) { queueEvent(id, std::move(e)); });
        return true;
    }

    // Worker: brings every subscription up to date with the change log.
    void poll() {
        std::map<int, Registered> registered;
        if (requests.closed()) return;
        {
            std::lock_guard<std::mutex> l(mu);
            // Works on a copy so that the lock is not held during database reads, which would
            // stall the main thread in subscribe and unsubscribe. The copy also lets
            // endSubscription erase from `subs` while this one is being iterated.
            registered = subs;
        }
        std::erase_if(live, [&](const auto& kv) { return !registered.count(kv.first); });
        TaskError err;
        if (registered.empty()) {
            // With nobody listening the position simply moves to the end of the log, so a later
            // subscriber does not cause old entries to be worked through.
            if (store.isOpen())
                if (auto s = store.lastChange()) lastSeq = *s;
            return;
        }
        if (!ensureOpen(err)) {
            for (auto& [id, r] : registered) {
                auto it = live.find(id);
                // A started subscription survives an outage and hears of it once; its `seen` state
                // is kept, so the first read that works reports what changed meanwhile.
                if (it != live.end() && it->second.failing) continue;
                if (it == live.end()) {
                    // Not started yet: it ends with the error.
                    queueError(id, DatabaseErrorUnavailable, err.message);
                    endSubscription(id);
                } else {
                    it->second.failing = true;
                    queueError(id, DatabaseErrorUnavailable, err.message);
                }
            }
            return;
        }
        // The log is read before new subscriptions take their first look: a
        // write between the two is then seen by that look, or by the next poll.
        auto changes = store.changesAfter(lastSeq, kChangeBatch);
        auto first = store.firstChange();
        if (!changes || !first) {
            for (auto& [id, s] : live) {
                if (s.failing) continue;
                s.failing = true;
                queueError(id, DatabaseErrorUnavailable, "the cloud database cannot be read");
            }
            return;
        }
        // Read once per poll, so all subscriptions in this round are judged by the same identity.
        std::string token = auth ? auth->currentToken() : std::string();
        std::set<int> fresh;
        for (auto& [id, r] : registered) {
            if (live.count(id)) continue;
            Claim claim{token, r.deviceId};
            if (!admit(r.path, claim, err)) {
                queueError(id, static_cast<DatabaseErrorCode>(err.code), err.message);
                endSubscription(id);
                continue;
            }
            Live s;
            s.path = r.path;
            if (!refresh(id, s, err)) {
                queueError(id, static_cast<DatabaseErrorCode>(err.code), err.message);
                endSubscription(id);
                continue;
            }
            // Becomes live only after admission and a successful first read, which diffs against
            // an empty `seen`. Noting it as fresh spares it a second read below, as its look is
            // newer than the log entries fetched above.
            live[id] = std::move(s);
            fresh.insert(id);
        }

        // Entries pruned before this process saw them: look at everything.
        bool gap = (*first > lastSeq + 1 && !changes->empty()) || changes->size() >= static_cast<size_t>(kChangeBatch);
        // Moved on before the nodes are read. A read that fails does not lose the change, because
        // the subscription is marked failing and that alone makes a later poll read it again.
        if (!changes->empty()) lastSeq = changes->back().seq;
        // A sign-in or sign-out changes what each subscription may read.
        bool identityChanged = token != lastToken;
        lastToken = token;
        if (changes->empty() && !gap && !identityChanged) {
            for (auto& [id, s] : live)
                if (s.failing) s.failing = !refresh(id, s, err);
            return;
        }
        // The ids are collected first because endSubscription erases from `live` during the loop
        // below.
        std::vector<int> ids;
        for (auto& [id, s] : live)
            if (!fresh.count(id)) ids.push_back(id);
        for (int id : ids) {
            auto it = live.find(id);
            if (it == live.end()) continue;
            Live& s = it->second;
            // Reasons to read without consulting the log entries. As an example of a gap, with the
            // last handled entry at 10 and the oldest kept at 15, entries 11 to 14 are gone and
            // could have concerned any path; with the oldest at 11 nothing was missed. Otherwise
            // one entry affecting the node's children is enough, and unrelated writes cost no
            // read.
            bool touched = gap || s.failing || identityChanged;
            for (size_t i = 0; !touched && i < changes->size(); ++i) touched = affectsChildren((*changes)[i].path, s.path);
            if (!touched) continue;
            Caller caller;
            auto devIt = registered.find(id);
            if (!resolve({token, devIt == registered.end() ? std::string() : devIt->second.deviceId}, caller, err)) {
                if (!s.failing) queueError(id, DatabaseErrorUnavailable, err.message);
                s.failing = true;
                continue;
            }
            if (!allowed(s.path, caller)) {
                queueError(id, DatabaseErrorPermissionDenied, "permission denied");
                endSubscription(id);
                continue;
            }
            if (refresh(id, s, err)) {
                s.failing = false;
            } else {
                if (!s.failing) queueError(id, static_cast<DatabaseErrorCode>(err.code), err.message);
                s.failing = true;
            }
        }
        if (gap)
            if (auto s = store.lastChange()) lastSeq = *s;
    }

    // Runs on the calling thread, so a request acts as whoever was signed in when it was made,
    // even if the user changes before the job runs. A device id set explicitly wins over the one
    // from the options, whose callback is invoked after the lock is released.
    Claim claim() {
        Claim c;
        c.token = auth ? auth->currentToken() : std::string();
        {
            std::lock_guard<std::mutex> l(mu);
            c.deviceId = deviceId;
        }
        if (c.deviceId.empty() && opt.deviceId) c.deviceId = opt.deviceId();
        return c;
    }

    // No text stands for a server timestamp, taken from the service's clock when the job runs
    // rather than when the call was made. Only text given by the caller goes through validValue.
    Task<void> write(const std::shared_ptr<Impl>& self, const std::string& path, std::optional<std::string> text) {
        Claim c = claim();
        return requests.request<void>(self, [path, text, c](Impl& impl, TaskError& err) {
            std::string value = text ? *text : std::to_string(impl.opt.nowMs());
            if (text && !validValue(*text)) err = error(DatabaseErrorInvalidValue, "invalid value");
            else if (impl.admit(path, c, err) && !impl.store.writeValue(path, value))
                err = error(DatabaseErrorWriteFailed, "the write failed: " + impl.store.lastError());
            if (err.code == DatabaseErrorNone) impl.poll(); // this process's own events
            return err.code == DatabaseErrorNone;
        });
    }
};

LocalDatabase::LocalDatabase(Engine& mainLoop, std::string cloudDir, Timers& worker, const Auth* auth)
    : LocalDatabase(mainLoop, std::move(cloudDir), worker, auth, Options{}) {}

LocalDatabase::LocalDatabase(Engine& mainLoop, std::string cloudDir, Timers& worker, const Auth* auth, Options options)
    : impl_(std::make_shared<Impl>(std::move(cloudDir), worker, auth, std::move(options))), mainLoop_(mainLoop) {
    // The callback holds a plain `this`, so it has to be removed before the object goes; the
    // destructor does that first.
    updateId_ = mainLoop_.addUpdate([this] { pump(); });
    impl_->requests.schedule(impl_, impl_->opt.pollIntervalMs, true, [](Impl& impl) { impl.poll(); });
}

LocalDatabase::~LocalDatabase() {
    // The order counts: first no more pumping, then no new jobs, then queued events are dropped,
    // and last the wait for a running job, which may still be using the raw `auth` pointer. `auth`
    // must therefore outlive this object.
    mainLoop_.removeCallback(updateId_);
    impl_->requests.close();
    impl_->events.clear();
    // A job still running on the worker finishes before `auth` may go.
    impl_->requests.join();
}

const std::string& LocalDatabase::cloudDir() const { return impl_->dir; }

Task<DataSnapshot> LocalDatabase::getValue(const std::string& path) {
    Claim c = impl_->claim();
    return impl_->requests.request<DataSnapshot>(impl_, [path, c](Impl& impl, DataSnapshot& snap, TaskError& err) {
        return impl.admit(path, c, err) && impl.read(path, snap, err);
    });
}

Task<void> LocalDatabase::setValue(const std::string& path, const std::string& text) {
    return impl_->write(impl_, path, text);
}

Task<void> LocalDatabase::setServerTimestamp(const std::string& path) {
    return impl_->write(impl_, path, std::nullopt);
}

int LocalDatabase::subscribeChildren(const std::string& path, std::function<void(const ChildEvent&)> handler) {
    // The handler is in place before the worker can see the id, so events from the first look have
    // somewhere to go. The extra one-off poll makes that look happen at once instead of after the
    // polling interval.
    int id = impl_->events.add(std::move(handler));
    Claim c = impl_->claim();
    {
        std::lock_guard<std::mutex> l(impl_->mu);
        impl_->subs[id] = {path, c.deviceId};
    }
    impl_->requests.schedule(impl_, 0, false, [](Impl& impl) { impl.poll(); });
    return id;
}

void LocalDatabase::unsubscribe(int subscription) {
    // Removing the handler first stops delivery right away; the worker's own entry for the id is
    // cleared by its next poll.
    impl_->events.remove(subscription);
    std::lock_guard<std::mutex> l(impl_->mu);
    impl_->subs.erase(subscription);
}

void LocalDatabase::setDeviceId(const std::string& deviceId) {
    std::lock_guard<std::mutex> l(impl_->mu);
    impl_->deviceId = deviceId;
}

void LocalDatabase::pump() { impl_->events.pump(); }

} // namespace plat::local
