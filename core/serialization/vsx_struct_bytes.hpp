#pragma once
// Whole records to and from byte vectors. A top-level record is just its fields: no head and no
// struct begin or end around it.
#include <span>
#include <utility>
#include <vector>

#include "core/serialization/buffer_reader.hpp"
#include "core/serialization/buffer_writer.hpp"
#include "core/serialization/vsx_input_stream.hpp"
#include "core/serialization/vsx_output_stream.hpp"
#include "core/serialization/vsx_record.hpp"

namespace vsx {

// Empties bytes, then fills them with the record's encoding. With Catch, a VsxException of the
// copy leaves bytes empty and returns normally.
template <class Copy, VsxRecordOf<Copy> Record>
void structToBytes(const Record& record, std::vector<char>& bytes, VsxErrorPolicy policy) {
  bytes.clear();
  try {
    VsxOutputStream<BufferWriter<Copy>> stream(std::move(bytes));
    record.writeTo(stream);
    bytes = stream.release();
  } catch (const typename Copy::Exception&) {
    if (policy == VsxErrorPolicy::Raise) throw;
    bytes.clear();
  }
}

// Reads the record from the bytes; the end of the bytes ends the record. With Catch, a
// VsxException of the copy returns normally and leaves the record as far as it was read.
template <class Copy, VsxRecordOf<Copy> Record>
void bytesToStruct(Record& record, std::span<const char> bytes, VsxErrorPolicy policy) {
  try {
    VsxInputStream<BufferReader<Copy>> stream(bytes.data(), bytes.size());
    record.readFrom(stream);
  } catch (const typename Copy::Exception&) {
    if (policy == VsxErrorPolicy::Raise) throw;
  }
}

}  // namespace vsx
