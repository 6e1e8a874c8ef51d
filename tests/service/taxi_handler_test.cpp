// The local taxi server: a whole order cycle read back by the app's own taxi engine, in process
// with a chosen time and over HTTP on 127.0.0.1, and the requests it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "core/serialization/package.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/url_connection.hpp"
#include "service/http_service.hpp"
#include "service/service_map_data.hpp"
#include "service/sms_inbox.hpp"
#include "service/taxi_handler.hpp"
#include "service/taxi_voice_order.hpp"
#include "taxi/amr/caf_to_amr.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "tests/service/service_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// The fleet is built once and shared. The tests compare positions and taxis read from it directly
// with what the server answers, which only works when both use the same fleet.
std::shared_ptr<const TaxiFleet> sampleFleet() {
  static const std::shared_ptr<const TaxiFleet> fleet = [] {
    std::string error;
    const auto data = ServiceMapData::load(sampleDataRoot(), error);
    // If the map data does not load, the fleet is built from an empty path, and the size check in
    // the first test below shows how many taxis came of it.
    return std::make_shared<const TaxiFleet>(data ? data->dataDirectory() : std::string(), 24);
  }();
  return fleet;
}

// Seconds, as the order cycle shows by expecting lCreateTime to be this times 1000. Every request
// is given its time explicitly, so expiry and arrival are tested without waiting.
constexpr double kTaxiNow = 1797207300;
const std::string kPhone = "13800001234";

// A taxi server whose text messages land in a folder of the test.
struct TaxiServer {
  // Must stay the first member: the inbox is initialised from its path, and members are destroyed
  // in reverse order, so the folder outlives both the inbox and the server.
  testsupport::TemporaryFolder folder;
  std::shared_ptr<SmsInbox> inbox = std::make_shared<SmsInbox>(folder / "sms");
  // The braces list the cities with taxis: the order cycle below finds city 0 open and city 77
  // closed.
  TaxiService server{sampleFleet(), {0}};
  // The inbox has to be in place before the first login request, because codeFor can only read
  // codes that were delivered to it.
  TaxiServer() { server.setSmsInbox(inbox); }
  // The answer's body to a request the app's engine built.
  auto ask(const std::optional<platform::Data>& request, double time) {
    // A missing request is recorded as a failure and then sent as empty data, which the server
    // refuses with an empty body, so the optional is never dereferenced while empty.
    EXPECT_TRUE(request);
    return server.answer(request.value_or(platform::Data()), time).body;
  }
  // The code of the phone's newest message, as its user reads it.
  std::string codeFor(const std::string& phone) const {
    const auto messages = inbox->messages(phone);
    // With no message the code is empty, and a verification that uses it fails in the caller's own
    // check.
    if (messages.empty()) return {};
    std::string code;
    // Collects the first kCodeDigits digits of the text and skips everything else. This relies on
    // the message having no other digits ahead of the code.
    for (char c : messages.back()) {
      if (c >= '0' && c <= '9' && code.size() < TaxiPhoneVerification::kCodeDigits) code += c;
    }
    return code;
  }
};

TEST(TaxiServer, TheFleetDrivesOnTheSampleCitysRoads) {
  const auto fleet = sampleFleet();
  ASSERT_EQ(fleet->size(), 24u);
  // A taxi moves about 8 m a second, and stays where it was at the same time.
  const _ZGLocationCoordinate2D a = fleet->position(3, kTaxiNow);
  const _ZGLocationCoordinate2D b = fleet->position(3, kTaxiNow + 10);
  // A position depends only on the taxi's index and the time, so asking again, even after asking
  // about a later time, gives exactly the same point.
  EXPECT_EQ(fleet->position(3, kTaxiNow), a);
  // Ten seconds at 8 m/s make 80 m along the road. The straight line between the two points is
  // shorter where the road bends, hence the loose lower limit, and the upper one leaves a metre
  // for rounding.
  EXPECT_GT(metersBetween(a, b), 20);
  EXPECT_LE(metersBetween(a, b), 81);
  // The sample city lies in China.
  EXPECT_GT(a.longitude, 73);
  EXPECT_LT(a.longitude, 136);
}

TEST(TaxiServer, StoresHaveOwnersBoundsAndAges) {
  TaxiServer taxiServer;
  using Engine = TaxiProtocolEngine;
  auto ask = [&taxiServer](const std::optional<platform::Data>& request, double time) { return taxiServer.ask(request, time); };
  // Login sends a code to the inbox and codeFor reads it back, so the order of the two requests
  // matters. Returns 0 on success.
  auto verify = [&](const std::string& phone, double time) {
    ask(Engine::getTaxiUserLoginRequestData(phone), time);
    return Engine::parseTaxiVerifyUserResponse(
               ask(Engine::getTaxiVerifyUserRequestData(phone, taxiServer.codeFor(phone)), time))
        .iErrNo();
  };
  // Starting where taxi 5 stands guarantees that a taxi is close to the order.
  const _ZGLocationCoordinate2D start = sampleFleet()->position(5, kTaxiNow);
  // Returns the whole parsed reply, as callers need either the error number or the order id.
  auto submit = [&](const std::string& phone, double time) {
    return Engine::parseTaxiSubmitOrderResponse(ask(Engine::getTaxiSubmitTextOrderRequestData(
        static_cast<float>(start.longitude), static_cast<float>(start.latitude), std::string("起点"), std::string("终点"),
        phone, 5), time));
  };
  ASSERT_EQ(verify(kPhone, kTaxiNow), 0);

  // One phone cannot hold every open order; ids cannot be told from one another.
  std::vector<std::string> ids;
  // Fills the phone's allowance exactly. All orders are submitted at the same time, so none ages
  // out before the next one is counted.
  for (size_t i = 0; i < TaxiService::kMaximumOpenOrdersPerPhone; ++i) {
    const auto order = submit(kPhone, kTaxiNow);
    ASSERT_EQ(order.iErrNo(), 0);
    ids.push_back(order["strOrderId"].asString());
  }
  // One order past the limit gets error 6, and the other phone below shows that the limit is
  // counted per phone.
  EXPECT_EQ(submit(kPhone, kTaxiNow).iErrNo(), 6);
  const std::string other = "13900005678";
  ASSERT_EQ(verify(other, kTaxiNow), 0);
  EXPECT_EQ(submit(other, kTaxiNow).iErrNo(), 0) << "another phone still orders";
  for (const std::string& id : ids) {
    // Equal lengths and a count of one for each id: neither length nor repetition tells the orders
    // apart.
    EXPECT_EQ(id.size(), ids.front().size());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1);
  }
  const std::string& first = ids.front();
  const std::string& second = ids[1];
  // Compares the first eight of the last sixteen characters. A zero-padded counter would fail
  // here, since 0000000000000001 and 0000000000000002 share those eight. Ids must have at least
  // sixteen characters, or the subtraction wraps and substr throws.
  EXPECT_NE(first.substr(first.size() - 16, 8), second.substr(second.size() - 16, 8)) << first << " " << second;

  // A waiting order that no taxi took ages out into the history; the history belongs to a
  // verified phone.
  const double later = kTaxiNow + TaxiService::kWaitingOrderSeconds + 1;
  // One second past the waiting limit the order is no longer open, and asking about it gives 7,
  // the same answer an unknown id gets.
  EXPECT_EQ(Engine::parseTaxiGetReplyResponse(ask(Engine::getTaxiGetReplyRequestData(kPhone, first), later)).iErrNo(), 7);
  const auto history = Engine::parseTaxiGetHistoryInfoResponse(
      ask(Engine::getTaxiGetHistoryInfoRequest(kPhone, 1, std::nullopt, 0, std::nullopt, 0, 20), later));
  ASSERT_TRUE(history.vHistoryInfoList);
  // Only the first order was asked about, yet all of the phone's orders must have moved to the
  // history. The order of the other phone is not among them.
  EXPECT_EQ(history.vHistoryInfoList->size(), TaxiService::kMaximumOpenOrdersPerPhone);
  const std::string stranger = "13700009999";
  const auto foreign = Engine::parseTaxiGetHistoryInfoResponse(
      ask(Engine::getTaxiGetHistoryInfoRequest(stranger, 1, std::nullopt, 0, std::nullopt, 0, 20), later));
  EXPECT_EQ(foreign.iErrNo(), 3) << "a phone that never verified";
  EXPECT_EQ(Engine::parseTaxiDeleteHistoryRecResponse(ask(Engine::getTaxiDeleteHistoryRecRequest(stranger), later)).iErrNo(), 3);
  // Codes sent expire.
  ask(Engine::getTaxiUserLoginRequestData(stranger), later);
  // The code is the right one, sent at the later time and tried one second after its lifetime, so
  // the answer must be kExpired and not the wrong-code error.
  EXPECT_EQ(Engine::parseTaxiVerifyUserResponse(ask(Engine::getTaxiVerifyUserRequestData(
                                                        stranger, taxiServer.codeFor(stranger)),
                                                    later + TaxiPhoneVerification::kCodeSeconds + 1))
                .iErrNo(),
            TaxiPhoneVerification::kExpired);
}

TEST(TaxiServer, AWholeOrderCycle) {
  TaxiServer taxiServer;
  TaxiService& server = taxiServer.server;
  // Expects status 200 even for the refusals in this cycle: a request that decodes is answered
  // normally and carries its refusal in iErrNo. Status 400 is kept for packets that cannot be
  // handled, as in RefusedPackets.
  auto ask = [&server](const std::optional<platform::Data>& request, double time) {
    EXPECT_TRUE(request);
    const ServiceAnswer answer = server.answer(*request, time);
    EXPECT_EQ(answer.status, 200) << answer.error;
    return answer.body;
  };
  using Engine = TaxiProtocolEngine;
  EXPECT_EQ(Engine::parseTaxiUserLoginResponse(ask(Engine::getTaxiUserLoginRequestData(kPhone), kTaxiNow)).iErrNo(), 0);
  // A wrong guess does not use up the code: the code sent by the login above still verifies the
  // phone a few lines below.
  EXPECT_EQ(Engine::parseTaxiVerifyUserResponse(ask(Engine::getTaxiVerifyUserRequestData(kPhone, std::string("0000000")), kTaxiNow))
                .iErrNo(),
            TaxiPhoneVerification::kWrongCode);
  // Submitting before the phone is verified is refused.
  const _ZGLocationCoordinate2D start = sampleFleet()->position(5, kTaxiNow);
  // The protocol carries coordinates as float, so the narrowed values are kept for the comparison
  // with the arrived taxi's position later on.
  const float lng = static_cast<float>(start.longitude);
  const float lat = static_cast<float>(start.latitude);
  const auto early = Engine::parseTaxiSubmitOrderResponse(ask(Engine::getTaxiSubmitTextOrderRequestData(
      lng, lat, std::string("起点"), std::string("终点"), kPhone, 5), kTaxiNow));
  // Error 3 also answers a phone that never asked for a code. A failed attempt counts for nothing.
  EXPECT_EQ(early.iErrNo(), 3);
  EXPECT_EQ(Engine::parseTaxiVerifyUserResponse(ask(Engine::getTaxiVerifyUserRequestData(kPhone, taxiServer.codeFor(kPhone)), kTaxiNow))
                .iErrNo(),
            0);

  const auto open = Engine::parseTaxiCheckValidCityResultResponse(ask(Engine::getTaxiCheckValidCityRequest(std::string("0"), std::nullopt), kTaxiNow));
  EXPECT_EQ(open["iOpenFlag"].asInt(), 1);
  const auto closed = Engine::parseTaxiCheckValidCityResultResponse(ask(Engine::getTaxiCheckValidCityRequest(std::string("77"), std::nullopt), kTaxiNow));
  // A city without taxis is a normal answer with the flag at 0, not an error.
  EXPECT_EQ(closed["iOpenFlag"].asInt(), 0);

  const auto nearby = Engine::parseTaxiNearbyTaxiInfoResponse(ask(Engine::getTaxiGetNearbyTaxiInfoRequestData(kPhone, lng, lat), kTaxiNow));
  ASSERT_EQ(nearby.iErrNo(), 0);
  // Has to stop the test here, as the lines below dereference the list and its first entry.
  ASSERT_TRUE(nearby.vTaxiInfoList && !nearby.vTaxiInfoList->empty());
  EXPECT_LE(nearby.vTaxiInfoList->size(), TaxiService::kMaximumNearby);
  EXPECT_EQ(nearby.vTaxiInfoList->front()->strTaxiNo, sampleFleet()->taxi(5).taxiNo);  // the one at the spot

  const auto submitted = Engine::parseTaxiSubmitOrderResponse(ask(Engine::getTaxiSubmitTextOrderRequestData(
      lng, lat, std::string("起点"), std::string("终点"), kPhone, 5), kTaxiNow));
  ASSERT_EQ(submitted.iErrNo(), 0);
  const std::string order = submitted["strOrderId"].asString();
  ASSERT_FALSE(order.empty());
  EXPECT_GE(submitted["iPushNum"].asInt(), 1);

  // After one second no driver has taken the order: its state is 0, and asking where the taxi is
  // gives error 8 until one has.
  const auto waiting = Engine::parseTaxiGetReplyResponse(ask(Engine::getTaxiGetReplyRequestData(kPhone, order), kTaxiNow + 1));
  EXPECT_EQ(waiting["iOrderState"].asInt(), 0);
  EXPECT_EQ(Engine::parseTaxiGetRealTimeTaxiInfoResponse(ask(Engine::getTaxiGetRealTimeTaxiInfoRequestData(order), kTaxiNow + 1)).iErrNo(), 8);

  // No request was made between one second and six seconds, so the acceptance follows from the
  // time passed in and not from how often the app polls.
  const auto accepted = Engine::parseTaxiGetReplyResponse(ask(Engine::getTaxiGetReplyRequestData(kPhone, order), kTaxiNow + 6));
  EXPECT_EQ(accepted["iOrderState"].asInt(), 1);
  EXPECT_EQ(accepted["strOrderId"].asString(), order);
  EXPECT_FALSE(accepted["strDriveName"].asString().empty());
  EXPECT_FALSE(accepted["strDriverPhoneNum"].asString().empty());

  // An hour is far more than the drive takes, so the taxi has arrived and is reported at the
  // passenger's own longitude.
  const auto arrived = Engine::parseTaxiGetRealTimeTaxiInfoResponse(ask(Engine::getTaxiGetRealTimeTaxiInfoRequestData(order), kTaxiNow + 3600));
  EXPECT_EQ(arrived["iIsArrived"].asInt(), 1);
  // The order travelled with a float longitude, so the answer is narrowed to float too. Comparing
  // it with the fleet's double would show a rounding difference.
  EXPECT_FLOAT_EQ(static_cast<float>(arrived["fLng"].asDouble()), lng);

  // Setting result 2 closes the order, which takes it out of the open ones, so the reply query
  // after it gives 7, and puts it in the history.
  EXPECT_EQ(Engine::parseTaxiSetOrderResultResponse(ask(Engine::getTaxiSetOrderResultRequest(order, 2), kTaxiNow + 3700)).iErrNo(), 0);
  EXPECT_EQ(Engine::parseTaxiGetReplyResponse(ask(Engine::getTaxiGetReplyRequestData(kPhone, order), kTaxiNow + 3701)).iErrNo(), 7);

  const auto history = Engine::parseTaxiGetHistoryInfoResponse(
      ask(Engine::getTaxiGetHistoryInfoRequest(kPhone, 1, std::nullopt, 0, std::nullopt, 0, 20), kTaxiNow + 3702));
  ASSERT_TRUE(history.vHistoryInfoList);
  ASSERT_EQ(history.vHistoryInfoList->size(), 1u);
  const auto& entry = *history.vHistoryInfoList->front();
  EXPECT_EQ(entry.strOrderId, order);
  EXPECT_EQ(entry.strRouteStart, "起点");
  EXPECT_EQ(entry.strRouteEnd, "终点");
  // The history counts in milliseconds. The cast comes before the multiplication, so 1797207300
  // becomes 1797207300000 in 64-bit integers.
  EXPECT_EQ(entry.lCreateTime, static_cast<int64_t>(kTaxiNow) * 1000);
  // The history entry holds the driver's number, the one given at acceptance, and not the
  // passenger's kPhone.
  EXPECT_EQ(entry.strPhoneNum, accepted["strDriverPhoneNum"].asString());

  EXPECT_EQ(Engine::parseTaxiDeleteHistoryRecResponse(ask(Engine::getTaxiDeleteHistoryRecRequest(kPhone), kTaxiNow)).iErrNo(), 0);
  const auto emptied = Engine::parseTaxiGetHistoryInfoResponse(
      ask(Engine::getTaxiGetHistoryInfoRequest(kPhone, 1, std::nullopt, 0, std::nullopt, 0, 20), kTaxiNow));
  EXPECT_TRUE(emptied.vHistoryInfoList->empty());
}

// Speaks as the device whose id the heads carry, for the life of the object.
struct AsDevice {
  // Replaces the source of client fields for the whole process. The lambda keeps its own copy of
  // the id, so the caller's string need not live on.
  explicit AsDevice(std::string id) {
    TaxiProtocolEngine::setClientFieldsSource([id] { return TaxiClientFields{std::nullopt, std::string("P"), id, std::nullopt}; });
  }
  // Resets to no source instead of restoring the previous one. Two of these must therefore not be
  // nested: the inner one's end would also take the outer one's id away.
  ~AsDevice() { TaxiProtocolEngine::setClientFieldsSource(nullptr); }
};

// A client that never verified a number names one that another client verified: every request
// about the number is refused and changes nothing (before, the number alone was enough to read and
// delete its history and to order taxis on it).
TEST(TaxiServer, WhatIsAskedAboutANumberIsAnsweredOnlyToTheClientThatVerifiedIt) {
  TaxiServer taxiServer;
  using Engine = TaxiProtocolEngine;
  auto ask = [&taxiServer](const std::optional<platform::Data>& request, double time) { return taxiServer.ask(request, time); };
  const _ZGLocationCoordinate2D start = sampleFleet()->position(5, kTaxiNow);
  const float lng = static_cast<float>(start.longitude), lat = static_cast<float>(start.latitude);
  std::string order;
  {
    // The inner scope ends the owner's identity before any stranger speaks, while the server and
    // its orders live on.
    AsDevice owner("owner-device");
    ask(Engine::getTaxiUserLoginRequestData(kPhone), kTaxiNow);
    ASSERT_EQ(Engine::parseTaxiVerifyUserResponse(ask(Engine::getTaxiVerifyUserRequestData(kPhone, taxiServer.codeFor(kPhone)), kTaxiNow))
                  .iErrNo(),
              0);
    // One ride in the history, one order open.
    const auto ride = Engine::parseTaxiSubmitOrderResponse(ask(Engine::getTaxiSubmitTextOrderRequestData(
        lng, lat, std::string("起点"), std::string("终点"), kPhone, 5), kTaxiNow));
    ASSERT_EQ(ride.iErrNo(), 0);
    // Closing the first ride puts it in the history. The second order stays open, so the strangers
    // have one of each to aim at.
    ask(Engine::getTaxiSetOrderResultRequest(ride["strOrderId"].asString(), 2), kTaxiNow + 1);
    const auto open = Engine::parseTaxiSubmitOrderResponse(ask(Engine::getTaxiSubmitTextOrderRequestData(
        lng, lat, std::string("起点"), std::string("终点"), kPhone, 5), kTaxiNow + 2));
    ASSERT_EQ(open.iErrNo(), 0);
    order = open["strOrderId"].asString();
  }
  const auto historyOf = [&](double time) {
    return Engine::parseTaxiGetHistoryInfoResponse(
        ask(Engine::getTaxiGetHistoryInfoRequest(kPhone, 1, std::nullopt, 0, std::nullopt, 0, 20), time));
  };
  // The requests are stored as functions because the device id is read while a request is built.
  // They are defined here under no identity and run below under each stranger's.
  struct Case {
    const char* what;
    std::function<int()> request;
    int expected;
  };
  // Following the order gives 7, the answer for an unknown id, so the reply does not reveal that
  // the order exists. The verification sends the code that was really delivered to the owner, yet
  // gets kNoCode, because no code is waiting for this client.
  const std::vector<Case> cases = {
      {"read the history", [&] { return historyOf(kTaxiNow + 3).iErrNo(); }, 3},
      {"delete the history",
       [&] { return Engine::parseTaxiDeleteHistoryRecResponse(ask(Engine::getTaxiDeleteHistoryRecRequest(kPhone), kTaxiNow + 3)).iErrNo(); },
       3},
      {"submit an order",
       [&] {
         return Engine::parseTaxiSubmitOrderResponse(ask(Engine::getTaxiSubmitTextOrderRequestData(
             lng, lat, std::string("起点"), std::string("终点"), kPhone, 5), kTaxiNow + 3)).iErrNo();
       },
       3},
      {"follow the open order", [&] {
         return Engine::parseTaxiGetReplyResponse(ask(Engine::getTaxiGetReplyRequestData(kPhone, order), kTaxiNow + 3)).iErrNo();
       }, 7},
      {"verify with a guessed code",
       [&] { return Engine::parseTaxiVerifyUserResponse(ask(Engine::getTaxiVerifyUserRequestData(kPhone, taxiServer.codeFor(kPhone)), kTaxiNow + 3)).iErrNo(); },
       TaxiPhoneVerification::kNoCode},
  };
  // Every case runs under both ids, so a head with an empty id gains no more than one with a wrong
  // id.
  for (const char* stranger : {"stranger-device", ""}) {
    AsDevice as(stranger);
    for (const Case& c : cases) EXPECT_EQ(c.request(), c.expected) << c.what << " as \"" << stranger << "\"";
  }
  // The owner's history and order are as they were.
  AsDevice owner("owner-device");
  const auto history = historyOf(kTaxiNow + 4);
  EXPECT_EQ(history.iErrNo(), 0);
  ASSERT_TRUE(history.vHistoryInfoList);
  // Exactly one ride: the strangers' delete did not remove it, and the open order is not counted
  // before it is closed.
  EXPECT_EQ(history.vHistoryInfoList->size(), 1u);
  EXPECT_EQ(Engine::parseTaxiGetReplyResponse(ask(Engine::getTaxiGetReplyRequestData(kPhone, order), kTaxiNow + 4)).iErrNo(), 0);
}

TEST(TaxiServer, RefusedPackets) {
  TaxiServer taxiServer;
  TaxiService& server = taxiServer.server;
  Package foreign;
  foreign.iProtocol = 11;
  foreign.strCmd = "CMD_USER_LOGIN";
  std::vector<char> foreignBytes;
  rul::structToBytes(foreign, foreignBytes);
  // The two packets each differ in one respect: the first names a login command under protocol 11,
  // this one an unlisted command under protocol 10. Neither the protocol nor the command is enough
  // by itself.
  Package unknown = foreign;
  unknown.iProtocol = 10;
  unknown.strCmd = "CMD_OPEN_DOORS";
  std::vector<char> unknownBytes;
  rul::structToBytes(unknown, unknownBytes);
  // The last case is a single byte over the limit. It is built with parentheses because braces
  // would make a list of two bytes.
  const std::vector<std::pair<const char*, platform::Data>> cases = {
      {"nothing", {}},
      {"not a packet", {0xFF, 0x00, 0x13}},
      {"another protocol", platform::Data(foreignBytes.begin(), foreignBytes.end())},
      {"a command not in the table", platform::Data(unknownBytes.begin(), unknownBytes.end())},
      {"too large", platform::Data(TaxiService::kMaximumBodyBytes + 1, 0x0C)},
  };
  for (const auto& [what, body] : cases) {
    const ServiceAnswer answer = server.answer(body, kTaxiNow);
    EXPECT_EQ(answer.status, 400) << what;
    EXPECT_TRUE(answer.body.empty()) << what;
  }
  // Orders of unknown ids and phones that are not numbers.
  using Engine = TaxiProtocolEngine;
  // These packets decode, so they are answered in the protocol and not with status 400: 7 for an
  // order id nobody holds, 1 for a phone that is not a number.
  EXPECT_EQ(Engine::parseTaxiGetReplyResponse(server.answer(*Engine::getTaxiGetReplyRequestData(kPhone, std::string("T1")), kTaxiNow).body).iErrNo(), 7);
  EXPECT_EQ(Engine::parseTaxiUserLoginResponse(server.answer(*Engine::getTaxiUserLoginRequestData(std::string("12ab")), kTaxiNow).body).iErrNo(), 1);
}

TEST(TaxiServer, VoiceOrdersCarryAmrThatDecodes) {
  testsupport::TemporaryFolder folder;
  const auto inbox = std::make_shared<SmsInbox>(folder / "sms");
  // This server has its own city list and inbox, so the phone must be verified afresh before it
  // may order.
  TaxiService server(sampleFleet(), {5});
  server.setSmsInbox(inbox);
  using Engine = TaxiProtocolEngine;
  auto ask = [&server](const std::optional<platform::Data>& request) {
    EXPECT_TRUE(request);
    return server.answer(*request, kTaxiNow).body;
  };
  ask(Engine::getTaxiUserLoginRequestData(kPhone));
  const std::vector<std::string> messages = inbox->messages(kPhone);
  // Stops here when no message arrived, since back() on an empty list is undefined.
  ASSERT_FALSE(messages.empty());
  std::string code;
  for (char c : messages.back()) {
    if (c >= '0' && c <= '9' && code.size() < TaxiPhoneVerification::kCodeDigits) code += c;
  }
  ask(Engine::getTaxiVerifyUserRequestData(kPhone, code));
  const _ZGLocationCoordinate2D start = sampleFleet()->position(5, kTaxiNow);
  // 8000 samples at 8000 Hz make one second. The step of 0.2 radians a sample is a tone of about
  // 255 Hz, and the peak of 6000 stays well inside int16_t.
  std::vector<int16_t> tone(8000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(6000 * std::sin(i * 0.2));
  const std::vector<uint8_t> amr = *taxiamr::cafToAmr(taxiamr::cafFileForPcm16Mono(tone, 8000), 1, 16);
  std::vector<uint8_t> cut = amr;
  // Losing five bytes leaves a correct header and whole frames up to the last one, so only a check
  // that walks through all the frames notices it.
  cut.resize(cut.size() - 5);
  // Has the length of the good recording, so it cannot be refused for its size, but does not begin
  // with the AMR header.
  std::vector<uint8_t> notAmr(amr.size(), 0x3C);
  // The first six bytes are the header "#!AMR\n" alone: a valid start with no sound behind it.
  std::vector<uint8_t> magicOnly(amr.begin(), amr.begin() + 6);
  const std::vector<std::uint8_t> tooLong(TaxiVoiceOrder::kMaximumBytes + 1, 0);
  struct Case {
    const char* what;
    const std::vector<uint8_t>* voice;
    int errNo;
  };
  const Case cases[] = {{"one second of AMR-NB", &amr, 0},
                        {"a frame cut short", &cut, 9},
                        {"not AMR", &notAmr, 9},
                        {"no frames", &magicOnly, 9},
                        {"too long", &tooLong, 9}};
  for (const Case& c : cases) {
    const auto reply = Engine::parseTaxiSubmitOrderResponse(ask(Engine::getTaxiSubmitVoiceOrderRequestData(
        static_cast<float>(start.longitude), static_cast<float>(start.latitude), std::string("我的位置"), kPhone, 0,
        platform::Data(c.voice->begin(), c.voice->end()))));
    EXPECT_EQ(reply.iErrNo(), c.errNo) << c.what;
    // Only an accepted recording has an order to close. Closing it at once leaves the phone with
    // no open order, so the refusals that follow come from the recordings and not from the limit
    // on open orders.
    if (c.errNo == 0) {
      const std::string order = reply["strOrderId"].asString();
      EXPECT_EQ(Engine::parseTaxiSetOrderResultResponse(ask(Engine::getTaxiSetOrderResultRequest(order, 4))).iErrNo(), 0);
    }
  }
}

TEST(TaxiServer, OverHTTPOnThePacketService) {
  testsupport::TemporaryFolder folder;
  const auto inbox = std::make_shared<SmsInbox>(folder / "sms");
  // sampleService() is shared by the tests of this program, so the inbox set here has to be taken
  // out again at the end.
  sampleService().taxi().setSmsInbox(inbox);
  HttpService http(sampleService(), [](std::string_view) {});
  // Port 0 lets the system choose a free port, and bind returns the one chosen, so the test does
  // not collide with a running service.
  const int port = http.bind(0);
  // The last check that may leave the test early. Once the thread runs, returning without the join
  // would destroy a joinable std::thread and end the whole program, so the later checks are
  // EXPECT.
  ASSERT_GT(port, 0);
  std::thread serving([&http] { http.serve(); });
  // Points the app's own address lookup at this server, so the requests take the same way as in
  // the app.
  platform::Settings::shared().setOverrideForTesting(kPacketServiceServerSetting,
                                                     "http://127.0.0.1:" + std::to_string(port) + "/");
  auto post = [](const std::optional<platform::Data>& body) {
    platform::URLRequest request(serverURL(kPacketServiceServerSetting, ""));
    request.setHTTPMethod("POST");
    request.setHTTPBody(body);
    const auto loaded = platform::URLConnection::sendSynchronousRequest(request);
    EXPECT_TRUE(loaded.ok());
    // A failed connection gives empty data, which lets the test run on to its clean-up.
    return loaded.ok() ? loaded.value().data : platform::Data();
  };
  const auto login = TaxiProtocolEngine::parseTaxiUserLoginResponse(post(TaxiProtocolEngine::getTaxiUserLoginRequestData(kPhone)));
  EXPECT_EQ(login.iErrNo(), 0);
  // Exactly one message: the login reached the shared service's taxi server through HTTP and was
  // handled once.
  EXPECT_EQ(inbox->messages(kPhone).size(), 1u);
  // The sample city, 合肥, is 5 in the product's city table; 芜湖 (7) has no taxis.
  const auto city = TaxiProtocolEngine::parseTaxiCheckValidCityResultResponse(
      post(TaxiProtocolEngine::getTaxiCheckValidCityRequest(std::string("5"), std::string())));
  EXPECT_EQ(city["iOpenFlag"].asInt(), 1);
  const auto closed = TaxiProtocolEngine::parseTaxiCheckValidCityResultResponse(
      post(TaxiProtocolEngine::getTaxiCheckValidCityRequest(std::string("7"), std::string())));
  EXPECT_EQ(closed.iErrNo(), 0);
  EXPECT_EQ(closed["iOpenFlag"].asInt(), 0);
  // The override is global and names a port that is about to close, so it must not outlast this
  // test.
  platform::Settings::shared().clearOverridesForTesting();
  // The kept connection first, so the server does not wait out its keep-alive.
  platform::URLConnection::closeIdleConnections();
  // The stop comes before the join, which waits until serve() returns.
  http.stop();
  serving.join();
  // The shared service outlives this test and its temporary folder, so later tests must not find
  // it delivering into that folder.
  sampleService().taxi().setSmsInbox(nullptr);
}

}  // namespace
