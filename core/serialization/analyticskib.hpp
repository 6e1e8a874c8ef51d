#pragma once
// The analytics SDK's kib envelope over analyticsrul: typed (version 2) attributes only, whatever
// the packet's version field holds; it carries the SDK's request and response records.
#include "core/serialization/analyticsrul.hpp"
#include "core/serialization/request_packet.hpp"
#include "core/serialization/uni_attribute.hpp"
#include "core/serialization/uni_packet.hpp"

namespace analyticsrul {
using RequestPacket = vsx::BasicRequestPacket<CopyTraits>;
}

namespace analyticskib {
using UniAttribute = vsx::BasicUniAttribute<analyticsrul::CopyTraits>;
using UniPacket = vsx::BasicUniPacket<analyticsrul::CopyTraits>;
}  // namespace analyticskib

extern template struct vsx::BasicRequestPacket<analyticsrul::CopyTraits>;
extern template class vsx::BasicUniAttribute<analyticsrul::CopyTraits>;
extern template class vsx::BasicUniPacket<analyticsrul::CopyTraits>;
