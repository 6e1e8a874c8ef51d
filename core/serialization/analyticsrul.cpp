// The analytics SDK's copy, compiled once here for every user.
#include "core/serialization/analyticsrul.hpp"

template class vsx::BufferWriter<analyticsrul::CopyTraits>;
template class vsx::BufferReader<analyticsrul::CopyTraits>;
template class vsx::VsxOutputStream<analyticsrul::BufferWriter>;
template class vsx::VsxInputStream<analyticsrul::BufferReader>;
