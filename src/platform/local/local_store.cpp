/*
 * Opens the web page for an app id taken from a store address, and counts and logs review
 * requests.
 */
#include "platform/local/local_store.h"

#include <algorithm>
#include <cctype>

#include "platform/log.h"

namespace plat::local {

LocalStore::LocalStore(Engine& engine, std::string webPage) : engine_(engine), webPage_(std::move(webPage)) {}

bool LocalStore::validAppId(const std::string& id) {
    // The unsigned char parameter matters: isalnum is undefined for negative values.
    return !id.empty() && id.size() <= 200 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_'; });
}

void LocalStore::openStorePage(const std::string& address) {
    std::string scheme = kStoreScheme;
    // Only a store address of a well-formed id becomes a web address.
    if (address.rfind(scheme, 0) != 0 || !validAppId(address.substr(scheme.size()))) {
        Log::write("store: not a store address: " + address);
        return;
    }
    engine_.openUrl(webPage_ + address.substr(scheme.size()));
}

void LocalStore::requestReview() {
    ++reviewRequests_;
    Log::write("store: in-app review requested");
}

} // namespace plat::local
