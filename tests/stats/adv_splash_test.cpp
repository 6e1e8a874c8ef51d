// The splash adverts: hour windows at launch, the archive, downloads that are refused, and the
// splash screen's two seconds.
#include <gtest/gtest.h>

#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "stats/adv_splash_manager.hpp"
#include "stats/adv_splash_view_controller.hpp"
#include "stats/stats_keys.hpp"
#include "tests/stats/stats_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using platform::Value;

// A real PNG is needed because the manager refuses downloads that are not pictures. Made-up bytes
// would fail that check rather than reach the code under test.
std::vector<char> picture() {
  auto context = platform::BitmapContext::create({4, 4});
  context->setFillColor(platform::Color::rgb255(200, 40, 40));
  context->fillRect({0, 0, 4, 4});
  const auto png = context->makeImage()->pngData();
  return {png->begin(), png->end()};
}

// The environment supplies the temporary folder and a clock that the test sets. Tests write an
// archive, set the hour and then create a manager, which reads the archive, drops ended records
// and chooses the picture, all within create().
class AdvSplash : public ::testing::Test {
 public:
  stats_test::StatsEnvironment environment;
  // Initialised from environment, so it has to stay declared after it.
  fs::path folder = environment.folder() / "advsplash";

  void SetUp() override { fs::create_directories(folder); }
  // Records {start, end, downloaded}; a downloaded record's picture is written as "pic<i>".
  void writeArchive(const std::vector<std::tuple<int64_t, int64_t, bool>>& records) {
    // Writes the plain property list form rather than the keyed archive that saveToArchive()
    // produces, so the tests built on this helper also exercise the reading of the older form.
    Value list(Value::Array{});
    for (size_t i = 0; i < records.size(); ++i) {
      const auto [start, end, downloaded] = records[i];
      AdvSplashData record;
      record.startTime = start;
      record.endTime = end;
      record.picUrl = "http://127.0.0.1:1/" + std::to_string(i) + ".png";
      if (downloaded) {
        record.picPath = (folder / ("pic" + std::to_string(i))).string();
        record.isDownLoaded = true;
        const auto bytes = picture();
        stats_test::writeText(record.picPath, std::string_view(bytes.data(), bytes.size()));
      }
      list.push(record.archived());
    }
    ASSERT_TRUE(platform::writePropertyListFile(folder / "advpicdata.archive", list, platform::PropertyListFormat::Binary).ok());
  }
  // The same name the manager gives to a download for index i when that name is free, so one
  // helper serves written and downloaded pictures.
  std::string pic(int i) const { return (folder / ("pic" + std::to_string(i))).string(); }
};

// Times are numbers of the form year, month, day, hour: 2013121308 is 08:00 on 13 December 2013. A
// record is valid from its start hour up to, but not including, its end hour, and ended records
// leave the list.
TEST_F(AdvSplash, ThePictureOfTheCurrentHourIsChosenAtLaunch) {
  struct Case {
    const char* what;
    const char* now;
    std::vector<std::tuple<int64_t, int64_t, bool>> records;
    int chosen;  // -1: none
    // Records still in the list after loading. One that has not begun or is not downloaded stays,
    // though it is not chosen.
    size_t left;
  };
  // With a window of 2013121308 to 2013121310, 09:59:59 counts as hour 2013121309 and is inside,
  // while 10:00:00 counts as 2013121310 and is already outside. When two pictures are valid, the
  // one further down the list wins.
  const Case cases[] = {
      {"hour 08 of a window 08 to 10", "2013-12-13 08:00:00", {{2013121308, 2013121310, true}}, 0, 1},
      {"hour 09", "2013-12-13 09:59:59", {{2013121308, 2013121310, true}}, 0, 1},
      {"hour 10 ends it", "2013-12-13 10:00:00", {{2013121308, 2013121310, true}}, -1, 0},
      {"not begun", "2013-12-13 07:59:00", {{2013121308, 2013121310, true}}, -1, 1},
      {"the later of two valid pictures", "2013-12-13 09:00:00",
       {{2013121308, 2013121310, true}, {2013121300, 2013121400, true}}, 1, 2},
      {"valid but not downloaded: nothing yet", "2013-12-13 09:00:00", {{2013121308, 2013121310, false}}, -1, 1},
      {"an ended record above the chosen one goes", "2013-12-13 09:00:00",
       {{2013121308, 2013121310, true}, {2013121300, 2013121309, true}}, 0, 1},
  };
  for (const Case& c : cases) {
    // Pictures and the archive of the case before would otherwise still lie in the folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The hour must be set before create(), which compares it with the records while loading.
    environment.setLocalTime(c.now);
    writeArchive(c.records);
    const auto manager = AdvSplashManager::create(folder.string());
    EXPECT_EQ(manager->mValidPicPath(), c.chosen < 0 ? std::string() : pic(c.chosen)) << c.what;
    EXPECT_EQ(manager->mPicArray().size(), c.left) << c.what;
  }
}

TEST_F(AdvSplash, AnEndedRecordsPictureIsDeleted) {
  environment.setLocalTime("2013-12-13 11:00:00");
  writeArchive({{2013121308, 2013121310, true}});
  ASSERT_TRUE(fs::exists(pic(0)));
  // The returned manager is dropped at once, as loading alone deletes the ended record's picture.
  AdvSplashManager::create(folder.string());
  EXPECT_FALSE(fs::exists(pic(0)));
}

TEST_F(AdvSplash, ADamagedArchiveIsAnEmptyListAndNamesNoFileOutside) {
  const fs::path outside = environment.folder() / "precious.txt";
  stats_test::writeText(outside, "keep me");
  // A well-formed record whose window closed at 01:00, so at 09:00 it is due for removal together
  // with its picture. Its path names a file outside the splash folder, which must survive that
  // removal.
  auto hostile = Value::array({Value::dictionary({{"startTime", 2013121300}, {"endTime", 2013121301},
                                                  {"picUrl", "http://x/"}, {"picPath", outside.string()},
                                                  {"isDownLoaded", true}})});
  struct Case {
    const char* what;
    std::optional<Value> list;  // nothing: raw bytes below
    std::string bytes;
  };
  // The cases fail at different depths: bytes that are no property list, a binary one that breaks
  // off after its signature, a dictionary where a list is expected, and a record whose start time
  // is a string. The result is an empty list, not an error.
  const Case cases[] = {
      {"not a property list", std::nullopt, "garbage"},
      {"cut short", std::nullopt, "bplist00\xd1\x01\x02"},
      {"not a list", Value::dictionary({{"a", 1}}), ""},
      {"a record of the wrong kinds", Value::array({Value::dictionary({{"startTime", "x"}})}), ""},
  };
  environment.setLocalTime("2013-12-13 09:00:00");
  for (const Case& c : cases) {
    if (c.list) {
      ASSERT_TRUE(platform::writePropertyListFile(folder / "advpicdata.archive", *c.list, platform::PropertyListFormat::Binary).ok());
    } else {
      stats_test::writeText(folder / "advpicdata.archive", c.bytes);
    }
    EXPECT_TRUE(AdvSplashManager::create(folder.string())->mPicArray().empty()) << c.what;
  }
  // A picture path outside the splash directory is neither shown nor deleted.
  ASSERT_TRUE(platform::writePropertyListFile(folder / "advpicdata.archive", hostile, platform::PropertyListFormat::Binary).ok());
  const auto manager = AdvSplashManager::create(folder.string());
  EXPECT_TRUE(manager->mPicArray().empty()) << "ended";
  // The content is compared, not just the file's existence, so that overwriting would show as
  // well.
  EXPECT_EQ(stats_test::readText(outside), "keep me");
}

// The command number of a finished download carries the record's index: 700 is the first record,
// 701 the second. With two records in the list, 702 points past its end and must be ignored.
TEST_F(AdvSplash, ADownloadThatIsNotAPictureIsRefused) {
  environment.setLocalTime("2013-12-13 09:00:00");
  writeArchive({{2013121308, 2013121310, false}, {2013121308, 2013121310, false}});
  const auto manager = AdvSplashManager::create(folder.string());
  const std::string html = "<html>not found</html>";
  struct Case {
    const char* what;
    int32_t command;
    std::vector<char> body;
    bool stored;
  };
  const Case cases[] = {
      {"a page instead of a picture", 700, {html.begin(), html.end()}, false},
      {"an empty body", 700, {}, false},
      {"an index beyond the list", 702, picture(), false},
      {"a picture", 701, picture(), true},
  };
  for (const Case& c : cases) {
    manager->connectionItemDidFinish(stats_test::finishedItem(c.command, c.body));
    // Subtracting 700 gives the file the download would have been stored as, so a refused body has
    // to leave no file behind.
    EXPECT_EQ(fs::exists(pic(c.command - 700)), c.stored) << c.what;
  }
  // A refused body leaves the record as it was, still marked as not downloaded.
  EXPECT_FALSE(manager->mPicArray()[0]->isDownLoaded);
  EXPECT_TRUE(manager->mPicArray()[1]->isDownLoaded);
  EXPECT_EQ(manager->mPicArray()[1]->picPath, pic(1));
  // The flag and the path set by the download live in memory until they are saved; the manager
  // made next reads them from the file.
  manager->saveToArchive();
  const auto again = AdvSplashManager::create(folder.string());
  EXPECT_EQ(again->mValidPicPath(), pic(1)) << "shown from the next launch on";
}

TEST_F(AdvSplash, APictureNeverOverwritesAnotherRecordsFile) {
  // After the first record ended, the second one (downloaded as pic1) is at index 0 and a new
  // record at index 1 must not take pic1.
  environment.setLocalTime("2013-12-13 09:00:00");
  // At 09:00 the first record has reached its end, 2013121309, and goes. The second moves from
  // index 1 to index 0 but keeps its file, pic1.
  writeArchive({{2013121300, 2013121309, true}, {2013121310, 2013121400, true}});
  const auto manager = AdvSplashManager::create(folder.string());
  ASSERT_EQ(manager->mPicArray().size(), 1u);
  auto added = std::make_shared<AdvSplashData>();
  added->startTime = 2013121300;
  added->endTime = 2013121400;
  added->picUrl = "http://127.0.0.1:1/new.png";
  manager->mPicArray().push_back(added);
  const auto before = stats_test::readText(pic(1));
  auto other = picture();
  other.push_back('\0');  // trailing bytes keep it a picture but make it another file
  // Command 701 means index 1, the added record, whose usual name pic1 is taken. The download is
  // stored as pic2 instead, and pic1 keeps its bytes.
  manager->connectionItemDidFinish(stats_test::finishedItem(701, other));
  EXPECT_EQ(stats_test::readText(pic(1)), before);
  EXPECT_EQ(added->picPath, pic(2));
}

// The list is kept as a keyed archive of AdvSplashData objects; a list of an earlier build, a
// plain property list of the records, still reads.
TEST_F(AdvSplash, TheListIsAKeyedArchiveOfItsRecords) {
  environment.setLocalTime("2013-12-13 09:00:00");
  writeArchive({{2013121308, 2013121310, true}, {2013121308, 2013121400, false}});
  const auto manager = AdvSplashManager::create(folder.string());
  ASSERT_EQ(manager->mPicArray().size(), 2u) << "the plain form of earlier builds";
  manager->saveToArchive();
  // The file is read back without the manager, first as a property list to see the archiver's own
  // key, then through the unarchiver to see the records.
  const auto bytes = platform::readFile(folder / "advpicdata.archive");
  ASSERT_TRUE(bytes.ok());
  const auto plist = platform::propertyListFromData(*bytes);
  ASSERT_TRUE(plist.ok());
  EXPECT_EQ((*plist)["$archiver"], Value("NSKeyedArchiver"));
  const auto list = platform::unarchiveObjectWithData(*bytes, {"AdvSplashData"});
  ASSERT_TRUE(list.ok()) << list.error().description;
  ASSERT_EQ(list->size(), 2u);
  // The cast selects access by index. A bare 0 is also a null pointer constant and could be taken
  // for a key.
  const Value& first = (*list)[size_t(0)];
  EXPECT_EQ(first["$class"], Value("AdvSplashData"));
  EXPECT_EQ(first["startTime"], Value(2013121308));
  EXPECT_EQ(first["endTime"], Value(2013121310));
  EXPECT_EQ(first["picUrl"], Value("http://127.0.0.1:1/0.png"));
  EXPECT_EQ(first["picPath"], Value(pic(0)));
  EXPECT_EQ(first["isDownLoaded"], Value(true));
  EXPECT_TRUE((*list)[size_t(1)]["picPath"].isNull()) << "no path before the download";
  const auto again = AdvSplashManager::create(folder.string());
  EXPECT_EQ(again->mValidPicPath(), pic(0));
  EXPECT_EQ(again->mPicArray().size(), 2u);

  // An archive of an encoder of its own (tools/stats_corpus) reads the same way.
  fs::copy_file(fs::path(VURN_SOURCE_DIR) / "tests/fixtures/stats/splash_archive_corpus/keyed_two_records",
                folder / "advpicdata.archive", fs::copy_options::overwrite_existing);
  // Seven o'clock on this day is before the end hour of both records in the stored file, so
  // neither is dropped on loading.
  environment.setLocalTime("2013-12-13 07:00:00");
  const auto seeded = AdvSplashManager::create(folder.string());
  ASSERT_EQ(seeded->mPicArray().size(), 2u);
  EXPECT_EQ(seeded->mPicArray()[0]->picUrl, "http://127.0.0.1:8620/splash/a.png");
  EXPECT_EQ(seeded->mPicArray()[1]->endTime, 2013122000);
  EXPECT_FALSE(seeded->mPicArray()[1]->isDownLoaded) << "its picture path lies outside the splash directory";
}

// The controller is given the picture's path directly and no manager chooses it, so the archive is
// written just to get pic0 onto the disk.
TEST_F(AdvSplash, TheSplashScreenShowsTwoSecondsThenGoes) {
  writeArchive({{2013121300, 2013121400, true}});
  bool hidden = false;
  auto controller = std::make_shared<AdvSplashViewController>(pic(0), [&] { hidden = true; });
  ASSERT_TRUE(controller->splashImage());
  controller->view();
  // The two seconds run from here, not from the loading of the view.
  controller->viewDidAppear(false);
  environment.clock().advance(1.9);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_FALSE(hidden);
  // The clock now stands at 2.1 seconds, just past the limit. The inset is already at its final
  // value, one view height upwards, but the callback waits for the movement to finish.
  environment.clock().advance(0.2);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(controller->scrollView()->contentInset().top, -controller->scrollView()->bounds().size.height);
  // At 2.7 seconds in total the movement is over and the callback has run.
  environment.clock().advance(0.6);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(AdvSplashViewController(pic(9), {}).splashImage()) << "a missing picture shows nothing";
  EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientationLandscapeLeft));
}

}  // namespace
