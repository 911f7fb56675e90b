/*
 * Signs users in and out against a server, with the requests run one at a time as worker jobs over
 * a single link. The current user and the session token form one pair under a mutex, which the
 * worker changes and the main thread reads. A sign-in, a sign-out or a session the server has
 * ended updates the pair and saves it while the lock is held. A change of user also raises a
 * notice there, which pump() passes on from the frame loop.
 */
#include "platform/remote/remote_auth.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/json.h"
#include "platform/kept_sign_in.h"
#include "platform/log.h"
#include "platform/request_worker.h"
#include "platform/service_events.h"
#include "platform/remote/remote_http.h"

namespace plat::remote {

struct RemoteAuth::Impl {
    Impl(std::string data, const std::string& url, Timers& w, Options o)
        : dataDir(std::move(data)), opt(o), requests(w), link(url, o.readTimeoutMs) {}

    std::string dataDir;
    Options opt;
    RequestWorker requests; // one job at a time on the link
    HttpLink link;

    mutable std::mutex mu;
    std::optional<AuthUser> user;
    std::string token;
    ChangeNotice changes; // the signed-in user's

    std::string userFile() const { return dataDir + "/" + kUserFile; }

    void loadUser() {
        AuthUser u;
        if (readKeptSignIn(userFile(), u, token) == KeptRead::Ok) user = std::move(u);
    }
    // Call with mu held: user and token must be saved as a matching pair, not with a sign-in or
    // sign-out falling between them.
    void persistLocked() { writeKeptSignIn(dataDir, userFile(), user, token); }

    static AuthUser userFrom(const Json& j) {
        // A field that is missing or not a string becomes an empty string, so an incomplete reply
        // does not throw here.
        auto str = [&](const char* k) {
            auto it = j.find(k);
            return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        return {str("user_id"), str("email"), str("display_name"), str("provider_id")};
    }

    // A reply that signs someone in.
    bool signedIn(const HttpLink::Reply& r, AuthUser& out, TaskError& err) {
        if (!r.reached || r.status != 200) {
            // The server's own message is passed on only for a status below 500: a 401 shows
            // r.message(), while a 503 or no reply shows the general text.
            err = {r.code(AuthErrorUnavailable), r.reached && r.status < 500 ? r.message() : "The service is unavailable."};
            return false;
        }
        auto u = r.body.find("user");
        auto t = r.body.find("token");
        // A 200 without a user object and a token string counts as a failed request, and the
        // current sign-in stays as it was.
        if (u == r.body.end() || !u->is_object() || t == r.body.end() || !t->is_string()) {
            err = {AuthErrorUnavailable, "The service is unavailable."};
            return false;
        }
        out = userFrom(*u);
        std::string old;
        {
            std::lock_guard<std::mutex> l(mu);
            // Only a different user id counts as a change. Signing in again as the same user
            // replaces the token and the saved file but raises no notice.
            bool changed = !user || user->userId != out.userId;
            old = token;
            user = out;
            token = t->get<std::string>();
            if (changed) changes.raise();
            persistLocked();
        }
        // Ends the replaced session on the server; its reply is ignored, since the new sign-in
        // already holds. This runs after the lock is released, because a slow request would
        // otherwise block currentUser() and currentToken() on the main thread.
        if (!old.empty()) link.post("/v1/auth/signout", Json::object(), old);
        return true;
    }

    // Asks the server whether the session of the token `kept` still holds. The request is made
    // without the lock, so the state is checked again once the answer is in.
    void verifyKept(const std::string& kept) {
        auto r = link.post("/v1/auth/session", Json::object(), kept);
        if (!r.reached || r.status >= 500) return; // unreachable changes nothing
        std::lock_guard<std::mutex> l(mu);
        // Someone may have signed in or out during the request. The answer is then about an old
        // token and must not alter the present state.
        if (token != kept || !user) return;
        if (r.status == 200) {
            if (auto u = r.body.find("user"); u != r.body.end() && u->is_object()) {
                // The user id is left alone, so a still valid session never changes who is signed
                // in and needs no notice.
                AuthUser fresh = userFrom(*u);
                user->email = fresh.email;
                user->displayName = fresh.displayName;
            }
            return;
        }
        // Any other status below 500, such as 401, means the server answered and did not accept
        // the token, so the sign-in ends here too.
        Log::write("Auth: the kept sign-in has ended; signed out");
        user.reset();
        token.clear();
        changes.raise();
        persistLocked();
    }

    static Task<AuthUser> userRequest(const std::shared_ptr<Impl>& self, std::string route, Json body) {
        // The route and body are copied into the job, as it may run after the caller has returned.
        // signedIn() stores the new user before the task gets its result.
        return self->requests.request<AuthUser>(self, [route, body](Impl& impl, AuthUser& u, TaskError& err) {
            return impl.signedIn(impl.link.post(route, body), u, err);
        });
    }

    static Task<void> voidRequest(const std::shared_ptr<Impl>& self, std::string route, Json body) {
        return self->requests.request<void>(self, [route, body](Impl& impl, TaskError& err) {
            auto r = impl.link.post(route, body);
            bool ok = r.reached && r.status == 200;
            if (!ok) err = {r.code(AuthErrorUnavailable), r.reached && r.status < 500 ? r.message() : "The service is unavailable."};
            return ok;
        });
    }
};

RemoteAuth::RemoteAuth(Engine& mainLoop, std::string dataDir, std::string url, Timers& worker)
    : RemoteAuth(mainLoop, std::move(dataDir), std::move(url), worker, Options{}) {}

RemoteAuth::RemoteAuth(Engine& mainLoop, std::string dataDir, std::string url, Timers& worker, Options options)
    : impl_(std::make_shared<Impl>(std::move(dataDir), url, worker, options)), mainLoop_(mainLoop) {
    updateId_ = mainLoop_.addUpdate([this] { pump(); });
    startKeptSignIn(impl_);
}

RemoteAuth::~RemoteAuth() {
    // The frame callback holds a bare this, so it goes first, before the rest is torn down.
    mainLoop_.removeCallback(updateId_);
    impl_->requests.close();
    // A sign-out under way may finish; a request lost in a dead connection
    // does not hold the game's closing for its whole timeout.
    impl_->link.breakAfter(kClosingGraceMs, [&] { impl_->requests.join(); });
}

std::optional<AuthUser> RemoteAuth::currentUser() const {
    // The lock covers the making of the returned copy, since a job may be replacing the user at
    // the same moment.
    std::lock_guard<std::mutex> l(impl_->mu);
    return impl_->user;
}

std::string RemoteAuth::currentToken() const {
    std::lock_guard<std::mutex> l(impl_->mu);
    return impl_->token;
}

int RemoteAuth::subscribeStateChanged(std::function<void()> handler) { return impl_->changes.subscribe(std::move(handler)); }

void RemoteAuth::unsubscribeStateChanged(int subscription) { impl_->changes.unsubscribe(subscription); }

Task<AuthUser> RemoteAuth::createUserWithEmailAndPassword(const std::string& email, const std::string& password) {
    return Impl::userRequest(impl_, "/v1/auth/signup", {{"email", email}, {"password", password}});
}

Task<AuthUser> RemoteAuth::signInWithEmailAndPassword(const std::string& email, const std::string& password) {
    return Impl::userRequest(impl_, "/v1/auth/signin", {{"email", email}, {"password", password}});
}

Task<void> RemoteAuth::sendPasswordResetEmail(const std::string& email) {
    return Impl::voidRequest(impl_, "/v1/auth/reset", {{"email", email}});
}

Task<void> RemoteAuth::confirmPasswordReset(const std::string& code, const std::string& newPassword) {
    return Impl::voidRequest(impl_, "/v1/auth/confirm-reset", {{"code", code}, {"password", newPassword}});
}

Task<AuthUser> RemoteAuth::signInWithCredential(const AuthCredential& c) {
    return Impl::userRequest(impl_, "/v1/auth/credential",
                             {{"provider_id", c.providerId}, {"id_token", c.idToken}, {"access_token", c.accessToken},
                              {"raw_nonce", c.rawNonce}});
}

void RemoteAuth::signOut() { endSession("/v1/auth/signout"); }

void RemoteAuth::signOutEverywhere() { endSession("/v1/auth/signout-everywhere"); }

// Signs out locally first and tells the server afterwards, so the player is signed out even when
// the server cannot be reached. With nobody signed in it returns early, so a second call sends no
// request and raises no notice.
void RemoteAuth::endSession(const char* route) {
    std::string ended;
    {
        std::lock_guard<std::mutex> l(impl_->mu);
        if (!impl_->user) return;
        // Copied before the clear below: the server needs this token to know which session to end.
        ended = impl_->token;
        impl_->user.reset();
        impl_->token.clear();
        impl_->changes.raise();
        impl_->persistLocked();
    }
    Log::write("Auth: signed out");
    impl_->requests.submit(
        impl_, [ended, route](Impl& impl) -> RequestWorker::Completion {
            // Uses the copied token because impl.token is empty by now, or belongs to a later
            // sign-in. The reply is dropped, as the local state no longer depends on it.
            impl.link.post(route, Json::object(), ended);
            return nullptr;
        },
        nullptr);
}

void RemoteAuth::pump() { impl_->changes.pump(); }

} // namespace plat::remote
