#pragma once
#include <string>

#include "platform/task.h"

namespace plat {

// The hosted-services client: whether what it needs on this device is in
// place ("available" when it is), and a repair that completes later.
class ServiceClient {
public:
    virtual ~ServiceClient() = default;
    static constexpr const char* kAvailable = "available";
    virtual std::string dependencyStatus() = 0;
    virtual Task<void> fixDependencies() = 0;
};

} // namespace plat
