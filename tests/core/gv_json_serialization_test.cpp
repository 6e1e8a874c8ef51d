/*
 * Checks the conversion between JSON text and platform::Value in both directions, and the variant
 * that strips nulls after parsing. Failure is reported as an empty optional, which callers must
 * keep apart from a Value that holds null. Most cases go from text to Value and back to compact
 * text, so one string comparison covers structure, order and number form.
 */
#include "core/gv_json_serialization.hpp"

#include <gtest/gtest.h>

using platform::Value;

TEST(GVJSONSerialization, ObjectWithString) {
  EXPECT_EQ(GVJSONSerialization::objectWithString(""), std::nullopt);
  EXPECT_EQ(GVJSONSerialization::objectWithString("{\"a\":"), std::nullopt);
  // Parsing is strict: a trailing comma fails the whole text.
  EXPECT_EQ(GVJSONSerialization::objectWithString("[1,]"), std::nullopt);
  const auto array = GVJSONSerialization::objectWithString("[]");
  ASSERT_TRUE(array);
  EXPECT_TRUE(array->isArray());
  EXPECT_EQ(array->size(), 0u);
  // The text "null" parses successfully, so the optional is filled and the Value inside it is
  // null.
  const auto null = GVJSONSerialization::objectWithString("null");
  ASSERT_TRUE(null);
  EXPECT_TRUE(null->isNull());
}

TEST(GVJSONSerialization, KeepsKeyOrderAndNumberKinds) {
  const auto object = GVJSONSerialization::objectWithString(R"({"z":1,"a":2.0,"m":{"y":true,"b":"文"}})");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->asDictionary().keys(), (std::vector<std::string>{"z", "a", "m"}));
  // 1 and 2.0 keep different kinds, which is what lets 2.0 be written back with its fraction.
  EXPECT_TRUE((*object)["z"].isInteger());
  EXPECT_TRUE((*object)["a"].isReal());
  // A compact re-serialisation reproduces the server's text.
  EXPECT_EQ(GVJSONSerialization::stringWithObject(*object), R"({"z":1,"a":2.0,"m":{"y":true,"b":"文"}})");
}

TEST(GVJSONSerialization, StringWithObject) {
  // Only an array or a dictionary may be the top level when writing. Null, text and numbers are
  // refused there, though they are fine as elements.
  EXPECT_EQ(GVJSONSerialization::stringWithObject(Value()), std::nullopt);
  EXPECT_EQ(GVJSONSerialization::stringWithObject(Value("text")), std::nullopt);
  EXPECT_EQ(GVJSONSerialization::stringWithObject(Value(3)), std::nullopt);
  EXPECT_EQ(GVJSONSerialization::stringWithObject(Value::array()), "[]");
  EXPECT_EQ(GVJSONSerialization::stringWithObject(Value::dictionary({{"k", Value::array({1, "x"})}})),
            R"({"k":[1,"x"]})");
  // Bytes have no JSON form.
  EXPECT_EQ(GVJSONSerialization::stringWithObject(Value::array({Value(platform::Data{1, 2})})), std::nullopt);
}

TEST(GVJSONSerialization, FilterRemovesNullsAtEveryLevel) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;  // compact text of the filtered object
  };
  // Only nulls go: 0, false and "" stay, and so do containers that the filter empties, as in
  // {"y":[null]} becoming {"y":[]}. A top level that is itself null leaves nothing to return.
  const Case cases[] = {
      {R"({"a":null,"b":{"c":null,"d":1},"e":[null,2,null]})", R"({"b":{"d":1},"e":[2]})"},
      {"null", std::nullopt},
      {"[]", "[]"},
      {"", std::nullopt},
      {R"([null,[null,{"x":null}],{"y":[null]}])", R"([[{}],{"y":[]}])"},
      {R"({"keep":0,"also":false,"empty":""})", R"({"keep":0,"also":false,"empty":""})"},
  };
  for (const Case& c : cases) {
    const auto object = GVJSONSerialization::objectFilterNullWithString(c.text);
    if (!c.expected) {
      EXPECT_EQ(object, std::nullopt) << c.text;
      continue;
    }
    ASSERT_TRUE(object) << c.text;
    EXPECT_EQ(GVJSONSerialization::stringWithObject(*object), c.expected) << c.text;
  }
  // A scalar top level is left as it is.
  EXPECT_EQ(GVJSONSerialization::objectFilterNullWithString("5"), Value(5));
}

TEST(GVJSONSerialization, DeepNestingIsRefusedNotACrash) {
  // 100000 levels could exhaust the stack of a recursive parser, so the text must be refused for
  // its depth.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(GVJSONSerialization::objectWithString(deep), std::nullopt);
  EXPECT_EQ(GVJSONSerialization::objectFilterNullWithString(deep), std::nullopt);
  // 100 levels are still accepted, and the filter reaches the null at the bottom, leaving the
  // innermost array empty.
  const std::string fine = std::string(100, '[') + "null" + std::string(100, ']');
  const auto filtered = GVJSONSerialization::objectFilterNullWithString(fine);
  ASSERT_TRUE(filtered);
  EXPECT_EQ(GVJSONSerialization::stringWithObject(*filtered), std::string(100, '[') + std::string(100, ']'));
}
