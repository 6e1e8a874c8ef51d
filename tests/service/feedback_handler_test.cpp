// The feedback server's store: records kept whole, one file each, only inside its folder;
// refusals that store nothing; the bound on the number of records; and the featured-apps page
// computed from its data with the bridge the app calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "service/feedback_handler.hpp"
#include "service/featured_apps_page.hpp"
#include "tests/support/temporary_folder.hpp"

namespace fs = std::filesystem;

namespace {

// The braces pick the iterator-range constructor, so the body holds exactly the text's bytes with
// no terminator added.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Binary mode and stream-buffer iterators keep line breaks and spaces as they are on disk. A file
// that cannot be opened reads as an empty string, so a comparison with expected text fails.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Thirteen fields, each closed by a separator. The empty eighth field, the Chinese text and the
// line break inside the last field are there to show up any trimming or splitting on the way to
// disk.
const std::string kRecord =
    "VURNMap_Feedback|iPhone_v4.3.1|Apple|iPhone|7.0|6|B4E9A030-DA1A-4F84-A193-D7F23E2D3614||a|b|"
    "31.857994,117.275504|路线|很好\n第二行|";

TEST(FeedbackStore, KeepsEachRecordWholeInAFileOfItsOwnInsideItsFolder) {
  testsupport::TemporaryFolder root;
  const fs::path folder = root.path() / "feedback";
  std::ofstream(root.path() / "beside.txt") << "not the store's";
  FeedbackStore store(folder);
  const ServiceAnswer first = store.answer(bytes(kRecord), "127.0.0.1", 1797301496671);
  // Sent with the same time as the first record, so a file name built from the time alone would
  // overwrite that one.
  const ServiceAnswer second = store.answer(bytes(kRecord + "x|"), "127.0.0.1", 1797301496671);
  EXPECT_EQ(first.status, 200) << first.error;
  EXPECT_EQ(second.status, 200) << second.error;
  const auto records = store.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(readText(records[0]), kRecord) << "kept as sent: separators, line breaks and all";
  EXPECT_EQ(readText(records[1]), kRecord + "x|");
  // Walks the folder itself instead of asking the store, so that a stray file counts even if the
  // store's own listing would pass over it.
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().parent_path(), folder);
    ++entries;
  }
  EXPECT_EQ(entries, 2u) << "no temporaries left beside the records";
  EXPECT_EQ(readText(root.path() / "beside.txt"), "not the store's");
}

TEST(FeedbackStore, RefusesWhatIsNoRecordAndStoresNothing) {
  std::vector<uint8_t> notUTF8 = bytes("VURNMap_Feedback|||||||||||");
  // The bytes go in before the last separator, which leaves the prefix, the field count and the
  // ending as they were. 0xff cannot occur in UTF-8, so the encoding is what this case tests.
  notUTF8.insert(notUTF8.end() - 1, {0xff, 0xfe});
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    int status;
  };
  // Each body is meant to fail for one reason. The foreign line, for instance, has as many fields
  // as an accepted record needs and differs in its first field, while the last case starts with a
  // valid record and is too long by that record's length.
  const std::vector<Case> cases = {
      {"an empty body", {}, 400},
      {"another kind of line", bytes("CMD_USER_ACTION|1|2|3|4|5|6|7|8|9|10|11|"), 400},
      {"too few fields", bytes("VURNMap_Feedback|iPhone_v1|Apple|"), 400},
      {"bytes that are not UTF-8", notUTF8, 400},
      {"a record beyond the size bound", bytes(kRecord + std::string(FeedbackStore::kMaximumRecordBytes, 'x')), 413},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so a record wrongly kept by one cannot show up in the next.
    testsupport::TemporaryFolder root;
    FeedbackStore store(root.path() / "feedback");
    EXPECT_EQ(store.answer(c.body, "127.0.0.1", 1).status, c.status) << c.what;
    EXPECT_TRUE(store.records().empty()) << c.what;
  }
}

TEST(FeedbackStore, OnceFullRefusesFurtherRecordsAndKeepsThoseItHas) {
  testsupport::TemporaryFolder root;
  const fs::path folder = root.path() / "feedback";
  fs::create_directories(folder);
  // Stops one short of the bound, leaving a single free place. The files are written before the
  // store is created, so it starts out on a nearly full folder.
  for (size_t i = 0; i + 1 < FeedbackStore::kMaximumRecords; ++i) {
    std::ofstream(folder / ("feedback-" + std::to_string(1000000 + i) + ".txt")) << kRecord;
  }
  FeedbackStore store(folder);
  EXPECT_EQ(store.answer(bytes(kRecord), "127.0.0.1", 5).status, 200) << "the last place";
  const ServiceAnswer refused = store.answer(bytes(kRecord), "127.0.0.2", 6);
  // A full store answers 507, distinct from the 429 that a sender gets for using up its own share.
  EXPECT_EQ(refused.status, 507);
  EXPECT_EQ(store.records().size(), FeedbackStore::kMaximumRecords);
}

// The record of a device (its seventh field), sent from a client address.
std::string recordOf(const std::string& device) {
  // With an empty device the field stays in place but blank ("6|||a"), so the record is still well
  // formed and only the sender's identity is missing.
  return "VURNMap_Feedback|iPhone_v4.3.1|Apple|iPhone|7.0|6|" + device + "||a|0.000000,0.000000|很好|";
}

// Counts every directory entry, not just those the store recognises as records; a
// default-constructed iterator marks the end.
size_t filesIn(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// One client posts without end: it is refused once it holds its share, and the next user's record
// is kept. Senders are told by the device identifier, or by the address when a record has none.
TEST(FeedbackStore, AFloodingSenderFillsOnlyItsOwnShare) {
  testsupport::TemporaryFolder root;
  const fs::path folder = root.path() / "feedback";
  FeedbackStore store(folder);
  int accepted = 0, refused = 0;
  for (int i = 0; i < 1002; ++i) {
    const int status = store.answer(bytes(recordOf("FLOOD-DEVICE")), "127.0.0.1", 1000 + i).status;
    // Each comparison adds 0 or 1. With a share of 20, the 1002 posts give 20 accepted and 982
    // refused, and as the two sums cover all posts, no other status can have slipped in.
    accepted += status == 200;
    refused += status == 429;
  }
  EXPECT_EQ(accepted, int(FeedbackStore::kMaximumRecordsPerSender));
  EXPECT_EQ(refused, 1002 - int(FeedbackStore::kMaximumRecordsPerSender));
  EXPECT_EQ(filesIn(folder), FeedbackStore::kMaximumRecordsPerSender) << "the flood holds 20 files of at most 8 KiB";
  // Comes from the same address as the flood, so this passes only if the device identifier takes
  // precedence over the address.
  EXPECT_EQ(store.answer(bytes(recordOf("REAL-USER")), "127.0.0.1", 5000).status, 200) << "the next user is heard";

  // Without a device identifier the address tells senders apart.
  for (int i = 0; i < 30; ++i) store.answer(bytes(recordOf("")), "127.0.0.3", 6000 + i);
  // The 30 posts before this one already exceed the share of 20 for this address.
  EXPECT_EQ(store.answer(bytes(recordOf("")), "127.0.0.3", 7000).status, 429);
  EXPECT_EQ(store.answer(bytes(recordOf("")), "127.0.0.4", 7000).status, 200);

  // A restarted store counts the kept records of each sender from their files.
  FeedbackStore restarted(folder);
  // The new store has answered nothing yet, so it can refuse this sender only by what it finds in
  // the folder. The other user holds one record there and still has room.
  EXPECT_EQ(restarted.answer(bytes(recordOf("FLOOD-DEVICE")), "127.0.0.1", 8000).status, 429);
  EXPECT_EQ(restarted.answer(bytes(recordOf("REAL-USER")), "127.0.0.1", 8000).status, 200);
  EXPECT_LE(filesIn(folder), FeedbackStore::kMaximumRecords);
  static_assert(FeedbackStore::kMaximumRecordsPerSender * 2 <= FeedbackStore::kMaximumRecords,
                "no single sender comes near the store's bound");
}

TEST(FeaturedAppsPage, ListsTheDataEscapedWithTheBridge) {
  testsupport::TemporaryFolder root;
  fs::create_directories(root.path() / "apps");
  // Three entries, each with its own hazard: markup in the name, a quote in the link, and the
  // bridge's separator inside a link. The temporary stream closes at the end of the statement, so
  // the file is complete before the page is built.
  std::ofstream(root.path() / "apps/featured.json")
      << R"({"title": "推荐", "apps": [)"
      << R"({"name": "<b>地图</b>", "summary": "a & b", "link": "vurnmap://"},)"
      << R"({"name": "x", "summary": "", "link": "evil';alert(1);//"},)"
      << R"({"name": "skipped", "summary": "", "link": "two;;links"}]})";
  const ServiceAnswer page = answerFeaturedAppsPage(root.path());
  ASSERT_EQ(page.status, 200) << page.error;
  const std::string html(page.body.begin(), page.body.end());
  // The bridge returns the links in one string, each followed by ";;". The quote in the second
  // link must come out with a backslash, or it would end the script's string early; its single
  // semicolons are harmless and stay.
  EXPECT_NE(html.find("function myFunction() { return 'vurnmap://;;evil\\';alert(1);//;;'; }"), std::string::npos)
      << html;
  EXPECT_NE(html.find("function myFunction_1(answer)"), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;地图&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(html.find("a &amp; b"), std::string::npos);
  EXPECT_EQ(html.find("skipped"), std::string::npos) << "a link with the separator would break the bridge";

  // The same folder now gives a different answer, so the data has to be read again on each call:
  // 500 when it does not parse, 404 once it is gone.
  std::ofstream(root.path() / "apps/featured.json", std::ios::trunc) << "{not json";
  EXPECT_EQ(answerFeaturedAppsPage(root.path()).status, 500);
  fs::remove(root.path() / "apps/featured.json");
  EXPECT_EQ(answerFeaturedAppsPage(root.path()).status, 404);
}

}  // namespace
