// The nearby-category document: the default copied on first use, the stored copy read after, and
// a received document stored only when it is a newer JSON object, whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/gv_connection_item.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "search/nearby/gv_circum_json.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Version 1 is the base that the answers below are measured against. 银行 has no "subcategory" key
// at all, while 酒店 in the newer document has an empty list.
const char* kDefaultDocument =
    R"({"version": 1, "categoty": [{"name": "美食", "iconurl": "http://h/i/food.png", "desc": "吃",
        "subcategory": [{"subname": "火锅"}, {"subname": "快餐"}]}, {"name": "银行", "iconurl": "", "desc": ""}]})";
const char* kNewerDocument =
    R"({"version": 3, "categoty": [{"name": "酒店", "iconurl": "", "desc": "", "subcategory": []}]})";

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Creates the folders first, since neither the bundle folder nor "circumdir" exists in a fresh
// sandbox and opening the file would otherwise fail.
void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> namesOf(const std::vector<CircumCategory>& list) {
  std::vector<std::string> names;
  for (const auto& category : list) names.push_back(category.mainCategory);
  return names;
}

class CircumDocument : public testing::Test {
 protected:
  void SetUp() override {
    // The standard defaults are shared by the whole process. They are reset before and after each
    // test so that a version or an update flag left by one can't decide the outcome of another.
    UserDefaults::resetStandardForTesting();
    // Must be in place before make(), because the object copies this file while it is being
    // constructed.
    writeText(defaultDocument(), kDefaultDocument);
  }
  void TearDown() override {
    setAtomicWriteHookForTesting({});
    UserDefaults::resetStandardForTesting();
  }
  std::filesystem::path downloads() const { return sandbox.root() / "downloads"; }
  std::filesystem::path defaultDocument() const { return sandbox.root() / "bundle" / "circum_category.json"; }
  // Repeats the folder and file name that GVCircumJson uses under its downloads folder. The two
  // have to agree, or the tests would look at a file the object never touches.
  std::filesystem::path stored() const { return downloads() / "circumdir" / "circum_category.json"; }
  // Each call builds a new object that reads the files again, so make() also serves to check what
  // is really stored.
  std::shared_ptr<GVCircumJson> make() { return std::make_shared<GVCircumJson>(downloads(), defaultDocument()); }
  // The configuration channel has unwrapped the answer into these bytes (or none).
  void answer(GVCircumJson& json, const std::string& body) {
    // Hands the bytes straight to the finish handler without any request being sent. An empty body
    // stands for an answer without data.
    auto item = GVConnectionItem::itemWithCmd(GVCircumJson::kCommandCircumConfig, "http://127.0.0.1/", nullptr, {});
    item->setResponseData(Data(body.begin(), body.end()));
    json.connectionItemDidFinish(item);
  }

  testsupport::TemporarySandbox sandbox;
};

TEST_F(CircumDocument, FirstUseCopiesTheDefaultAndParsesIt) {
  auto json = make();
  // Construction alone makes the copy, byte for byte; nothing has been asked of the object yet.
  EXPECT_EQ(readText(stored()), kDefaultDocument);
  EXPECT_EQ(json->localVersion(), 1);
  ASSERT_EQ(namesOf(json->localCategory()), (std::vector<std::string>{"美食", "银行"}));
  const CircumCategory& food = json->localCategory()[0];
  EXPECT_EQ(food.imageUrl, "http://h/i/food.png");
  EXPECT_EQ(food.describe, "吃");
  // The list is optional. Comparing it with a plain vector is false when it is absent, so this
  // checks its presence as well as its words.
  EXPECT_EQ(food.subCategroy, (std::vector<std::string>{"火锅", "快餐"}));
  EXPECT_FALSE(json->localCategory()[1].subCategroy) << "no \"subcategory\": no list";
}

TEST_F(CircumDocument, AStoredCopyWinsAndAnEmptyOneIsReplacedByTheDefault) {
  writeText(stored(), kNewerDocument);
  EXPECT_EQ(namesOf(make()->localCategory()), (std::vector<std::string>{"酒店"}));
  EXPECT_EQ(make()->localVersion(), 3);
  // A stored file of no bytes counts as no copy: the default is written over it and version 1 is
  // read, not the 3 from before.
  writeText(stored(), "");
  EXPECT_EQ(make()->localVersion(), 1);
  EXPECT_EQ(readText(stored()), kDefaultDocument);
}

TEST_F(CircumDocument, ParsingRules) {
  struct Case {
    const char* text;
    std::optional<int64_t> version;  // nothing: localVersion stays as it was (1)
    std::vector<std::string> names;
  };
  // Text that is no JSON object leaves the version alone, while an object without "version" sets
  // it to 0. The version is taken even when "categoty" is missing or not a list. Entries that are
  // not objects are skipped one by one, so the last case keeps 甲 and 丙.
  const Case cases[] = {
      {"[1, 2]", std::nullopt, {}},
      {"not json", std::nullopt, {}},
      {R"({"categoty": []})", 0, {}},
      {R"({"version": 7})", 7, {}},
      {R"({"version": 8, "categoty": {"name": "x"}})", 8, {}},
      {R"({"version": 9, "categoty": [3, {"name": "甲"}, "乙", {"name": "丙"}]})", 9, {"甲", "丙"}},
  };
  for (const Case& c : cases) {
    // A new object for each case, so the version starts at 1 again and doesn't carry over from the
    // case before.
    auto json = make();
    const auto list = json->parseJson(c.text);
    EXPECT_EQ(namesOf(list), c.names) << c.text;
    EXPECT_EQ(json->localVersion(), c.version.value_or(1)) << c.text;
  }
  auto json = make();
  // The number 5 and the object without "subname" are skipped, and the order of the rest is kept,
  // which gives x and y.
  const auto list = json->parseJson(
      R"({"version": 2, "categoty": [{"name": "a", "subcategory": [{"subname": "x"}, 5, {"other": 1}, {"subname": "y"}]},
                                      {"name": "b", "subcategory": []}]})");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].subCategroy, (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(list[1].subCategroy) << "an empty sub-category list gives none";
}

TEST_F(CircumDocument, ANewerAnswerReplacesTheDocumentAndItsIcons) {
  auto json = make();
  // Stands for an icon fetched for the old document. It lies in the same folder, which is cleared
  // of icons when a newer document is stored.
  writeText(stored().parent_path() / "food.png", "icon");
  UserDefaults::standard().setBool(KCircumCanUpdate, true);
  answer(*json, kNewerDocument);
  EXPECT_EQ(readText(stored()), kNewerDocument);
  EXPECT_EQ(json->localVersion(), 3);
  // After the update the object's version and its list differ on purpose: localVersion() is
  // already 3 while the categories are still those of version 1.
  EXPECT_EQ(namesOf(json->localCategory()), (std::vector<std::string>{"美食", "银行"})) << "this object keeps its list";
  EXPECT_FALSE(std::filesystem::exists(stored().parent_path() / "food.png"));
  EXPECT_EQ(UserDefaults::standard().integerForKey(KCircumNewVersion), 3);
  EXPECT_FALSE(UserDefaults::standard().boolForKey(KCircumCanUpdate));
  EXPECT_EQ(namesOf(make()->localCategory()), (std::vector<std::string>{"酒店"})) << "objects made later read it";
}

TEST_F(CircumDocument, AnswersThatChangeNothing) {
  struct Case {
    const char* what;
    std::string body;
  };
  // The last three carry a version above 1 and fail on form alone. The cut text ends after 30
  // bytes, just inside the first category, so "version": 3 is complete but the object never
  // closes.
  const Case cases[] = {
      {"no answer", ""},
      {"the same version", R"({"version": 1, "categoty": []})"},
      {"an older version", R"({"version": 0, "categoty": []})"},
      {"not an object", R"([{"version": 5}])"},
      {"cut off", std::string(kNewerDocument).substr(0, 30)},
      {"not UTF-8", std::string("{\"version\": 5, \"categoty\": [{\"name\": \"\xff\"}]}")},
  };
  for (const Case& c : cases) {
    auto json = make();
    // Icon and flag are set up again for each case, because both would be gone if an answer were
    // wrongly accepted.
    writeText(stored().parent_path() / "food.png", "icon");
    UserDefaults::standard().setBool(KCircumCanUpdate, true);
    answer(*json, c.body);
    EXPECT_EQ(readText(stored()), kDefaultDocument) << c.what;
    EXPECT_EQ(json->localVersion(), 1) << c.what;
    EXPECT_TRUE(std::filesystem::exists(stored().parent_path() / "food.png")) << c.what << ": the icons stay";
    // The flag stays up, so the update still counts as outstanding after an answer that brought
    // nothing.
    EXPECT_TRUE(UserDefaults::standard().boolForKey(KCircumCanUpdate)) << c.what;
    EXPECT_EQ(namesOf(make()->localCategory()), (std::vector<std::string>{"美食", "银行"})) << c.what;
  }
}

TEST_F(CircumDocument, AKillWhileTheNewDocumentIsWrittenLeavesTheOldOneWhole) {
  for (auto step : {AtomicWriteStep::TemporaryCreated, AtomicWriteStep::PartWritten, AtomicWriteStep::TemporaryWritten,
                    AtomicWriteStep::TemporarySynced, AtomicWriteStep::TemporaryNamed}) {
    auto json = make();
    // The write is broken off at the step captured here. The hook is cleared right after the
    // answer, so the make() calls that follow run without it.
    setAtomicWriteHookForTesting([step](AtomicWriteStep at, const std::filesystem::path&) { return at != step; });
    answer(*json, kNewerDocument);
    setAtomicWriteHookForTesting({});
    EXPECT_EQ(readText(stored()), kDefaultDocument) << "stopped at step " << int(step);
    // No icon is written in this test, so the stored document must be the only file. A second one
    // would be a temporary left behind.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(stored().parent_path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary left beside the document";
    // The new version may be recorded only after the document is in place. If it were recorded
    // first, a stopped write would leave version 3 noted beside a document of version 1.
    EXPECT_EQ(UserDefaults::standard().integerForKey(KCircumNewVersion), 0) << "the version held is not claimed";
    EXPECT_EQ(make()->localVersion(), 1);
  }
}

}  // namespace
