/*
 * Parses JSON text, inspects the result through Value's accessors and writes it back to check that
 * order, kinds and numbers survive. Good input goes through parseJSON and then compact(), which
 * reports a failed write as a test failure; broken input must come back as an error carrying the
 * JSON domain, a description and an integer position. The depth limit is tested from both sides,
 * and values with no JSON form must be refused by the writer. The tests share no state, so they
 * can run in any order.
 */
#include "platform/foundation/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using platform::JSONStyle;
using platform::parseJSON;
using platform::Value;
using platform::writeJSON;

// Gives an empty string when writing fails, after recording the failure. It uses EXPECT_TRUE
// because the ASSERT macros return without a value and so only compile in void functions.
std::string compact(const Value& value) {
  auto text = writeJSON(value);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().description);
  return text.ok() ? *text : std::string();
}

TEST(JSON, KeepsTheServersKeyOrderAndTheIntegerRealDistinction) {
  const std::string answer =
      R"({"info":{"type":6,"error":0},"detail":{"zoom":12.0,"x":1.5,"count":3,"big":12345678901234,)"
      R"("neg":-7,"e":2.5e-3,"list":[1,1.0,"1",true,null],"name":"北京 \u00e9 \ud83d\ude00"}})";
  auto parsed = parseJSON(answer);
  ASSERT_TRUE(parsed.ok()) << parsed.error().description;
  const Value& detail = (*parsed)["detail"];
  EXPECT_EQ(parsed->asDictionary().keys(), (std::vector<std::string>{"info", "detail"}));
  EXPECT_EQ((*parsed)["info"].asDictionary().keys(), (std::vector<std::string>{"type", "error"}));
  EXPECT_TRUE(detail["zoom"].isReal());
  EXPECT_TRUE(detail["count"].isInteger());
  // This number needs more than 32 bits (a signed 32-bit integer ends at 2147483647), so narrowing
  // on the way shows up here.
  EXPECT_EQ(detail["big"].asInt(), 12345678901234);
  EXPECT_TRUE(detail["list"][0].isInteger());
  EXPECT_TRUE(detail["list"][1].isReal());
  EXPECT_TRUE(detail["list"][2].isString());
  EXPECT_TRUE(detail["list"][3].isBool());
  EXPECT_TRUE(detail["list"][4].isNull());
  EXPECT_EQ(detail["name"].asString(), "北京 é 😀");

  // Written back compactly, the text reads the same: order, kinds and an integral real as 12.0.
  std::string written = compact(*parsed);
  EXPECT_NE(written.find(R"("zoom":12.0)"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("list":[1,1.0,"1",true,null])"), std::string::npos) << written;
  EXPECT_EQ(written.find(' '), written.find("北京 ") == std::string::npos ? std::string::npos : written.find(' '));
  auto reparsed = parseJSON(written);
  ASSERT_TRUE(reparsed.ok());
  // Comparing the second writing with the first shows that the written form is stable: parsing it
  // and writing it again changes nothing.
  EXPECT_EQ(compact(*reparsed), written);
  EXPECT_TRUE((*reparsed)["detail"]["zoom"].isReal());
}

TEST(JSON, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
  auto parsed = parseJSON(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(compact(*parsed), R"({"a":3,"b":2})");
}

TEST(JSON, ReadsScalarsAndEdgeNumbers) {
  EXPECT_EQ(parseJSON("9223372036854775807")->asInt(), std::numeric_limits<int64_t>::max());
  // The magnitude is one more than the largest int64, so reading the digits as a positive int64
  // and negating afterwards would overflow.
  EXPECT_EQ(parseJSON("-9223372036854775808")->asInt(), std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(parseJSON("18446744073709551615")->isReal());  // beyond int64
  EXPECT_TRUE(parseJSON("\"x\"")->isString());
  EXPECT_TRUE(parseJSON("  [] ")->isArray());
  EXPECT_TRUE(parseJSON("{}")->isDictionary());
  EXPECT_TRUE(parseJSON("null")->isNull());
}

TEST(JSON, HostileOrBrokenTextGivesAnErrorWithAPosition) {
  struct Case {
    const char* name;
    std::string text;
    int64_t position;  // -1: any
  };
  // Positions count from 0. In the trailing text case the object fills 0 to 6 and the space is 7,
  // so the stray x is at 8. In the deep nesting case the bracket at index kMaximumJSONDepth is the
  // first one too many.
  const Case cases[] = {
      {"empty", "", 0},
      {"truncated object", R"({"a":[1,2)", -1},
      {"truncated string", R"({"a":"abc)", -1},
      {"trailing text", R"({"a":1} x)", 8},
      {"bad literal", R"([tru])", -1},
      {"invalid UTF-8 in a string", "[\"\xC3\x28\"]", -1},
      {"overlong UTF-8", "[\"\xC0\xAF\"]", -1},
      {"lone surrogate escape", R"(["\ud800"])", -1},
      {"number overflow", "[1e400]", -1},
      {"single quotes", "{'a':1}", 1},
      {"comment", "[1] // x", -1},
      {"deep nesting", std::string(100000, '['), platform::kMaximumJSONDepth},
      {"deep objects", [] {
         std::string text;
         for (int i = 0; i < 5000; ++i) text += "{\"a\":";
         return text;
       }(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parseJSON(c.text);
    // The fatal form is needed because the lines below read error(); a case that parses ends the
    // whole test, and the trace above names it.
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().domain, platform::kJSONErrorDomain);
    EXPECT_FALSE(parsed.error().description.empty());
    EXPECT_TRUE(parsed.error().userInfo["position"].isInteger());
    if (c.position >= 0) {
      EXPECT_EQ(parsed.error().userInfo["position"].asInt(), c.position);
    }
  }
}

TEST(JSON, NestingUpToTheLimitIsAccepted) {
  // Exactly the maximum number of brackets must pass, while the deep nesting case above fails on
  // the next one, so together they pin the boundary.
  int depth = platform::kMaximumJSONDepth;
  std::string text = std::string(depth, '[') + std::string(depth, ']');
  auto parsed = parseJSON(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().description;
  EXPECT_EQ(compact(*parsed), text);
}

TEST(JSON, KindsWithoutAJSONFormAreRejectedWhenWriting) {
  // The bytes and the date sit inside containers, so a refusal deep in a value must fail the whole
  // write.
  const Value rejected[] = {
      Value::dictionary({{"bytes", Value(platform::Data{1, 2, 3})}}),
      Value::array({Value(platform::Date(0))}),
      Value(std::numeric_limits<double>::infinity()),
      Value(std::nan("")),
      Value(std::string("\xFF\xFE")),
  };
  for (const Value& value : rejected) {
    auto written = writeJSON(value);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().domain, platform::kJSONErrorDomain);
  }
}

TEST(JSON, WritesCompactAndPrettyText) {
  Value value = Value::dictionary({{"b", 1}, {"a", Value::array({0.5, "x/y", "q\"\n"})}, {"t", true}});
  EXPECT_EQ(compact(value), R"({"b":1,"a":[0.5,"x/y","q\"\n"],"t":true})");
  auto pretty = writeJSON(value, JSONStyle::Pretty);
  ASSERT_TRUE(pretty.ok());
  EXPECT_EQ(*pretty, "{\n  \"b\": 1,\n  \"a\": [\n    0.5,\n    \"x/y\",\n    \"q\\\"\\n\"\n  ],\n  \"t\": true\n}");
  EXPECT_EQ(compact(Value(-0.25)), "-0.25");
  EXPECT_EQ(compact(Value(1e20)), "1e+20");
  // The trailing .0 keeps an integral real from being read back as an integer.
  EXPECT_EQ(compact(Value(3.0)), "3.0");
}

}  // namespace
