/*
 * Encodes and decodes a sequence of bytes, integers, texts, dates and blobs in one buffer. Writes
 * append at the end and leave the read position alone, while reads consume from that position, so
 * fields must be read in the order and with the types they were written. Dates travel as strings
 * and blobs behind an integer length, so a change to the string or integer form changes them too.
 */
#include "core/ns_data_archive.hpp"

#include "core/base/endian.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/text.hpp"

uint8_t NSDataArchive::readUChar() {
  if (position_ >= data_.size()) return 0;
  return data_[position_++];
}

uint32_t NSDataArchive::readUInt() {
  // The position never passes the size, so this unsigned subtraction cannot wrap.
  if (data_.size() - position_ < 4) {
    position_ = data_.size();
    return 0;
  }
  const uint8_t* at = data_.data() + position_;
  position_ += 4;
  return loadBigEndian<uint32_t>(at);
}

std::optional<std::string> NSDataArchive::readString() {
  if (position_ >= data_.size()) return std::nullopt;
  const size_t length = readUChar();
  if (data_.size() - position_ < length) {
    position_ = data_.size();
    return std::nullopt;
  }
  std::string text(reinterpret_cast<const char*>(data_.data() + position_), length);
  position_ += length;
  // The position has already moved past the text, so a badly encoded one costs only this field and
  // the next read starts in the right place.
  if (!platform::isValidUTF8(text)) return std::nullopt;
  return text;
}

std::optional<platform::Date> NSDataArchive::readDate() {
  const std::optional<std::string> text = readString();
  if (!text || text->empty()) return std::nullopt;
  return NSDataArchiveParseDate(*text);
}

std::optional<platform::Data> NSDataArchive::readData() {
  if (data_.size() - position_ < 4) {
    position_ = data_.size();
    return std::nullopt;
  }
  const uint32_t length = readUInt();
  if (data_.size() - position_ < length) return std::nullopt;
  platform::Data bytes(data_.begin() + std::ptrdiff_t(position_),
                       data_.begin() + std::ptrdiff_t(position_ + length));
  position_ += length;
  return bytes;
}

void NSDataArchive::writeUChar(uint8_t value) { data_.push_back(value); }

void NSDataArchive::writeUInt(uint32_t value) {
  uint8_t bytes[4];
  storeBigEndian(bytes, value);
  data_.insert(data_.end(), bytes, bytes + 4);
}

void NSDataArchive::writeString(std::string_view text) {
  // For 128 two-byte characters (256 bytes) the limit gives 255, which falls inside the last
  // character; the loop steps back to 254 and 127 characters are kept.
  size_t length = std::min(text.size(), kMaxStringBytes);
  // Back off continuation bytes so the cut falls between characters.
  if (length < text.size()) {
    while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
  }
  data_.push_back(uint8_t(length));
  data_.insert(data_.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
}

void NSDataArchive::writeDate(std::optional<platform::Date> date) {
  // A missing date becomes a single zero length byte, which readDate turns back into nothing.
  writeString(date ? NSDataArchiveFormatDate(*date) : std::string());
}

void NSDataArchive::writeData(platform::ByteView bytes) {
  writeUInt(uint32_t(bytes.size()));
  data_.insert(data_.end(), bytes.begin(), bytes.end());
}

namespace {
constexpr std::string_view kArchiveDatePattern = "yyyy-MM-dd HH:mm:ss";
}

std::string NSDataArchiveFormatDate(platform::Date date) { return platform::formatDate(date, kArchiveDatePattern); }

std::optional<platform::Date> NSDataArchiveParseDate(std::string_view text) {
  return platform::parseDate(text, kArchiveDatePattern);
}
