#pragma once
// The application's kib envelope (versions 2 and 3 of the attribute set), over rul.
#include "core/serialization/request_packet.hpp"
#include "core/serialization/rul.hpp"
#include "core/serialization/uni_attribute.hpp"
#include "core/serialization/uni_packet.hpp"

namespace rul {
using RequestPacket = vsx::BasicRequestPacket<CopyTraits>;
}

namespace kib {
using UniAttribute = vsx::BasicUniAttribute<rul::CopyTraits>;
using UniPacket = vsx::BasicUniPacket<rul::CopyTraits>;
}  // namespace kib

extern template struct vsx::BasicRequestPacket<rul::CopyTraits>;
extern template class vsx::BasicUniAttribute<rul::CopyTraits>;
extern template class vsx::BasicUniPacket<rul::CopyTraits>;
