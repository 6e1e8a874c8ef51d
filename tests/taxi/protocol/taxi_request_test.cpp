// Requests: every builder's packet and record, byte for byte, and the missing-argument rules.
#include <gtest/gtest.h>

#include "platform/foundation/clock.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "tests/taxi/protocol/taxi_test_support.hpp"

namespace {

using taxitest::bytesOf;
using taxitest::charsOf;
using taxitest::headOf;
using taxitest::packageOf;

// Pins the two process-wide inputs a request head depends on, the clock and the source of the
// client fields, so that the same arguments give the same bytes. The tests then call the static
// builders of TaxiProtocolEngine and either compare the whole packet, unpack it with packageOf and
// headOf to look at single fields, or check that no packet came back. Both inputs are static
// state, so they have to be set before a builder runs and cleared after the test.
class TaxiRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    // 1.9 s past a whole second: the head carries the whole second.
    platform::Clock::setCurrent(std::make_shared<platform::ManualClock>(1400000001.9));
    // A different letter for each field, so a value written in its neighbour's place shows up as a
    // wrong letter.
    TaxiProtocolEngine::setClientFieldsSource([] {
      return TaxiClientFields{std::string("C"), std::string("P"), std::string("D"), std::string("V")};
    });
  }
  void TearDown() override {
    // Null takes the lambda out again; the source is static and would otherwise stay in force for
    // whichever test runs next in the process.
    TaxiProtocolEngine::setClientFieldsSource(nullptr);
    platform::Clock::setCurrent(nullptr);
  }
};

TEST_F(TaxiRequests, TheLoginPacketByteForByte) {
  const auto packet = TaxiProtocolEngine::getTaxiUserLoginRequestData(std::string("138"));
  // ASSERT and not EXPECT, since dereferencing an empty optional below would be undefined.
  ASSERT_TRUE(packet);
  // The head stands on its own because its length is part of the packet: 5 + 6 + 7 + 12 + 2 bytes
  // make 32, the hex 20 in "7D 00 00 20" below. A field added or lengthened here needs that count
  // changed too.
  const std::string head =
      "02 53 72 4E 01"               // time 1400000001
      "1A 0C 16 00 2C 0B"            // result: 0, "", 0
      "2C 36 00 46 00 56 00"         // tags 2 to 5
      "66 01 43 76 01 50 86 01 44 96 01 56"  // city, platform, device, version
      "A6 00";
  // Five bytes, which is the 05 in "8D 00 00 05" below.
  const std::string body = "06 03 31 33 38";
  const std::string expected = "0C 10 0A 26 0E 43 4D 44 5F 55 53 45 52 5F 4C 4F 47 49 4E 3C 4C"
                               "56 04 76 75 72 6E 66 01 30"
                               "7D 00 00 20 " + head +
                               "8D 00 00 05 " + body + "99 0C";
  EXPECT_EQ(*packet, bytesOf(expected));
}

TEST_F(TaxiRequests, EachCommandCarriesItsRecord) {
  struct Case {
    const char* what;
    std::optional<platform::Data> packet;
    const char* command;
    const char* body;
    // Whether the head carries city, platform, device and version. When false, all four must
    // arrive as empty strings although the source offers values.
    bool clientFields;
  };
  const std::optional<std::string> none;
  // The packets are built while the table is initialised, after SetUp, so they see the pinned
  // clock and fields. Several rows mark what still counts as enough: an empty start or end, a
  // recording of no bytes, a nearby query without a phone, a city check with nothing. The history
  // type keeps only its low byte: 300 - 256 = 44, hex 2C.
  const Case cases[] = {
      {"verify", TaxiProtocolEngine::getTaxiVerifyUserRequestData(std::string("138"), std::string("1234")),
       "CMD_VERIFY_USER", "06 03 31 33 38 16 04 31 32 33 34", true},
      {"nearby without a phone", TaxiProtocolEngine::getTaxiGetNearbyTaxiInfoRequestData(none, 116.0f, 40.0f),
       "CMD_GET_NEARBY", "04 42 E8 00 00 14 42 20 00 00 26 00 3C", false},
      {"text order", TaxiProtocolEngine::getTaxiSubmitTextOrderRequestData(116.0f, 40.0f, std::string("A"),
                                                                          std::string("B"), std::string("138"), 5),
       "CMD_SUBMIT_REQ", "04 42 E8 00 00 14 42 20 00 00 20 01 36 01 41 46 01 42 56 03 31 33 38 60 05 7D 00 0C", true},
      {"text order with an empty end",
       TaxiProtocolEngine::getTaxiSubmitTextOrderRequestData(116.0f, 40.0f, std::string(""), std::string(""),
                                                             std::string("138"), 0),
       "CMD_SUBMIT_REQ", "04 42 E8 00 00 14 42 20 00 00 20 01 36 00 46 00 56 03 31 33 38 6C 7D 00 0C", true},
      {"voice order", TaxiProtocolEngine::getTaxiSubmitVoiceOrderRequestData(
                          116.0f, 40.0f, std::string("A"), std::string("138"), 0, platform::Data{1, 2}),
       "CMD_SUBMIT_REQ", "04 42 E8 00 00 14 42 20 00 00 20 02 36 01 41 46 00 56 03 31 33 38 6C 7D 00 00 02 01 02",
       true},
      {"voice order with no bytes", TaxiProtocolEngine::getTaxiSubmitVoiceOrderRequestData(
                                        116.0f, 40.0f, std::string("A"), std::string("138"), 10, platform::Data{}),
       "CMD_SUBMIT_REQ", "04 42 E8 00 00 14 42 20 00 00 20 02 36 01 41 46 00 56 03 31 33 38 60 0A 7D 00 0C", true},
      {"get reply", TaxiProtocolEngine::getTaxiGetReplyRequestData(std::string("138"), std::string("O1")),
       "CMD_GET_REPLY", "06 03 31 33 38 16 02 4F 31", true},
      {"taxi position", TaxiProtocolEngine::getTaxiGetRealTimeTaxiInfoRequestData(std::string("O1")),
       "CMD_GET_TAXI_POS", "06 02 4F 31", false},
      {"order result", TaxiProtocolEngine::getTaxiSetOrderResultRequest(std::string("O1"), 5),
       "CMD_SET_ORDER_RESULT", "06 02 4F 31 10 05", false},
      {"history: type 300 travels as 44, times above 2^31 as 64-bit",
       TaxiProtocolEngine::getTaxiGetHistoryInfoRequest(std::string("138"), 300, none, 5000000000LL, none, 0, 20),
       "CMD_GET_HISTORY_INFO", "06 03 31 33 38 10 2C 26 00 33 00 00 00 01 2A 05 F2 00 46 00 5C 60 14", true},
      {"delete history", TaxiProtocolEngine::getTaxiDeleteHistoryRecRequest(std::string("138")),
       "CMD_DEL_HISTORY_INFO", "06 03 31 33 38", true},
      {"city check with nothing", TaxiProtocolEngine::getTaxiCheckValidCityRequest(none, none),
       "CMD_CHECK_INVALID_CITY", "06 00 16 00", false},
  };
  for (const Case& c : cases) {
    // Ends the whole test at a row without a packet, because the next line dereferences it.
    ASSERT_TRUE(c.packet) << c.what;
    const Package package = packageOf(*c.packet);
    EXPECT_EQ(package.iProtocol, 10) << c.what;
    EXPECT_EQ(package.strCmd, c.command) << c.what;
    EXPECT_EQ(package.strSource, "vurn") << c.what;
    EXPECT_EQ(package.strUserId, "0") << c.what;
    EXPECT_TRUE(package.vTags.empty()) << c.what;
    // The body is compared as raw bytes, so a changed tag or integer width fails here even if the
    // record would still decode to the same values.
    EXPECT_EQ(package.vBody, vsxtest::hex(c.body)) << c.what;
    const PackageHead head = headOf(package);
    // The pinned 1400000001.9 is cut, not rounded; rounding would give 1400000002.
    EXPECT_EQ(head.lTime, 1400000001) << c.what;
    EXPECT_EQ(head.strCity, c.clientFields ? "C" : "") << c.what;
    EXPECT_EQ(head.strPlatform, c.clientFields ? "P" : "") << c.what;
    EXPECT_EQ(head.strDeviceId, c.clientFields ? "D" : "") << c.what;
    EXPECT_EQ(head.strAppVersion, c.clientFields ? "V" : "") << c.what;
  }
}

TEST_F(TaxiRequests, MissingArgumentsBuildNothing) {
  const std::optional<std::string> none;
  // Empty and absent are separate inputs. The login refuses both for its phone, while a text order
  // refuses an absent start or end and accepts an empty one, as the table of the test above shows.
  const std::string empty;
  const std::string phone = "138";
  struct Case {
    const char* what;
    std::optional<platform::Data> packet;
  };
  // Each row spoils one argument and keeps the others acceptable, so an empty result can be put
  // down to that argument. The absent values in the middle of the history row are not the cause:
  // the test above builds a packet with them.
  const Case cases[] = {
      {"login, empty phone", TaxiProtocolEngine::getTaxiUserLoginRequestData(empty)},
      {"login, no phone", TaxiProtocolEngine::getTaxiUserLoginRequestData(none)},
      {"verify, empty code", TaxiProtocolEngine::getTaxiVerifyUserRequestData(phone, empty)},
      {"text order, no end", TaxiProtocolEngine::getTaxiSubmitTextOrderRequestData(1, 2, phone, none, phone, 0)},
      {"text order, no start", TaxiProtocolEngine::getTaxiSubmitTextOrderRequestData(1, 2, none, phone, phone, 0)},
      {"text order, empty phone", TaxiProtocolEngine::getTaxiSubmitTextOrderRequestData(1, 2, phone, phone, empty, 0)},
      {"voice order, no voice",
       TaxiProtocolEngine::getTaxiSubmitVoiceOrderRequestData(1, 2, phone, phone, 0, std::nullopt)},
      {"get reply, empty order", TaxiProtocolEngine::getTaxiGetReplyRequestData(phone, empty)},
      {"taxi position, no order", TaxiProtocolEngine::getTaxiGetRealTimeTaxiInfoRequestData(none)},
      {"order result, empty order", TaxiProtocolEngine::getTaxiSetOrderResultRequest(empty, 1)},
      {"history, no phone", TaxiProtocolEngine::getTaxiGetHistoryInfoRequest(none, 1, none, 0, none, 0, 20)},
      {"delete, empty phone", TaxiProtocolEngine::getTaxiDeleteHistoryRecRequest(empty)},
  };
  // EXPECT lets the remaining rows report as well after one has failed.
  for (const Case& c : cases) EXPECT_FALSE(c.packet) << c.what;
}

TEST_F(TaxiRequests, ClientFieldsAreReadAfreshAndAbsentOnesTravelEmpty) {
  int calls = 0;
  // Replaces the source from SetUp. The lambda refers to the local counter, so no request may be
  // built through it after the body returns; TearDown clears it before the next test.
  TaxiProtocolEngine::setClientFieldsSource([&calls] {
    ++calls;
    return TaxiClientFields{std::nullopt, std::string("P") + std::to_string(calls), std::nullopt, std::nullopt};
  });
  // The source is asked once for each request: the first packet gets P1 and the second P2. Fields
  // kept from the first call would repeat P1, and a second call within one request would skip a
  // number.
  const auto first = TaxiProtocolEngine::getTaxiUserLoginRequestData(std::string("1"));
  const auto second = TaxiProtocolEngine::getTaxiUserLoginRequestData(std::string("1"));
  EXPECT_EQ(headOf(packageOf(*first)).strPlatform, "P1");
  EXPECT_EQ(headOf(packageOf(*second)).strPlatform, "P2");
  // An absent client field becomes an empty string in the head and does not stop the request,
  // unlike an absent phone.
  EXPECT_EQ(headOf(packageOf(*second)).strCity, "");
}

}  // namespace
