#pragma once
// A readable JSON view of an object graph, for tools and tests.
//
// Shape: an object is {member: value, ...} in member order, the root object
// (or every object, with classNames) led by "type": its class name; a system generic list (class "System.Collections.Generic.List`1...")
// with _items and _size is the JSON array of its first _size entries; an
// array is the JSON array of its elements (row-major for several
// dimensions); integers and booleans are JSON numbers and booleans (UInt64 in
// full); Single and Double in round-trip form (7 or 15 digits when
// enough, else 9 or 17) ("NaN",
// "Infinity", "-Infinity" as strings); Char, Decimal and strings as JSON
// strings; TimeSpan as its ticks; DateTime as {"ticks": n, "kind": k}.
// An object or array met a second time (shared or cyclic) is written as
// {"$ref": its stream id}.
#include <string>

#include "platform/nrbf/nrbf.h"

namespace nrbf {

// Throws Error when the graph nests deeper than maxDepth.
std::string toJson(const Value& root, bool classNames = false, size_t maxDepth = 1000);

} // namespace nrbf
