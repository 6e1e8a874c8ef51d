#pragma once
// The analytics SDK's copy of the tagged binary serialisation: the same bytes and texts as the
// application's copy (rul.hpp), with its own two exception classes, and a skipToTag that finds
// the end of the input through the overflow error of the next head read.
#include <span>
#include <stdexcept>
#include <vector>

#include "core/serialization/buffer_reader.hpp"
#include "core/serialization/buffer_writer.hpp"
#include "core/serialization/vsx_input_stream.hpp"
#include "core/serialization/vsx_output_stream.hpp"
#include "core/serialization/vsx_struct_bytes.hpp"

namespace analyticsrul {

class VsxException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every decode error of this copy, and the over-long string write.
class VsxDecodeException : public VsxException {
 public:
  using VsxException::VsxException;
};

// Every record of this copy derives from it. Records are values and may default their ==.
class VsxStructBase {
 public:
  bool operator==(const VsxStructBase&) const = default;
};

struct CopyTraits {
  using StructBase = VsxStructBase;
  using Exception = VsxException;
  using DecodeError = VsxDecodeException;
  using MismatchError = VsxDecodeException;
  using MissingError = VsxDecodeException;
  using InvalidValueError = VsxDecodeException;
  // skipToTag reads on at the end of the input and takes the overflow error as "absent".
  static constexpr bool kSkipToTagTestsEnd = false;
  // The kib envelope of this copy knows only the typed (version 2) attribute form.
  static constexpr bool kHasSimpleAttributes = false;
};

using BufferWriter = vsx::BufferWriter<CopyTraits>;
using BufferReader = vsx::BufferReader<CopyTraits>;
template <class Writer>
using VsxOutputStream = vsx::VsxOutputStream<Writer>;
template <class Reader>
using VsxInputStream = vsx::VsxInputStream<Reader>;
using vsx::VsxErrorPolicy;

template <vsx::VsxRecordOf<CopyTraits> Record>
void structToBytes(const Record& record, std::vector<char>& bytes,
                   VsxErrorPolicy policy = VsxErrorPolicy::Catch) {
  vsx::structToBytes<CopyTraits>(record, bytes, policy);
}

template <vsx::VsxRecordOf<CopyTraits> Record>
void bytesToStruct(Record& record, std::span<const char> bytes,
                   VsxErrorPolicy policy = VsxErrorPolicy::Catch) {
  vsx::bytesToStruct<CopyTraits>(record, bytes, policy);
}

}  // namespace analyticsrul

extern template class vsx::BufferWriter<analyticsrul::CopyTraits>;
extern template class vsx::BufferReader<analyticsrul::CopyTraits>;
extern template class vsx::VsxOutputStream<analyticsrul::BufferWriter>;
extern template class vsx::VsxInputStream<analyticsrul::BufferReader>;
