/*
 * Checks Value, the variant type that holds null, booleans, numbers, text, data, dates, arrays and
 * dictionaries. Reads are forgiving: a wrong kind, key or index gives null or the caller's
 * fallback, so lookups can be chained without checks. Writes report failure through their result,
 * and copies behave as independent values. The tests go from reading and conversion to
 * construction, mutation and equality.
 */
#include "platform/foundation/value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using platform::Value;

TEST(Value, MissingKeysAndWrongKindsReadAsNullAndFallbacks) {
  Value answer = Value::dictionary({{"info", Value::dictionary({{"error", 0}})}, {"list", Value::array({1, 2})}});
  EXPECT_EQ(answer["info"]["error"].asInt(-1), 0);
  EXPECT_TRUE(answer["missing"].isNull());
  // Indexing a null gives null again, so a chain may run past the point where the data ends.
  EXPECT_EQ(answer["missing"]["deeper"].asInt(-1), -1);
  EXPECT_EQ(answer["list"]["key"].asString("none"), "none");  // key read on an array
  EXPECT_TRUE(answer["list"][2].isNull());                    // index out of range
  EXPECT_EQ(answer["list"][1].asInt(), 2);
  EXPECT_TRUE(answer[0].isNull());                            // index read on a dictionary
  // size() counts the elements of a container, not the characters of a text.
  EXPECT_EQ(Value("text").size(), 0u);
  EXPECT_TRUE(Value(42).asArray().empty());
  EXPECT_TRUE(Value(42).asDictionary().empty());
  EXPECT_TRUE(Value(42).asData().empty());
  EXPECT_FALSE(Value(42).asDate().has_value());
}

TEST(Value, ConvertsTextAndNumbersAsThePhoneDoes) {
  struct Case {
    Value value;
    int64_t asInt;
    double asDouble;
    bool asBool;
    std::string asString;
  };
  // Each reading parses text in its own way. For "2.5e3" the integer stops at the point and gives
  // 2, while the double takes the exponent and gives 2500. ".5" is 0.5 as a double but false as a
  // boolean, though the number 0.1 is true. Integers beyond 64 bits are held at the nearest limit.
  const Case cases[] = {
      {Value("42"), 42, 42.0, true, "42"},
      {Value("  -17abc"), -17, -17.0, true, "  -17abc"},
      {Value("3.9"), 3, 3.9, true, "3.9"},
      {Value("2.5e3"), 2, 2500.0, true, "2.5e3"},
      {Value("abc"), 0, 0.0, false, "abc"},
      {Value(""), 0, 0.0, false, ""},
      {Value("YES"), 0, 0.0, true, "YES"},
      {Value("true"), 0, 0.0, true, "true"},
      {Value("NO"), 0, 0.0, false, "NO"},
      {Value("007"), 7, 7.0, true, "007"},
      {Value("000"), 0, 0.0, false, "000"},
      {Value("+5"), 5, 5.0, true, "+5"},
      {Value("0x10"), 0, 0.0, false, "0x10"},
      {Value("inf"), 0, 0.0, false, "inf"},
      {Value(".5"), 0, 0.5, false, ".5"},
      {Value(7), 7, 7.0, true, "7"},
      {Value(-3.75), -3, -3.75, true, "-3.75"},
      {Value(0.1), 0, 0.1, true, "0.1"},
      {Value(3.0), 3, 3.0, true, "3"},
      {Value(1e20), std::numeric_limits<int64_t>::max(), 1e20, true, "1e+20"},
      {Value(true), 1, 1.0, true, "1"},
      {Value(false), 0, 0.0, false, "0"},
      {Value("99999999999999999999"), std::numeric_limits<int64_t>::max(), 1e20, true, "99999999999999999999"},
      {Value("-99999999999999999999"), std::numeric_limits<int64_t>::min(), -1e20, true, "-99999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.asString("<non-text>"));
    // The fallback of -1 tells "reads as 0" from "cannot be read": "abc" gives 0, so text does not
    // use the fallback here.
    EXPECT_EQ(c.value.asInt(-1), c.asInt);
    EXPECT_DOUBLE_EQ(c.value.asDouble(-1.0), c.asDouble);
    EXPECT_EQ(c.value.asBool(), c.asBool);
    EXPECT_EQ(c.value.asString("fallback"), c.asString);
  }
}

TEST(Value, NonScalarKindsGiveTheFallback) {
  const Value kinds[] = {Value(), Value(platform::Data{1, 2}), Value(platform::Date(5)), Value::array({1}),
                         Value::dictionary({{"a", 1}})};
  for (const Value& v : kinds) {
    EXPECT_EQ(v.asInt(-1), -1);
    EXPECT_EQ(v.asDouble(-1.5), -1.5);
    // The fallback is true because false would look the same as a plain failed conversion.
    EXPECT_TRUE(v.asBool(true));
    EXPECT_EQ(v.asString("fb"), "fb");
  }
}

TEST(Value, ConstructorsPickTheIntendedKind) {
  EXPECT_TRUE(Value("text").isString());  // not a bool through the pointer
  EXPECT_TRUE(Value(std::string("t")).isString());
  EXPECT_TRUE(Value(std::string_view("t")).isString());
  EXPECT_TRUE(Value(5).isInteger());
  EXPECT_TRUE(Value(5u).isInteger());
  EXPECT_TRUE(Value(int64_t{-5}).isInteger());
  EXPECT_TRUE(Value(5.0).isReal());
  EXPECT_TRUE(Value(true).isBool());
  EXPECT_TRUE(Value(nullptr).isNull());
  EXPECT_TRUE(Value(std::numeric_limits<uint64_t>::max()).isReal());  // beyond int64
  // A boolean counts as a number, but text made of digits does not.
  EXPECT_TRUE(Value(true).isNumber());
  EXPECT_FALSE(Value("1").isNumber());
}

TEST(Value, DictionariesKeepInsertionOrderAndReplaceInPlace) {
  Value d;
  // A null Value turns into a dictionary on its first set; the other kinds tried below refuse.
  EXPECT_TRUE(d.set("zeta", 1));
  EXPECT_TRUE(d.set("alpha", 2));
  EXPECT_TRUE(d.set("mid", 3));
  EXPECT_TRUE(d.set("zeta", 10));  // replacing keeps the first position
  EXPECT_EQ(d.asDictionary().keys(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_EQ(d["zeta"].asInt(), 10);
  EXPECT_TRUE(d.remove("alpha"));
  // The second removal finds nothing and says so.
  EXPECT_FALSE(d.remove("alpha"));
  EXPECT_EQ(d.asDictionary().keys(), (std::vector<std::string>{"zeta", "mid"}));
  EXPECT_FALSE(Value(5).set("k", 1));  // a number does not silently become a dictionary
  EXPECT_FALSE(Value("x").push(1));
}

TEST(Value, LargeDictionariesStayConsistentThroughTheIndex) {
  Value d;
  for (int i = 0; i < 200; ++i) d.set("key" + std::to_string(i), i);
  // Removes key0, key3 and so on up to key198, which is 67 keys. Removing from the middle shifts
  // later entries, so a lookup index that was not updated would point at the wrong ones.
  for (int i = 0; i < 200; i += 3) EXPECT_TRUE(d.remove("key" + std::to_string(i)));
  d.set("key1", -1);
  EXPECT_EQ(d.size(), 200u - 67u);
  for (int i = 0; i < 200; ++i) {
    const Value& v = d["key" + std::to_string(i)];
    if (i % 3 == 0) {
      EXPECT_TRUE(v.isNull()) << i;
    } else {
      EXPECT_EQ(v.asInt(), i == 1 ? -1 : i) << i;
    }
  }
  // key0 is gone, so key1 has moved to the front, and setting it again did not move it to the end.
  EXPECT_EQ(d.asDictionary().entryAt(0).first, "key1");
}

TEST(Value, CopiesDoNotSeeLaterMutations) {
  Value original = Value::dictionary({{"list", Value::array({1, 2})}});
  Value copy = original;
  // Changes a nested array through the copy, which a copy of the outer level alone would let the
  // original see.
  copy.mutableValue("list")->push(3);
  copy.set("extra", true);
  EXPECT_EQ(original["list"].size(), 2u);
  EXPECT_FALSE(original.contains("extra"));
  EXPECT_EQ(copy["list"].size(), 3u);

  Value array = Value::array({"a", "b", "c"});
  Value arrayCopy = array;
  EXPECT_TRUE(array.removeAt(1));
  // An index out of range changes nothing and returns false.
  EXPECT_FALSE(array.removeAt(5));
  EXPECT_EQ(array.size(), 2u);
  EXPECT_EQ(arrayCopy[1].asString(), "b");
  *arrayCopy.mutableElement(0) = "z";
  EXPECT_EQ(array[0].asString(), "a");
}

TEST(Value, EqualityComparesNumbersByValueAndDictionariesInAnyOrder) {
  EXPECT_EQ(Value(1), Value(1.0));
  EXPECT_NE(Value(1), Value(1.5));
  // The integer is 2^53 + 1, which a double cannot hold. Converting it to double first would round
  // it to 2^53 and make the two look equal.
  EXPECT_NE(Value(int64_t{9007199254740993}), Value(9007199254740992.0));  // not representable
  // A boolean and an integer stay different kinds here, although true reads as 1 through asInt.
  EXPECT_NE(Value(1), Value(true));
  EXPECT_NE(Value(1), Value("1"));
  EXPECT_EQ(Value::dictionary({{"a", 1}, {"b", 2}}), Value::dictionary({{"b", 2}, {"a", 1}}));
  EXPECT_NE(Value::array({1, 2}), Value::array({2, 1}));
  EXPECT_EQ(Value(platform::Data{1, 2}), Value(platform::Data{1, 2}));
  EXPECT_EQ(Value(platform::Date(3)), Value(platform::Date(3)));
  EXPECT_EQ(Value(), Value(nullptr));
}

}  // namespace
