// The saved game is rewritten after every move, so writing (and, at start-up,
// reading) a long game's record must stay cheap.
#include <benchmark/benchmark.h>

#include "platform/nrbf/nrbf.h"
#include "platform/nrbf/records.h"

namespace {

constexpr int kItems = 1500;
const std::string kLib = nrbf::kLibraryName;

// A SaveRestore-shaped graph built with the generic API.
nrbf::Graph saveRestoreShaped(int n) {
    using nrbf::MemberType;
    using nrbf::PrimitiveType;
    nrbf::Graph g;
    // This reference, like the array's below, is used again after many more newObject calls, so
    // the graph must keep its objects at fixed addresses as it grows.
    nrbf::Object& root = g.newObject("SaveRestore", kLib);
    std::string listName = nrbf::listClassName("SaveRestoreItem, " + kLib);
    root.add("inPlayback", false)
        .add("isWeeklyChallenge", false)
        .add("weeklyChallengeIndex", int32_t(0))
        .add("seed", int32_t(123456))
        .add("isDailyChallenge", true)
        .add("dailyChallengeVelmark", int32_t(2))
        .add("dailyChallengeLevel", int32_t(4))
        .add("dailyChallengePosition", int32_t(12100540))
        .add("dailyChallengePositionX", int32_t(5400000))
        .add("items", nrbf::Value(), MemberType::systemClass(listName))
        .add("applyTurn", int32_t(0));
    // The array is sized by the list's growth rule, not by n. The loop fills just the first n
    // slots, so the capacity must be at least n.
    int32_t capacity = nrbf::defaultListCapacity(static_cast<size_t>(n));
    nrbf::Array& arr = g.newArray(MemberType::userClass("SaveRestoreItem", kLib), nrbf::ArrayShape::Single, {capacity});
    // Empty until the first item has defined the members by name; later items share that layout
    // and supply values alone.
    std::shared_ptr<nrbf::ClassLayout> layout;
    for (int i = 0; i < n; ++i) {
        nrbf::Object& o = layout ? g.newObject(layout) : g.newObject("SaveRestoreItem", kLib);
        // The low four bits run from 1 to 13, bits 4 and 5 from 0 to 3, and 0x40 is set
        // throughout: i = 17 gives 0x40 | 5 | 0x10 = 0x55.
        auto card = static_cast<uint16_t>(0x40 | (i % 13 + 1) | ((i % 4) << 4));
        auto turned = static_cast<uint8_t>(i % 5 == 0 ? 3 : 0);
        auto pile = static_cast<uint8_t>(i % 12);
        if (!layout) {
            o.add("card", card).add("nCardsTurned", turned).add("pile", pile).add("score", int32_t(i * 5)).add("time", i * 0.25f);
            layout = o.layout;
        } else {
            // Values are matched to members by position, so their order and types must follow the
            // named adds of the first item.
            o.values = {card, turned, pile, int32_t(i * 5), i * 0.25f};
        }
        arr.elements[i] = o;
    }
    // The root's items member was added as a typed null; it can point to the list once this object
    // exists.
    nrbf::Object& list = g.newObject(listName);
    list.add("_items", arr, MemberType::userClass("SaveRestoreItem[]", kLib))
        .add("_size", int32_t(n))
        .add("_version", int32_t(n));
    *root.find("items") = list;
    g.root = root;
    return g;
}

void BM_NrbfBuildAndWriteSaveRestore(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        // The graph is rebuilt on each pass, so the time covers building as well as writing.
        auto out = nrbf::write(saveRestoreShaped(kItems));
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // The last size stands for all passes because each one writes the same data.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["stream_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NrbfBuildAndWriteSaveRestore);

void BM_NrbfWriteSaveRestore(benchmark::State& state) {
    // Built once outside the timed loop, which leaves the writing alone to be measured.
    nrbf::Graph g = saveRestoreShaped(kItems);
    size_t bytes = 0;
    for (auto _ : state) {
        auto out = nrbf::write(g);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_NrbfWriteSaveRestore);

void BM_NrbfReadSaveRestore(benchmark::State& state) {
    // Encoded once up front; each pass then times decoding plus the destruction of the decoded
    // graph.
    auto bytes = nrbf::write(saveRestoreShaped(kItems));
    for (auto _ : state) {
        nrbf::Graph g = nrbf::read(bytes);
        benchmark::DoNotOptimize(g.root.object());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_NrbfReadSaveRestore);

// What the table does: its record to a stream, and a stream back to fields.
void BM_NrbfSaveRestoreRecordRoundTrip(benchmark::State& state) {
    nrbf::SaveRestoreRecord r;
    r.seed = 123456;
    // Bits 4 and 5 of the card stay clear here and no cards are turned, so i = 17 gives 0x45, not
    // the 0x55 of the generic graph.
    for (int i = 0; i < kItems; ++i)
        r.items.push_back({static_cast<uint16_t>(0x40 | (i % 13 + 1)), 0, static_cast<uint8_t>(i % 12), i * 5, i * 0.25f});
    for (auto _ : state) {
        auto bytes = nrbf::writeSaveRestore(r);
        auto back = nrbf::readSaveRestore(bytes);
        benchmark::DoNotOptimize(back.items.data());
    }
}
BENCHMARK(BM_NrbfSaveRestoreRecordRoundTrip);

} // namespace
