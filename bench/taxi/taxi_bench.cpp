// Taxi packets per command: building a request packet and parsing a reply packet with the
// engine, for the small commands and for the list replies (ten taxis, twenty history entries).
#include <benchmark/benchmark.h>

#include "core/serialization/package_exchange.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"

namespace {

// Serialises the record into a body, wraps it with a head and the command name, and copies the
// result into platform::Data. The parse benchmarks call it before their loops, so encoding is not
// part of their times.
template <class Record>
platform::Data replyPacket(const char* command, const Record& record) {
  std::vector<char> body;
  rul::structToBytes(record, body);
  PackageHead head;
  // A fixed time instead of the clock's keeps the packet the same from run to run.
  head.lTime = 1400000000;
  const std::vector<char> bytes =
      encodePackage({PackageProtocolTaxi, command, "vurn", "0"}, head, std::move(body), rul::VsxErrorPolicy::Catch);
  return platform::Data(bytes.begin(), bytes.end());
}

// The client fields source is set on the engine, not on this benchmark, so it is installed before
// the loop and replaced with nullptr after it; otherwise its captured-nothing lambda would still
// be in place for the benchmarks that follow.
void BuildLogin(benchmark::State& state) {
  TaxiProtocolEngine::setClientFieldsSource([] {
    return TaxiClientFields{std::string("北京市"), std::string("x86_64"), std::string("5B1E0C4A-0000-4000-8000-000000000000"),
                            std::string("5.2.0")};
  });
  // The phone string is built anew in each pass, so its construction is timed along with the
  // packet.
  for (auto _ : state) benchmark::DoNotOptimize(TaxiProtocolEngine::getTaxiUserLoginRequestData(std::string("13800001234")));
  TaxiProtocolEngine::setClientFieldsSource(nullptr);
}
BENCHMARK(BuildLogin);

void BuildTextOrder(benchmark::State& state) {
  // Default-constructed fields, unlike the filled ones of BuildLogin, so the two results differ by
  // more than their commands.
  TaxiProtocolEngine::setClientFieldsSource([] { return TaxiClientFields{}; });
  for (auto _ : state) {
    benchmark::DoNotOptimize(TaxiProtocolEngine::getTaxiSubmitTextOrderRequestData(
        116.39f, 39.9f, std::string("西单北大街"), std::string("北京西站"), std::string("13800001234"), 10));
  }
  TaxiProtocolEngine::setClientFieldsSource(nullptr);
}
BENCHMARK(BuildTextOrder);

// Installs no client fields source of its own. The two std::nullopt arguments leave those optional
// values out of the request.
void BuildHistoryRequest(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(TaxiProtocolEngine::getTaxiGetHistoryInfoRequest(std::string("13800001234"), 1, std::nullopt,
                                                                              1386000000000LL, std::nullopt, 0, 20));
  }
}
BENCHMARK(BuildHistoryRequest);

void ParseGetReply(benchmark::State& state) {
  taxi::GetReplyResponse reply;
  reply.iOrderState = 1;
  reply.strOrderId = "T1797207300-1";
  reply.strDriveName = "王师傅";
  reply.strTaxiNo = "B·T1037";
  reply.strDriverPhoneNum = "13900000001";
  const platform::Data bytes = replyPacket("CMD_GET_REPLY", reply);
  // The same bytes are parsed in each pass; DoNotOptimize keeps the compiler from dropping a
  // result nobody reads.
  for (auto _ : state) benchmark::DoNotOptimize(TaxiProtocolEngine::parseTaxiGetReplyResponse(bytes));
}
BENCHMARK(ParseGetReply);

void ParseNearbyTen(benchmark::State& state) {
  taxi::NearbyTaxiInfoResponse reply;
  // Only the second value changes between entries, from 116.3 for i = 0 to about 116.309 for i =
  // 9.
  for (int i = 0; i < 10; ++i) reply.vTaxiInfoList.push_back({{}, 116.3f + i * 0.001f, 39.9f, "王师傅", "B·T1037", "城区出租汽车公司", ""});
  const platform::Data bytes = replyPacket("CMD_GET_NEARBY", reply);
  for (auto _ : state) benchmark::DoNotOptimize(TaxiProtocolEngine::parseTaxiNearbyTaxiInfoResponse(bytes));
}
BENCHMARK(ParseNearbyTen);

void ParseHistoryTwenty(benchmark::State& state) {
  taxi::GetHistoryInfoResponse reply;
  for (int i = 0; i < 20; ++i) {
    taxi::HistoryInfo entry;
    // Ids run from T0 to T19 and creation times rise by one per entry, so the entries differ while
    // their phone number and route texts stay the same.
    entry.strOrderId = "T" + std::to_string(i);
    entry.strPhoneNum = "13900000001";
    entry.strRouteStart = "西单北大街";
    entry.strRouteEnd = "北京西站";
    entry.lCreateTime = 1386000000000LL + i;
    reply.vHistoryInfoList.push_back(entry);
  }
  const platform::Data bytes = replyPacket("CMD_GET_HISTORY_INFO", reply);
  for (auto _ : state) benchmark::DoNotOptimize(TaxiProtocolEngine::parseTaxiGetHistoryInfoResponse(bytes));
}
BENCHMARK(ParseHistoryTwenty);

}  // namespace
