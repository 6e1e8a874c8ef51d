/*
 * Checks stringWithFormat, which fills a printf-style format from a list of Values, in two ways. A
 * table pins exact results, including what printf lacks, such as %@ and conversion between text
 * and numbers. A sweep then compares plain numeric formats with the C library's own snprintf.
 */
#include "platform/foundation/string_format.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using platform::stringWithFormat;
using platform::Value;

TEST(StringFormat, FormatsTheProductsFormatStrings) {
  struct Case {
    const char* format;
    std::vector<Value> arguments;
    const char* expected;
  };
  // Missing arguments read as null, so %@ gives "(null)" and %d gives 0, while an unknown
  // conversion such as %y is copied through. Width and precision of %@ count characters, not
  // bytes: "北京" is six bytes, yet %3@ adds one space. Without a length modifier, %u cuts -1 to 32
  // bits (4294967295); %llu keeps 64.
  const Case cases[] = {
      {"&pf=iPhone&fr=%@&%@", {"1001", "imei=x"}, "&pf=iPhone&fr=1001&imei=x"},
      {"%@&c=%@&tp=0%@", {"?qt=rtt", "北京", ""}, "?qt=rtt&c=北京&tp=0"},
      {"&px=%lf&py=%lf", {116.4, 39.9}, "&px=116.400000&py=39.900000"},
      {"%.6lf,%.6lf", {116.123456789, 39.5}, "116.123457,39.500000"},
      {"%.0lfK", {1536.0 / 1024 * 100}, "150K"},
      {"%.2f˚", {39.987}, "39.99˚"},
      {"曾经相距%d米", {1234}, "曾经相距1234米"},
      {"%ld/%lld/%i", {-5, int64_t{9000000000}, "42"}, "-5/9000000000/42"},
      {"%d-%02d-%02d %02d:%02d:%02d.%03d %+05d", {2014, 3, 7, 9, 5, 0, 42, 800},
       "2014-03-07 09:05:00.042 +0800"},
      {"%+05d", {-480}, "-0480"},
      {"%.0lf.r", {1398765432123.0}, "1398765432123.r"},
      {"100%%", {}, "100%"},
      {"%s and %@", {"c", Value()}, "c and (null)"},
      {"%@ %@", {"only one"}, "only one (null)"},
      {"%d", {}, "0"},
      {"%2$@ %1$@", {"a", "b"}, "b a"},
      {"%@", {Value::dictionary({{"k", 1}})}, R"({"k":1})"},
      {"%@|%@|%@", {3, 2.5, true}, "3|2.5|1"},
      {"[%5@][%-5@]", {"ab", "ab"}, "[   ab][ab   ]"},
      {"[%3@]", {"北京"}, "[ 北京]"},
      {"%.2@", {"地图😀"}, "地图"},
      {"%u %x %X %#x %o", {-1, 255, 255, 255, 8}, "4294967295 ff FF 0xff 10"},
      {"%llu", {-1}, "18446744073709551615"},
      {"%c%c", {65, "北京"}, "A北"},
      {"%5.1f|%-8.3e|%g|%G", {3.14159, 12345.678, 0.0001, 1e20}, "  3.1|1.235e+04|0.0001|1E+20"},
      {"%y %", {1}, "%y %"},
      {"%f", {"2.5"}, "2.500000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(stringWithFormat(c.format, c.arguments), c.expected);
  }
}

TEST(StringFormat, NumbersMatchPrintf) {
  const char* integerFormats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%x", "%#o", "%.0d"};
  const long long integers[] = {0, 7, -7, 123456, -2147483648LL};
  for (const char* format : integerFormats) {
    for (long long number : integers) {
      std::string spec = format;
      // snprintf is handed a long long, so the spec needs the matching length: "%-5d|" becomes
      // "%-5lld|". The search finds the conversion letter because no flag, width or precision
      // contains d, x or o.
      spec.insert(spec.find_first_of("dxo"), "ll");
      char expected[64];
      std::snprintf(expected, sizeof(expected), spec.c_str(), number);
      EXPECT_EQ(stringWithFormat(spec, {number}), expected) << spec << " " << number;
    }
  }
  const char* realFormats[] = {"%f", "%.0f", "%.3f", "%10.2f", "%-10.2f|", "%010.2f", "%+.1f", "%e", "%.2E",
                               "%g", "%.3g", "%#.0f", "%12g"};
  // Chosen for the edges: -0.0 must keep its sign, and 0.5 and 2.5 are exact ties under "%.0f".
  const double reals[] = {0.0, -0.0, 1.5, -2.675, 123456789.125, 1e-7, 3e300, 0.5, 2.5};
  for (const char* format : realFormats) {
    for (double number : reals) {
      // 3e300 under "%f" prints 301 digits before the point, so the 64 bytes used for integers
      // would cut it short.
      char expected[512];
      std::snprintf(expected, sizeof(expected), format, number);
      EXPECT_EQ(stringWithFormat(format, {number}), expected) << format << " " << number;
    }
  }
}

}  // namespace
