/*
 * Assembles ZIP archives in memory, one header field at a time. For each entry the local header
 * and data go into the archive, while its central directory record collects in a second buffer.
 * That buffer is appended after the last entry and followed by the end record. A test can override
 * single fields, so the headers can disagree with the data or with each other.
 */
#include "zip_builder.hpp"

#include <zlib.h>

namespace core_test {
namespace {

// ZIP numbers are little-endian: 0x04034b50 is written as the bytes 50 4b 03 04.
void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}
void putText(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

std::vector<uint8_t> rawDeflate(const std::vector<uint8_t>& bytes) {
  z_stream stream{};
  // Negative window bits make zlib leave out its own header and checksum, as ZIP needs the bare
  // deflate stream.
  deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Sized from deflateBound, so the single Z_FINISH call has room for the whole stream; the buffer
  // is then cut to what was written.
  std::vector<uint8_t> out(deflateBound(&stream, uLong(bytes.size())) + 16);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = uInt(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::vector<uint8_t> buildZip(const std::vector<ZipEntrySpec>& entries, const std::string& comment) {
  std::vector<uint8_t> archive;
  std::vector<uint8_t> central;
  for (const ZipEntrySpec& entry : entries) {
    const uint32_t offset = uint32_t(archive.size());
    const std::vector<uint8_t> data =
        entry.rawData ? *entry.rawData : (entry.method == 8 ? rawDeflate(entry.contents) : entry.contents);
    // The checksum covers the uncompressed contents. Replacing the data through rawData therefore
    // leaves it unchanged.
    const uint32_t crc = entry.declaredCrc32.value_or(
        uint32_t(crc32(0, entry.contents.data(), uInt(entry.contents.size()))));
    const uint32_t size = entry.declaredUncompressedSize.value_or(uint32_t(entry.contents.size()));
    // Bit 3 tells readers that the checksum and sizes follow the data, so the local header carries
    // zeros for them. The central directory still has the full values.
    const uint16_t flags = uint16_t((entry.sizesInDataDescriptor ? 0x0008 : 0) | entry.extraFlags);
    const std::string& localName = entry.localName ? *entry.localName : entry.name;

    put32(archive, 0x04034b50);
    put16(archive, 20);
    put16(archive, flags);
    put16(archive, entry.method);
    put16(archive, 0);
    put16(archive, 0x21);
    put32(archive, entry.sizesInDataDescriptor ? 0 : crc);
    put32(archive, entry.sizesInDataDescriptor ? 0 : uint32_t(data.size()));
    put32(archive, entry.sizesInDataDescriptor ? 0 : size);
    put16(archive, uint16_t(localName.size()));
    put16(archive, 0);
    putText(archive, localName);
    archive.insert(archive.end(), data.begin(), data.end());
    if (entry.sizesInDataDescriptor) {
      put32(archive, 0x08074b50);
      put32(archive, crc);
      put32(archive, uint32_t(data.size()));
      put32(archive, size);
    }

    put32(central, 0x02014b50);
    put16(central, 0x031e);
    put16(central, 20);
    put16(central, flags);
    put16(central, entry.method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, entry.declaredCompressedSize.value_or(uint32_t(data.size())));
    put32(central, size);
    put16(central, uint16_t(entry.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    // Unix permissions sit in the upper half of the external attributes: 0100644 octal is 0x81a4
    // and is stored as 0x81a40000.
    put32(central, entry.unixMode << 16);
    // Where this entry's local header began, noted before anything was written for it, unless the
    // test points it elsewhere.
    put32(central, entry.localHeaderOffset.value_or(offset));
    putText(central, entry.name);
  }
  // Must be measured before the directory is appended, since the end record has to point at the
  // directory's start.
  const uint32_t centralOffset = uint32_t(archive.size());
  archive.insert(archive.end(), central.begin(), central.end());
  put32(archive, 0x06054b50);
  put16(archive, 0);
  put16(archive, 0);
  // The count is written twice, for this disk and for the whole archive; with a single disk they
  // are equal.
  put16(archive, uint16_t(entries.size()));
  put16(archive, uint16_t(entries.size()));
  put32(archive, uint32_t(central.size()));
  put32(archive, centralOffset);
  put16(archive, uint16_t(comment.size()));
  putText(archive, comment);
  return archive;
}

}  // namespace core_test
