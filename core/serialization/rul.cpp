// The application's copy, compiled once here for every user.
#include "core/serialization/rul.hpp"

template class vsx::BufferWriter<rul::CopyTraits>;
template class vsx::BufferReader<rul::CopyTraits>;
template class vsx::VsxOutputStream<rul::BufferWriter>;
template class vsx::VsxInputStream<rul::BufferReader>;
