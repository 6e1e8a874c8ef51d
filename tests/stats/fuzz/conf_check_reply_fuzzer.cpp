// Feeds arbitrary bytes to the decoder of configuration replies: an accepted reply has result 0
// and re-encodes to the same entries; a refused one carries no entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "stats/protocol/userop_packets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto reply = userop::decodeConfCheckReply(std::span(reinterpret_cast<const char*>(data), size));
  using Outcome = userop::ConfCheckReply::Outcome;
  if (reply.outcome != Outcome::Accepted) {
    if (!reply.response.vData.empty()) std::abort();
    return 0;
  }
  if (reply.response.iResult != 0) std::abort();
  std::vector<char> body;
  rul::structToBytes(reply.response, body, rul::VsxErrorPolicy::Catch);
  const auto again = userop::decodeConfCheckReply(userop::encodeReplyPacket(8, "CMD_ConfCheck", 0, body));
  if (again.outcome != Outcome::Accepted || !(again.response == reply.response)) std::abort();
  return 0;
}
