// A push message dropped into the inbox: parsed or rejected with a reason,
// and through the inbox itself a rejected one leaves for push_rejected/.
#include <cstdlib>
#include <filesystem>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/local/local_push.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body = fuzz::text(data, size);
    std::string why;
    auto m = plat::local::parsePushMessage(body, &why);
    if (!m && why.empty()) std::abort();
    const std::string& dir = fuzz::scratch("fuzz_push");
    std::filesystem::create_directories(dir + "/push_inbox");
    if (!plat::Files::writeAtomic(dir + "/push_inbox/m.json", body)) return 0;
    plat::local::LocalPushMessaging push(dir);
    int delivered = 0;
    push.messageReceived = [&](const plat::PushMessage&) { ++delivered; };
    push.poll();
    bool rejected = plat::Files::exists(dir + "/push_rejected/m.json");
    if (plat::Files::exists(dir + "/push_inbox/m.json") || delivered + rejected != 1 || (delivered == 1) != m.has_value()) std::abort();
    return 0;
}
