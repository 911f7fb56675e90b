#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/auth.h"
#include "platform/request_worker.h"

namespace plat {

// The sign-in an authentication client keeps in the data folder between
// runs: the user and the session token, owner-only, replaced atomically.
enum class KeptRead { None, Unreadable, Ok };
KeptRead readKeptSignIn(const std::string& file, AuthUser& user, std::string& token);
// No user: the file goes.
void writeKeptSignIn(const std::string& dir, const std::string& file, const std::optional<AuthUser>& user, const std::string& token);

// A client's start-up, for a shared state with `mu`, `token`, `loadUser()`,
// `verifyKept(token)`, `requests` and `opt.sessionCheckMs`: the kept sign-in
// is loaded, checked with the service at once, and the current one again
// every `sessionCheckMs` (0: never).
template <class Impl>
void startKeptSignIn(const std::shared_ptr<Impl>& impl) {
    std::string kept;
    {
        std::lock_guard<std::mutex> l(impl->mu);
        impl->loadUser();
        kept = impl->token;
    }
    if (impl->opt.sessionCheckMs > 0)
        impl->requests.schedule(impl, impl->opt.sessionCheckMs, true, [](Impl& i) {
            std::string current;
            {
                std::lock_guard<std::mutex> l(i.mu);
                current = i.token;
            }
            if (!current.empty()) i.verifyKept(current);
        });
    if (!kept.empty())
        impl->requests.submit(
            impl, [kept](Impl& i) -> RequestWorker::Completion {
                i.verifyKept(kept);
                return nullptr;
            },
            nullptr);
}

} // namespace plat
