// Feeds arbitrary bytes to the stream reader. Beyond "no crash, no hang, no
// leak", a stream that reads must survive the rest of the pipeline: the JSON
// view, the record readers (which may reject it, cleanly), and a rewrite
// that reads back to an equal graph.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/nrbf/json.h"
#include "platform/nrbf/nrbf.h"
#include "platform/nrbf/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    nrbf::ReadResult r = nrbf::tryRead(bytes);
    if (!r) {
        if (r.error.empty()) std::abort(); // a rejection always says why
        return 0;
    }
    nrbf::Graph& g = *r.graph;
    try {
        (void)nrbf::toJson(g.root);
    } catch (const nrbf::Error&) {
    }
    try {
        (void)nrbf::saveRestoreFromGraph(g);
    } catch (const nrbf::Error&) {
    }
    try {
        (void)nrbf::calendarDataFromGraph(g);
    } catch (const nrbf::Error&) {
    }
    std::vector<uint8_t> again = nrbf::write(g); // whatever reads must be writable
    nrbf::Graph back = nrbf::read(again);
    if (!nrbf::equal(g.root, back.root)) std::abort();
    return 0;
}
