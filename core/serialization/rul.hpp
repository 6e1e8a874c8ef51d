#pragma once
// The application's copy of the tagged binary serialisation. The analytics SDK has its own copy
// (analyticsrul.hpp), built from the same templates; the two share no state and no classes.
#include <span>
#include <stdexcept>
#include <vector>

#include "core/serialization/buffer_reader.hpp"
#include "core/serialization/buffer_writer.hpp"
#include "core/serialization/vsx_input_stream.hpp"
#include "core/serialization/vsx_output_stream.hpp"
#include "core/serialization/vsx_struct_bytes.hpp"

namespace rul {

class VsxException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Input shorter than a value needs (and the root of every decode error).
class VsxDecodeException : public VsxException {
 public:
  using VsxException::VsxException;
};

// A wire type that does not fit the field, or an unknown wire type while skipping.
class VsxDecodeMismatch : public VsxDecodeException {
 public:
  using VsxDecodeException::VsxDecodeException;
};

class VsxDecodeRequireNotExist : public VsxDecodeException {
 public:
  using VsxDecodeException::VsxDecodeException;
};

// A negative count or size, or a string over the limit (also raised when writing one).
class VsxDecodeInvalidValue : public VsxDecodeException {
 public:
  using VsxDecodeException::VsxDecodeException;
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
  using MismatchError = VsxDecodeMismatch;
  using MissingError = VsxDecodeRequireNotExist;
  using InvalidValueError = VsxDecodeInvalidValue;
  // skipToTag answers false at the end of the input before looking for a head.
  static constexpr bool kSkipToTagTestsEnd = true;
  // The kib envelope of this copy also knows the version-3 attribute form.
  static constexpr bool kHasSimpleAttributes = true;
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

}  // namespace rul

extern template class vsx::BufferWriter<rul::CopyTraits>;
extern template class vsx::BufferReader<rul::CopyTraits>;
extern template class vsx::VsxOutputStream<rul::BufferWriter>;
extern template class vsx::VsxInputStream<rul::BufferReader>;
