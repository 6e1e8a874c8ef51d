// The analytics SDK's kib envelope, compiled once here for every user.
#include "core/serialization/analyticskib.hpp"

template struct vsx::BasicRequestPacket<analyticsrul::CopyTraits>;
template class vsx::BasicUniAttribute<analyticsrul::CopyTraits>;
template class vsx::BasicUniPacket<analyticsrul::CopyTraits>;
