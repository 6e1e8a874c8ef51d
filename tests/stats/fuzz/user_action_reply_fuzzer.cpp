// Feeds arbitrary bytes to the decoder of the statistics upload's reply: whatever it accepts
// re-encodes to a reply that decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "stats/protocol/userop_packets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto reply = userop::acceptUserActionReply(std::span(reinterpret_cast<const char*>(data), size));
  if (!reply) return 0;
  if (reply->iResult != 0) std::abort();
  std::vector<char> body;
  rul::structToBytes(*reply, body, rul::VsxErrorPolicy::Catch);
  const auto again = userop::acceptUserActionReply(userop::encodeReplyPacket(9, "CMD_USER_ACTION", 0, body));
  if (!again || !(*again == *reply)) std::abort();
  return 0;
}
