#pragma once
// A quick structural check of a binary property list before the full reader sees it: the trailer
// and offset table must fit the data, every container's references must name existing objects,
// texts must lie within the data and hold no NUL character (the reader cannot represent one in a
// key), and containers may nest at most maximumDepth deep (a reference cycle is refused). The
// full reader's cost grows with the nesting depth times the number of objects, so hostile nesting
// is refused here, in time linear in the size of the data. Internal to property_list.cpp.
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"

namespace platform::detail {

// Nothing when the structure is acceptable, else what is wrong with it.
std::optional<std::string> checkBinaryPropertyListStructure(ByteView bytes, int maximumDepth);

}  // namespace platform::detail
