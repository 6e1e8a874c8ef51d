// Damaged share messages from a pasteboard: reading one gives a message or an error, never a
// crash; what reads back archives again and reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "share/sdk/kx/kx_api_coding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto message = unarchiveKXApiMessage(platform::ByteView(data, size));
  if (!message.ok()) return 0;
  auto again = archiveKXApiMessage(**message);
  if (!again.ok()) abort();
  auto back = unarchiveKXApiMessage(*again);
  if (!back.ok() || (*back)->type != (*message)->type || bool((*back)->object) != bool((*message)->object)) abort();
  if ((*back)->object && std::string((*back)->object->className()) != (*message)->object->className()) abort();
  return 0;
}
