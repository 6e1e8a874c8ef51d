/*
 * Writes and reads the fixed request header. The writer relies on the order of its appends and the
 * reader on literal offsets, so a changed field width must be carried through both.
 */
#include "voice/dvx_bin_header.hpp"

#include <algorithm>
#include <cstring>

namespace {

void appendField(const std::string& text, size_t size, platform::Data& out) {
  const size_t kept = std::min(text.size(), size);
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept));
  out.insert(out.end(), size - kept, 0);
}

std::string readField(platform::ByteView body, size_t offset, size_t size) {
  // There is no bounds check here: the caller must have made sure that the body holds the whole
  // field.
  const auto begin = body.begin() + static_cast<std::ptrdiff_t>(offset);
  // A text that fills its field has no zero byte; the search then stops at the field's end.
  const auto end = std::find(begin, begin + static_cast<std::ptrdiff_t>(size), uint8_t{0});
  return std::string(begin, end);
}

}  // namespace

void appendBinHeader(const binHeaderStruct& header, platform::Data& out) {
  out.reserve(out.size() + kBinHeaderSize);
  out.push_back(0x10);
  out.push_back(0x02);
  appendField(header.sessionID, 32, out);
  appendField(header.token, 32, out);
  appendField(header.source, 16, out);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(header.packageSeq >> shift));
  out.push_back(static_cast<uint8_t>(header.command >> 8));
  out.push_back(static_cast<uint8_t>(header.command));
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<uint8_t>(header.kxNumber >> shift));
  // The fields above take 96 bytes, so these 32 bring the header to kBinHeaderSize.
  out.insert(out.end(), 32, 0);
}

std::optional<binHeaderStruct> parseBinHeader(platform::ByteView body) {
  if (body.size() < kBinHeaderSize || body[0] != 0x10 || body[1] != 0x02) return std::nullopt;
  binHeaderStruct header;
  header.sessionID = readField(body, 2, 32);
  header.token = readField(body, 34, 32);
  header.source = readField(body, 66, 16);
  for (size_t i = 82; i < 86; ++i) header.packageSeq = header.packageSeq << 8 | body[i];
  header.command = static_cast<uint16_t>(body[86] << 8 | body[87]);
  // The cast to 64 bits comes before the shift, which reaches 56 bits and would overflow an int.
  for (size_t i = 0; i < 8; ++i) header.kxNumber |= static_cast<uint64_t>(body[88 + i]) << (8 * i);
  return header;
}
