#pragma once
// A kib request or reply: the request packet's fields plus its attribute set, framed on the wire
// as a 4-byte big-endian length (counting itself) and the encoded request packet.
// One thread at a time.
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>

#include "core/serialization/request_packet.hpp"
#include "core/serialization/uni_attribute.hpp"

namespace vsx {

template <class Copy>
class BasicUniPacket : public BasicRequestPacket<Copy>, public BasicUniAttribute<Copy> {
 public:
  using Attributes = BasicUniAttribute<Copy>;

  BasicUniPacket() { this->version = Attributes::kTypedVersion; }

  // Builds the frame into out, replacing what it held.
  void encode(std::string& out) {
    VsxOutputStream<BufferWriter<Copy>> stream;
    doEncode(stream);
    if (stream.length() > std::numeric_limits<uint32_t>::max() - 4) {
      throw std::runtime_error("packet too long");
    }
    const uint32_t frameLength = stream.length() + 4;
    out.clear();
    out.reserve(frameLength);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(frameLength >> shift));
    out.append(stream.data(), stream.length());
  }

  // The frame without its length: the attributes go into the buffer, then the request packet.
  void doEncode(VsxOutputStream<BufferWriter<Copy>>& stream) {
    if (this->servantName.empty()) throw std::runtime_error("ServantName must not be empty");
    if (this->funcName.empty()) throw std::runtime_error("FuncName must not be empty");
    stream.clear();
    Attributes::writeMap(stream, Copy::kHasSimpleAttributes ? this->version : Attributes::kTypedVersion);
    this->buffer = stream.bytes();
    stream.clear();
    this->writeTo(stream);
  }

  // Reads a frame; the length in its first 4 bytes is not compared with the data.
  void decode(const char* bytes, size_t length) {
    if (length < 4) throw std::runtime_error("packet length too short");
    VsxInputStream<BufferReader<Copy>> stream(bytes + 4, length - 4);
    this->readFrom(stream);
    this->setVersionFromPacket(this->version);
    VsxInputStream<BufferReader<Copy>> attributes(this->buffer.data(), this->buffer.size());
    this->readMap(attributes);
  }
  void decode(std::span<const char> bytes) { decode(bytes.data(), bytes.size()); }
};

}  // namespace vsx
