// Feeds arbitrary bytes to every decoder of the serialisation. The first byte picks the decoder:
//   0 a record of every field kind (application's copy)   1 the same (analytics copy)
//   2 a common packet, its head and the three users' reply checks
//   3 a kib frame (application's copy)                     4 a kib frame (analytics copy)
//   5 skipping arbitrary fields (both copies)
// Whatever decodes completely must encode again, and that encoding must decode to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/serialization/analyticskib.hpp"
#include "core/serialization/kib.hpp"
#include "core/serialization/package_exchange.hpp"
#include "tests/core/serialization/sample_records.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

template <class Copy, class Record>
std::vector<char> encodeAll(const Record& record) {
  vsx::VsxOutputStream<vsx::BufferWriter<Copy>> out;
  record.writeTo(out);
  return out.bytes();
}

// Decodes a record; when that succeeds, its encoding must be stable through a second decoding.
template <class Copy, class Record>
void decodeRecord(std::span<const char> input) {
  Record record;
  try {
    vsx::bytesToStruct<Copy>(record, input, vsx::VsxErrorPolicy::Raise);
  } catch (const typename Copy::Exception&) {
    return;
  }
  const std::vector<char> first = encodeAll<Copy>(record);
  Record again;
  vsx::bytesToStruct<Copy>(again, first, vsx::VsxErrorPolicy::Raise);
  require(encodeAll<Copy>(again) == first);
}

void decodePackage(std::span<const char> input) {
  decodeRecord<rul::CopyTraits, Package>(input);
  decodeRecord<rul::CopyTraits, PackageHead>(input);
  const PackageReply groupBuy = acceptGroupBuyReply(input);
  const PackageReply taxi = acceptTaxiReply(input, "CMD_GET_REPLY");
  require(groupBuy.iErrNo == 0 || groupBuy.iErrNo == -1);
  require(taxi.iErrNo >= -2 && taxi.iErrNo <= 0);
  Package package;
  decodeReplyPackage(input, package);
  sample::Inner<rul::CopyTraits> reply;
  rul::bytesToStruct(reply, groupBuy.package.vBody);
}

template <class Packet, class Value>
void tryGet(const Packet& packet, const char* name) {
  Value value{};
  try {
    packet.get(name, value);
  } catch (const std::runtime_error&) {
  }
}

template <class Packet>
void decodeKib(std::span<const char> input) {
  Packet packet;
  try {
    packet.decode(input.data(), input.size());
  } catch (const std::runtime_error&) {
    return;
  }
  tryGet<Packet, int>(packet, "uin");
  tryGet<Packet, long long>(packet, "uin");
  tryGet<Packet, std::string>(packet, "nick");
  tryGet<Packet, std::vector<char>>(packet, "data");
  std::string frame;
  try {
    packet.encode(frame);
  } catch (const std::runtime_error&) {
    return;  // no servant or function name
  }
  Packet again;
  again.decode(frame.data(), frame.size());
  std::string second;
  again.encode(second);
  require(second == frame);
}

template <class Copy>
void skipFields(std::span<const char> input) {
  vsx::VsxInputStream<vsx::BufferReader<Copy>> in(input.data(), input.size());
  try {
    for (int tag = 0; tag < 256 && in.cursor() < in.length(); tag += 17) {
      if (in.skipToTag(static_cast<uint8_t>(tag))) in.skipField(vsx::VsxTypeStructBegin);
    }
  } catch (const typename Copy::Exception&) {
  }
  require(in.cursor() <= in.length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const char> input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: decodeRecord<rul::CopyTraits, sample::Batch<rul::CopyTraits>>(input); break;
    case 1: decodeRecord<analyticsrul::CopyTraits, sample::Record<analyticsrul::CopyTraits>>(input); break;
    case 2: decodePackage(input); break;
    case 3: decodeKib<kib::UniPacket>(input); break;
    case 4: decodeKib<analyticskib::UniPacket>(input); break;
    case 5:
      skipFields<rul::CopyTraits>(input);
      skipFields<analyticsrul::CopyTraits>(input);
      break;
  }
  return 0;
}
