#pragma once
#include <string>

#include "platform/engine.h"
#include "platform/service_client.h"

namespace plat::local {

// The embedded services need their cloud folder: "missing" when it does not
// exist, "not_writable" when it cannot be written. The repair creates it on
// the worker.
class LocalServiceClient : public ServiceClient {
public:
    LocalServiceClient(std::string cloudDir, Timers& worker) : cloudDir_(std::move(cloudDir)), worker_(worker) {}
    std::string dependencyStatus() override;
    Task<void> fixDependencies() override;

private:
    std::string cloudDir_;
    Timers& worker_;
};

} // namespace plat::local
