#pragma once
// What the realtime database accepts as a path and a value, and how a node's
// rows become its snapshot: one set of rules for the embedded cloud, the
// network client and the cloud server.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database.h"

namespace plat {

// One stored value: its full path and its text.
struct NodeRow {
    std::string path;
    std::string value;
};

// Paths are "/"-separated segments: none empty, none "." or "..", no
// control characters nor ". # $ [ ]", valid UTF-8, bounded length and depth.
constexpr size_t kMaxPathBytes = 768;
constexpr size_t kMaxPathDepth = 32;
constexpr size_t kMaxValueBytes = 64 * 1024;
constexpr size_t kMaxSnapshotRows = 10000;

bool validUtf8(std::string_view s);
bool validPath(const std::string& path);
std::vector<std::string> splitPath(const std::string& path);
// Values are UTF-8 text without NUL, at most maxBytes long.
bool validValue(const std::string& text, size_t maxBytes = kMaxValueBytes);
// A device identifier in the standard 36-character GUID text form.
bool validDeviceId(const std::string& id);

// The snapshot of the node at path built from the rows at and under it;
// nullopt when a row does not belong there or is not a valid path or value
// (a damaged or foreign file).
std::optional<DataSnapshot> snapshotFromRows(const std::string& path, const std::vector<NodeRow>& rows);

} // namespace plat
