#pragma once
#include <string>

namespace plat {

// The platform's store: an application's store page and the in-app review
// request.
class Store {
public:
    virtual ~Store() = default;
    // A store address ("market://details?id=<app id>").
    virtual void openStorePage(const std::string& address) = 0;
    virtual void requestReview() = 0;
};

} // namespace plat
