/*
 * Checks the parsing of the city table and of traffic replies, the matching of a city name to a
 * table row, and the widths and colours for painting traffic. The helpers build both binary
 * formats byte by byte, so a test can cut or alter them at a known place. A store needs its city
 * table before it accepts a reply, because the reply is applied only when its city name matches a
 * row. States then stay in the store until a full reply clears them or a later item overwrites
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/render/traffic_painter.hpp"
#include "map/render/traffic_store.hpp"
#include "map/render/utf16_text.hpp"

namespace {

// Both formats store numbers with the low byte first, whatever the byte order of the machine.
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct CityRow {
  int16_t index;
  std::u16string name;
};

// Builds a table with a 48-byte header, the stamp at byte 4 and the row count at byte 46. Just the
// low byte of the count is written, so a table here can have at most 255 rows.
std::vector<uint8_t> cityTable(uint32_t stamp, const std::vector<CityRow>& rows) {
  std::vector<uint8_t> out(48, 0);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(stamp >> (8 * i));
  out[46] = static_cast<uint8_t>(rows.size());
  for (const auto& row : rows) {
    put16(out, static_cast<uint16_t>(row.index));
    // The length of the second name, whose two letters follow; every row gets the same one.
    out.push_back(2);
    out.push_back('h');
    out.push_back('f');
    // The name's length counts UTF-16 units, not bytes: 合肥 is written as 2 and takes four bytes.
    // Its whole row takes 26.
    out.push_back(static_cast<uint8_t>(row.name.size()));
    for (const char16_t unit : row.name) put16(out, unit);
    // Four 32-bit values end the row. No test reads them back, but they are part of its length.
    for (int i = 0; i < 4; ++i) put32(out, 1000u * i);
  }
  return out;
}

struct Item {
  uint16_t id;
  uint8_t flags;  // bit 7 id space, bits 5..6 state
  // Further ids with the same state. Their number goes into the low five bits of the flags byte,
  // so there can be at most 31.
  std::vector<uint16_t> more;
};

// Builds a reply: eight leading bytes, a 16-bit item count, then the items from byte 10 on. The
// override lets the count disagree with the items that follow.
std::vector<uint8_t> reply(const std::vector<Item>& items, int countOverride = -1) {
  std::vector<uint8_t> out = {0, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
  put16(out, static_cast<uint16_t>(countOverride >= 0 ? countOverride : static_cast<int>(items.size())));
  for (const auto& item : items) {
    put16(out, item.id);
    // For example, primary space, state 3 and two further ids give 0x80 + 0x60 + 2 = 0xE2.
    out.push_back(static_cast<uint8_t>(item.flags | item.more.size()));
    for (const uint16_t id : item.more) put16(out, id);
  }
  return out;
}

constexpr uint8_t kPrimary = 0x80;
// Takes 0 to 3; a larger value would spill into bit 7 and change the id space.
constexpr uint8_t state(int s) { return static_cast<uint8_t>(s << 5); }

std::string gbk(const char* utf8) { return utf8_to_gbk(utf8); }

// Two of the names begin with the same character, so matching has to choose between rows 5 and 6
// by their order.
CTrafficStore storeWithCities() {
  CTrafficStore store;
  // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(store.ParseCityTable(cityTable(7, {{3, u"北京"}, {5, u"合肥"}, {6, u"合肥东"}})));
  return store;
}

}  // namespace

TEST(TrafficStoreTest, CityTableAndMatching) {
  CTrafficStore store = storeWithCities();
  ASSERT_EQ(store.cities().size(), 3u);
  EXPECT_EQ(store.cities()[1].gbkName, gbk("合肥"));
  EXPECT_EQ(store.cities()[1].secondName, "hf");
  struct Case {
    const char* name;
    int expected;
  };
  const Case cases[] = {
      {"合肥市", 5},  // the last character (the suffix) is ignored; the first record in file order wins
      {"合肥", 5},    // only "合" is compared: the first record starting with it
      {"北京市", 3},
      {"上海市", -1},
      {"市", -1},     // nothing left to compare: no city rather than every city
      {"", -1},
  };
  // The result is the index stored in the row, not its position: 合肥 is the second row but gives 5.
  for (const auto& c : cases) EXPECT_EQ(store.MatchCity(gbk(c.name)), c.expected) << c.name;
  EXPECT_TRUE(store.CityHasTraffic(gbk("北京市")));
}

TEST(TrafficStoreTest, TableStampsAndDamage) {
  CTrafficStore store;
  EXPECT_TRUE(store.ParseCityTable(cityTable(0, {{1, u"合肥"}})));
  EXPECT_FALSE(store.hasCityTable());  // stamp 0 is the empty store's own: nothing loaded
  EXPECT_TRUE(store.ParseCityTable(cityTable(9, {{1, u"合肥"}})));
  EXPECT_EQ(store.cities().size(), 1u);
  EXPECT_TRUE(store.ParseCityTable(cityTable(9, {{1, u"合肥"}, {2, u"北京"}})));
  EXPECT_EQ(store.cities().size(), 1u);  // same stamp: not parsed again

  auto cut = cityTable(10, {{1, u"合肥"}, {2, u"北京"}});
  // The cut falls inside the last value of the second row. The table is refused although its first
  // row is complete.
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(store.ParseCityTable(cut));
  EXPECT_EQ(store.cities().size(), 1u);  // a damaged table changes nothing
  // Twenty bytes are fewer than the header needs.
  EXPECT_FALSE(store.ParseCityTable(std::vector<uint8_t>(20, 0)));
  EXPECT_FALSE(CTrafficStore().LoadCityTable("/nonexistent/rttcfg.dat"));
}

TEST(TrafficStoreTest, ReplyCases) {
  const std::string city = gbk("合肥市");
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> replies;  // applied in order, the first full
    // Pairs of entry and state. The entry is the id itself in the primary space and the id plus
    // 10000 in the second, so 65535 becomes 75535.
    std::vector<std::pair<uint32_t, uint8_t>> expected;
  };
  const std::vector<Case> cases = {
      {"one item, primary id space", {reply({{42, kPrimary | state(2), {}}})}, {{42, 2}, {10042, 0}}},
      {"second id space is offset by 10000", {reply({{42, state(1), {}}})}, {{42, 0}, {10042, 1}}},
      {"further ids share the state", {reply({{1, kPrimary | state(3), {2, 3}}})}, {{1, 3}, {2, 3}, {3, 3}, {4, 0}}},
      {"highest entry", {reply({{65535, state(2), {}}})}, {{75535, 2}}},
      {"a full reply clears what came before",
       {reply({{5, kPrimary | state(2), {}}}), reply({{6, kPrimary | state(1), {}}})},
       {{5, 0}, {6, 1}}},
      {"an item past the end stops the parsing",
       {[] {
          // The lost byte belongs to the further id 9. Item 8 is then dropped as a whole, its own
          // id included, while item 7 before it keeps its state.
          auto r = reply({{7, kPrimary | state(2), {}}, {8, kPrimary | state(2), {9}}});
          r.resize(r.size() - 1);
          return r;
        }()},
       {{7, 2}, {8, 0}, {9, 0}}},
      {"the count ends the items early", {reply({{7, kPrimary | state(2), {}}, {8, kPrimary | state(2), {}}}, 1)},
       {{7, 2}, {8, 0}}},
      {"nine bytes change nothing but the clearing", {std::vector<uint8_t>(9, 0xFF)}, {{0, 0}, {65535, 0}}},
  };
  for (const auto& c : cases) {
    CTrafficStore store = storeWithCities();
    for (size_t i = 0; i < c.replies.size(); ++i) {
      // Cut or short replies give 0 as well, and the city and the enabled flag are set all the
      // same. The result does not tell whether every item was read.
      EXPECT_EQ(store.SetTrafficData(c.replies[i], 1, city, 1), 0) << c.name;
    }
    EXPECT_TRUE(store.enabled()) << c.name;
    EXPECT_EQ(store.currentCity(), 5) << c.name;
    for (const auto& [entry, expected] : c.expected) EXPECT_EQ(store.State(entry), expected) << c.name << " " << entry;
  }
}

TEST(TrafficStoreTest, PartialRepliesKeepOtherStatesAndUnknownCitiesChangeNothing) {
  CTrafficStore store = storeWithCities();
  const std::string city = gbk("合肥市");
  ASSERT_EQ(store.SetTrafficData(reply({{1, kPrimary | state(2), {}}, {2, kPrimary | state(1), {}}}), 1, city, 1), 0);
  // The last argument 0 marks a partial reply: nothing is cleared first, so entry 1 keeps its 2.
  ASSERT_EQ(store.SetTrafficData(reply({{2, kPrimary | state(3), {}}}), 1, city, 0), 0);
  EXPECT_EQ(store.State(1), 2);
  EXPECT_EQ(store.State(2), 3);

  // This is a full reply, but the city is looked up before anything is cleared, so the old states
  // and the current city survive.
  EXPECT_EQ(store.SetTrafficData(reply({{1, kPrimary | state(0), {}}}), 1, gbk("上海市"), 1), -1);
  EXPECT_EQ(store.State(1), 2);
  EXPECT_EQ(store.currentCity(), 5);

  // Clearing only switches drawing off; the states stay.
  EXPECT_EQ(store.SetTrafficData({}, 0, "", 0), 0);
  EXPECT_FALSE(store.enabled());
  EXPECT_EQ(store.State(1), 2);
  EXPECT_EQ(store.State(CTrafficStore::kStateCount + 5), 0);  // beyond the array: no state

  CTrafficStore empty;
  EXPECT_EQ(empty.SetTrafficData(reply({}), 1, city, 1), -1);  // no city table
}

TEST(TrafficPainterTest, WidthsAndColours) {
  const int widths[] = {3, 3, 3, 3, 4, 4, 6, 6, 8, 10};
  for (int level = 10; level <= 19; ++level) {
    EXPECT_EQ(CTrafficPainter::RoadWidth(level, 0), widths[level - 10]) << level;
    // The second kind of road is two narrower but at least 1 wide: 3 gives 1 and 10 gives 8.
    EXPECT_EQ(CTrafficPainter::RoadWidth(level, 1), std::max(widths[level - 10] - 2, 1)) << level;
  }
  // Levels outside 10 to 19 start from width 4, which leaves 2 for the narrower kind at level 20.
  EXPECT_EQ(CTrafficPainter::RoadWidth(9, 0), 4);
  EXPECT_EQ(CTrafficPainter::RoadWidth(20, 1), 2);
  EXPECT_EQ(CTrafficPainter::StateColor(0), 0xFF30B324u);
  EXPECT_EQ(CTrafficPainter::StateColor(2), 0xFF2E2EE5u);
  // A reply has two bits for the state, so 7 cannot come from one; it gets opaque white.
  EXPECT_EQ(CTrafficPainter::StateColor(7), 0xFFFFFFFFu);
}
