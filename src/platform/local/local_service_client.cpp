/*
 * Reports whether the cloud folder is usable and creates it on the worker when asked.
 */
#include "platform/local/local_service_client.h"

#include <unistd.h>

#include <filesystem>

#include "platform/files.h"

namespace plat::local {

std::string LocalServiceClient::dependencyStatus() {
    std::error_code ec;
    if (!std::filesystem::is_directory(cloudDir_, ec)) return "missing";
    // Creating a file in a folder needs both the write and the search permission.
    if (::access(cloudDir_.c_str(), W_OK | X_OK) != 0) return "not_writable";
    return kAvailable;
}

Task<void> LocalServiceClient::fixDependencies() {
    TaskSource<void> done;
    std::string dir = cloudDir_;
    // Captures copies, so the job does not depend on this client.
    worker_.runAfter(0, [done, dir]() mutable {
        Files::ensurePrivateDir(dir);
        done.setResult();
    });
    return done.task();
}

} // namespace plat::local
