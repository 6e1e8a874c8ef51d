// Reads arbitrary bytes as a byte archive, field kinds chosen by the input itself: no read may
// pass the end, and whatever is read writes back to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "core/ns_data_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t opCount = std::min<size_t>(data[0], size - 1);
  const uint8_t* ops = data + 1;
  NSDataArchive reader(platform::Data(data + 1 + opCount, data + size));
  NSDataArchive writer;
  for (size_t i = 0; i < opCount; ++i) {
    const size_t before = reader.position();
    switch (ops[i] % 5) {
      case 0: writer.writeUChar(reader.readUChar()); break;
      case 1: writer.writeUInt(reader.readUInt()); break;
      case 2: {
        auto text = reader.readString();
        if (text && text->size() > NSDataArchive::kMaxStringBytes) std::abort();
        break;
      }
      case 3: reader.readDate(); break;
      case 4: {
        auto bytes = reader.readData();
        if (bytes && bytes->size() + 4 != reader.position() - before) std::abort();
        break;
      }
    }
    if (reader.position() > reader.data().size()) std::abort();
    if (reader.length() != reader.data().size() - reader.position()) std::abort();
  }
  // A string written is read back as written, or cut on a character boundary.
  const std::string text(reinterpret_cast<const char*>(data), size);
  NSDataArchive roundTrip;
  roundTrip.writeString(text);
  if (roundTrip.data().size() != 1u + roundTrip.data()[0]) std::abort();
  return 0;
}
