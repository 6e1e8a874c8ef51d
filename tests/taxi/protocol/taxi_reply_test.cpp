// Replies: the dictionaries each parser makes, and the packets they refuse.
#include <gtest/gtest.h>

#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "tests/taxi/protocol/taxi_test_support.hpp"

namespace {

using taxitest::replyOf;
using taxitest::replyPacket;

TEST(TaxiReplies, RefusedPackets) {
  taxi::UserLoginResponse ok;
  std::vector<char> body;
  // A valid body is used in all the cases built with replyPacket, so what is refused there is
  // refused for its head.
  rul::structToBytes(ok, body);
  struct Case {
    const char* what;
    platform::Data reply;
    int iErrNo;
  };
  // Two kinds of refusal: -1 for a packet that cannot be read or whose head is not accepted, and
  // -2 for a sound packet that answers another command. A head that lacks its result counts as
  // success. Names must match exactly, so a trailing space is enough for -2.
  const Case cases[] = {
      {"no reply at all", {}, -1},
      {"not a packet", taxitest::bytesOf("FF FF FF"), -1},
      {"version 11", replyPacket({.protocol = 11, .command = "CMD_USER_LOGIN"}, body), -1},
      {"head result 5", replyPacket({.command = "CMD_USER_LOGIN", .headCode = 5}, body), -1},
      {"head without its time", replyPacket({.command = "CMD_USER_LOGIN", .headWithTime = false}, body), -1},
      {"head without a result: success", replyPacket({.command = "CMD_USER_LOGIN", .headWithResult = false}, body), 0},
      {"reply to another command", replyPacket({.command = "CMD_GET_TAXI_POS"}, body), -2},
      {"a command name not in the table", replyPacket({.command = "CMD_USER_LOGIN "}, body), -2},
  };
  for (const Case& c : cases) {
    const TaxiResult result = TaxiProtocolEngine::parseTaxiUserLoginResponse(c.reply);
    EXPECT_EQ(result.iErrNo(), c.iErrNo) << c.what;
    if (c.iErrNo != 0) {
      // A refused reply holds the error code and nothing else, so a caller has to check the code
      // before looking for other keys.
      EXPECT_EQ(result.keyCount(), 1u) << c.what;
    }
  }
}

TEST(TaxiReplies, ResultPairsOfEveryPlainCommand) {
  taxi::ResultReply reply;
  reply.iErrNo = 7;
  reply.strErrMsg = "号码有误";
  using Parser = TaxiResult (*)(platform::ByteView);
  // These four replies share one body, a code and a message, so a single table covers their
  // parsers.
  const std::pair<const char*, Parser> commands[] = {
      {"CMD_USER_LOGIN", TaxiProtocolEngine::parseTaxiUserLoginResponse},
      {"CMD_VERIFY_USER", TaxiProtocolEngine::parseTaxiVerifyUserResponse},
      {"CMD_SET_ORDER_RESULT", TaxiProtocolEngine::parseTaxiSetOrderResultResponse},
      {"CMD_DEL_HISTORY_INFO", TaxiProtocolEngine::parseTaxiDeleteHistoryRecResponse},
  };
  for (const auto& [command, parse] : commands) {
    const TaxiResult result = parse(replyOf(command, reply));
    // The server's own code is passed on unchanged. It is positive here, which keeps it apart from
    // the parser's -1 and -2.
    EXPECT_EQ(result.iErrNo(), 7) << command;
    EXPECT_EQ(result["strErrMsg"].asString(), "号码有误") << command;
    EXPECT_EQ(result.keyCount(), 2u) << command;
  }
}

TEST(TaxiReplies, NearbyTaxisBecomeItemsInOrder) {
  taxi::NearbyTaxiInfoResponse reply;
  // Two entries with different fields set: a swapped order would show, and so would a value
  // carried over from one entry to the next.
  reply.vTaxiInfoList.resize(2);
  reply.vTaxiInfoList[0].fLongitude = 116.25f;
  reply.vTaxiInfoList[0].strTaxiNo = "京B1";
  reply.vTaxiInfoList[1].strDriverName = "王";
  const TaxiResult result = TaxiProtocolEngine::parseTaxiNearbyTaxiInfoResponse(replyOf("CMD_GET_NEARBY", reply));
  EXPECT_EQ(result.iErrNo(), 0);
  // The list is a member of its own beside the keyed values and may be absent, so it is checked
  // before it is opened.
  ASSERT_TRUE(result.vTaxiInfoList);
  ASSERT_EQ(result.vTaxiInfoList->size(), 2u);
  EXPECT_EQ((*result.vTaxiInfoList)[0]->fLongitude, 116.25f);
  EXPECT_EQ((*result.vTaxiInfoList)[0]->strTaxiNo, "京B1");
  EXPECT_EQ((*result.vTaxiInfoList)[1]->strDriverName, "王");
  EXPECT_EQ((*result.vTaxiInfoList)[1]->strTaxiCompany, "");

  const TaxiResult none = TaxiProtocolEngine::parseTaxiNearbyTaxiInfoResponse(
      replyOf("CMD_GET_NEARBY", taxi::NearbyTaxiInfoResponse{}));
  ASSERT_TRUE(none.vTaxiInfoList);  // an empty list, not a missing key
  EXPECT_TRUE(none.vTaxiInfoList->empty());
}

TEST(TaxiReplies, SubmitPositionAndReply) {
  taxi::SubmitOrderResponse submitted;
  submitted.stResult.iPushNum = 12;
  submitted.stResult.strOrderId = "O7";
  const TaxiResult submit = TaxiProtocolEngine::parseTaxiSubmitOrderResponse(replyOf("CMD_SUBMIT_REQ", submitted));
  EXPECT_EQ(submit["iPushNum"].asInt(), 12);
  EXPECT_EQ(submit["strOrderId"].asString(), "O7");

  taxi::RealTimeTaxiInfoResponse position;
  // 116.5 and 39.75 have exact binary forms, so they survive the float field and the widening to
  // double, and can be compared for equality below.
  position.stTaxiInfo = {{}, 116.5f, 39.75f, 1};
  const TaxiResult where =
      TaxiProtocolEngine::parseTaxiGetRealTimeTaxiInfoResponse(replyOf("CMD_GET_TAXI_POS", position));
  EXPECT_EQ(where["fLng"].asDouble(), 116.5);
  EXPECT_EQ(where["fLat"].asDouble(), 39.75);
  EXPECT_EQ(where["iIsArrived"].asInt(), 1);

  taxi::GetReplyResponse answer;
  answer.iOrderState = 1;
  answer.strSourceType = "src";
  answer.strOrderId = "O7";
  answer.strDrivePraiseNum = "99";
  const TaxiResult reply = TaxiProtocolEngine::parseTaxiGetReplyResponse(replyOf("CMD_GET_REPLY", answer));
  // All 14 keys are present although four fields were set; the others hold their defaults, such as
  // the empty strTaxiNo. A caller can read any of them without asking first whether it is there.
  EXPECT_EQ(reply.keyCount(), 14u);
  EXPECT_EQ(reply["strSourceType"].asString(), "src");
  EXPECT_EQ(reply["strOrderId"].asString(), "O7");
  EXPECT_EQ(reply["iOrderState"].asInt(), 1);
  EXPECT_EQ(reply["strDrivePraiseNum"].asString(), "99");
  EXPECT_EQ(reply["strTaxiNo"].asString(), "");
}

// A field of the wrong type stops the decoding but does not refuse the reply. What was read before
// it is kept, and what comes after keeps its default.
TEST(TaxiReplies, AReplyDamagedAtAFloatKeepsWhatCameBefore) {
  // tags 0 to 4, then an integer 3 at tag 5 where a float belongs, then a driver name at tag 7.
  const std::vector<char> body = vsxtest::hex("00 04 16 01 78 20 01 36 01 73 46 02 4F 37 50 03 76 01 44");
  const TaxiResult damaged =
      TaxiProtocolEngine::parseTaxiGetReplyResponse(replyPacket({.command = "CMD_GET_REPLY"}, body));
  // This 4 is the code sent at tag 0, not a refusal by the parser, which would be -1 or -2.
  EXPECT_EQ(damaged.iErrNo(), 4);
  EXPECT_EQ(damaged["strOrderId"].asString(), "O7");
  EXPECT_EQ(damaged["fLng"].asDouble(), 0.0);
  // The driver name at tag 7 is intact in the body but lies behind the damage, so it is not
  // reached.
  EXPECT_EQ(damaged["strDriveName"].asString(), "");

  // A zero field (type 12) at tag 5 reads as 0.0 and decoding goes on.
  const std::vector<char> zero = vsxtest::hex("0C 16 00 5C 76 01 44");
  const TaxiResult fine = TaxiProtocolEngine::parseTaxiGetReplyResponse(replyPacket({.command = "CMD_GET_REPLY"}, zero));
  EXPECT_EQ(fine["strDriveName"].asString(), "D");
}

TEST(TaxiReplies, TheCityCheckReportsItsFlagApart) {
  struct Case {
    const char* body;
    int openFlag;
  };
  // This reply has its flag at tag 0, where the order reply above has its error code. Read the
  // common way, an open flag of 1 would pass for error 1. The parser therefore reports iErrNo 0
  // and gives the flag its own key; a body without the field yields 0.
  for (const Case c : {Case{"00 01 16 00", 1}, Case{"00 07 16 00", 7}, Case{"16 00", 0}}) {
    const TaxiResult result = TaxiProtocolEngine::parseTaxiCheckValidCityResultResponse(
        replyPacket({.command = "CMD_CHECK_INVALID_CITY"}, vsxtest::hex(c.body)));
    EXPECT_EQ(result.iErrNo(), 0) << c.body;
    EXPECT_EQ(result["iOpenFlag"].asInt(), c.openFlag) << c.body;
  }
}

TEST(TaxiReplies, HistoryRepliesTakeEveryEntry) {
  taxi::GetHistoryInfoResponse reply;
  reply.vHistoryInfoList.resize(2);
  reply.vHistoryInfoList[0].fLongitude = 116.25f;
  reply.vHistoryInfoList[0].fLatitude = 39.5f;
  reply.vHistoryInfoList[0].strPhoneNum = "139";
  // Dropping entries without a phone belongs to the history file reader. A parser that filtered
  // too would change which records count towards the page's limit of twenty.
  reply.vHistoryInfoList[1].strOrderId = "O2";  // no phone: still taken from a reply
  const TaxiResult result =
      TaxiProtocolEngine::parseTaxiGetHistoryInfoResponse(replyOf("CMD_GET_HISTORY_INFO", reply));
  ASSERT_TRUE(result.vHistoryInfoList);
  ASSERT_EQ(result.vHistoryInfoList->size(), 2u);
  // The two floats of the record become one coordinate in double. Both values are exact in binary,
  // so equality holds.
  EXPECT_EQ((*result.vHistoryInfoList)[0]->taxiLocation, (_ZGLocationCoordinate2D{116.25, 39.5}));
  EXPECT_EQ((*result.vHistoryInfoList)[1]->strOrderId, "O2");
}

}  // namespace
