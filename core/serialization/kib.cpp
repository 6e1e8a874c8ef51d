// The application's kib envelope, compiled once here for every user.
#include "core/serialization/kib.hpp"

template struct vsx::BasicRequestPacket<rul::CopyTraits>;
template class vsx::BasicUniAttribute<rul::CopyTraits>;
template class vsx::BasicUniPacket<rul::CopyTraits>;
