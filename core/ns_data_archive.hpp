#pragma once
// The small sequential byte format in which managers save their state: fields are appended in
// order and read back in the same order. No header, tags or types; each owner defines its file.
//   unsigned char  1 byte
//   unsigned int   4 bytes, big-endian
//   string         1 length byte n (at most 255), then n UTF-8 bytes
//   date           a string "yyyy-MM-dd HH:mm:ss" in the device's time zone
//   data           4-byte big-endian length n, then n bytes
// Reads never pass the end of the data: a read that would stops at the end and gives 0, nothing
// or an empty value. One thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"
#include "platform/foundation/date.hpp"

class NSDataArchive {
 public:
  static constexpr size_t kMaxStringBytes = 255;

  explicit NSDataArchive(platform::Data data = {}) : data_(std::move(data)) {}
  static std::shared_ptr<NSDataArchive> archiveWithData(platform::Data data) {
    return std::make_shared<NSDataArchive>(std::move(data));
  }

  // 0 at the end of the data.
  uint8_t readUChar();
  // 0 when fewer than 4 bytes are left (the position then goes to the end).
  uint32_t readUInt();
  // Nothing when the bytes are not UTF-8 (the position still advances) or the declared length
  // passes the end (the position goes to the end).
  std::optional<std::string> readString();
  // Nothing for an empty string or text that is not a date in the archive's pattern.
  std::optional<platform::Date> readDate();
  // Nothing when fewer bytes than the declared length remain; the position then stays just
  // after the length.
  std::optional<platform::Data> readData();

  void writeUChar(uint8_t value);
  void writeUInt(uint32_t value);
  // Text longer than 255 UTF-8 bytes is cut at the last whole character that fits, so the length
  // byte always matches the bytes that follow. An empty string stands for nil.
  void writeString(std::string_view text);
  // Nothing writes an empty string.
  void writeDate(std::optional<platform::Date> date);
  void writeData(platform::ByteView bytes);

  // The bytes from the read position on.
  const uint8_t* bytes() const { return data_.data() + position_; }
  uint32_t length() const { return uint32_t(data_.size() - position_); }
  size_t position() const { return position_; }

  const platform::Data& data() const { return data_; }
  void setData(platform::Data data) {
    data_ = std::move(data);
    position_ = 0;
  }

 private:
  platform::Data data_;
  size_t position_ = 0;
};

// The archive's date text, in the device's time zone; exposed for the owners' tests.
std::string NSDataArchiveFormatDate(platform::Date date);
std::optional<platform::Date> NSDataArchiveParseDate(std::string_view text);
