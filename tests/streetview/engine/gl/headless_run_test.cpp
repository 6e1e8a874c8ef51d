// Scripted headless runs of the engine against the real vurnmap-service on 127.0.0.1: start at
// a panorama, turn, zoom, tap an arrow to walk on, enter through a marker and go back, and retry
// after the connection dropped. The engine's tasks are recorded and compared with the order it
// promises; snapshots are compared with golden images (see golden_support.hpp for the tolerance).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "streetview/engine/foothold.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/street_info.hpp"
#include "tests/streetview/engine/gl/golden_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tools/streetview_headless/sv_headless_driver.hpp"
#include "tests/support/required_tool.hpp"

namespace {

// The service program on a port of 127.0.0.1 (0: any free one); stopped when the object goes.
class ServiceProcess {
 public:
  // The service prints its port at the end of its first output line, and port_ is read from there
  // rather than copied from the argument. With 0 that line is the one place where the chosen
  // number appears.
  explicit ServiceProcess(int port)
      : process_({VURN_SERVICE_PROGRAM, "--port", std::to_string(port), "--speech-port", "0", "--package-port", "0",
                  "--data", std::string(VURN_SOURCE_DIR) + "/resources/map"}),
        port_(testsupport::portAtEnd(process_.readNextLine())) {}
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  // Must stay declared before port_: members are initialised in declaration order, and port_ is
  // parsed from this process's output.
  testsupport::ChildProcess process_;
  int port_ = 0;
};

// The log without the tile replies' per-tile events, which follow the tiles' visibility.
std::vector<std::string> withoutTileEvents(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const auto& line : log) {
    // The event goes only on an exact match, but any line naming "multile" goes, requests and
    // replies alike. Checks on tiles therefore read the driver's own log instead of this copy.
    if (line != "task 14 {3}" && line.find("multile") == std::string::npos) out.push_back(line);
  }
  return out;
}

// Matches part of a line, so a short fragment covers a whole family: "task 0 sv?" finds a street
// information request for any svid.
bool contains(const std::vector<std::string>& log, const std::string& fragment) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VURN_REQUIRE_TOOL(platform::GLContext::isAvailable(&error_), "an OpenGL ES 1 context (" + error_ + ")");
    // Each test gets its own service and its own empty cache folder, so no panorama is cached when
    // a test begins.
    service_ = std::make_unique<ServiceProcess>(0);
    ASSERT_GT(service_->port(), 0);
    SVHeadlessOptions options;
    options.serviceBase = service_->base();
    options.cacheDirectory = (cache_.path() / "streetview_cache").string() + "/";
    std::filesystem::create_directories(options.cacheDirectory);
    driver_ = SVHeadlessDriver::create(options, &error_);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use driver_
    // without checking it.
    ASSERT_TRUE(driver_) << error_;
  }
  // The driver goes first, while the service and the cache folder it works with still exist.
  void TearDown() override { driver_.reset(); }

  // Gives "" when there is no current foothold, so a string comparison fails with readable text
  // instead of meeting a null pointer. The result belongs to the foothold's info; compare it at
  // once and don't keep it across a walk.
  const char* currentSvid() {
    Foothold* current = driver_->world()->GetFootholdMgr().Current();
    return current ? current->Info()->svid : "";
  }

  std::string error_;
  testsupport::TemporaryFolder cache_;
  // Held by pointer so that a test can stop the service midway and start another on the same port.
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<SVHeadlessDriver> driver_;
};

TEST_F(HeadlessRunTest, StartTurnZoomWalkAndGoBack) {
  driver_->start("0100HF0004");
  ASSERT_TRUE(driver_->settle());
  const std::vector<std::string> start = {
      "task 4",  // the drop animation of message 0
      "task 3",
      "task 0 sv?svid=0100HF0004&fm=1",
      "reply ok sv?svid=0100HF0004&fm=1",
      "task 14 {1}",
      "task 0 mthumb?svid=0100HF0004&x=0&y=0&level=0&size=0&mtype=mobile-cube",
      "reply ok mthumb?svid=0100HF0004&x=0&y=0&level=0&size=0&mtype=mobile-cube",
      "task 10 \"长江中路\"",
      "task 18 长江中路",
      "task 18 长江中路",
      "task 21",
      "task 10 \"长江中路\"",
      "task 14 {2}",
      "task 5",
  };
  auto log = withoutTileEvents(driver_->log());
  // The log may go on after the expected lines; only its beginning is compared. This check has to
  // be fatal, because begin() + start.size() would run past the end of a shorter log.
  ASSERT_GE(log.size(), start.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(start.size())), start);
  // The first number of a tile is its level and the second its column: at level 0 the north face
  // takes columns 0 and 1, and the east face below takes 2 and 3.
  EXPECT_TRUE(contains(driver_->log(), "task 0 multile?svid=0100HF0004&tiles=0_0_0,0_1_0,0_0_1,0_1_1&mtype=mobile-cube"))
      << "looking north at the start, the front face's tiles come first";
  EXPECT_FALSE(contains(driver_->log(), "task 13")) << "every tile decoded";
  EXPECT_TRUE(svtest::matchesGolden(*driver_->snapshot(), "headless_start"));

  // Turn to the east, along the street.
  driver_->clearLog();
  // There is no settle() before the check, so the request for the east face must already be logged
  // when look() returns.
  driver_->look(0, 90);
  EXPECT_TRUE(contains(driver_->log(), "tiles=0_2_0,0_3_0,0_2_1,0_3_1")) << "the east face follows";
  EXPECT_TRUE(svtest::matchesGolden(*driver_->snapshot(), "headless_east"));

  // Zoom in to the narrowest field: the network type is asked for and the fine level follows.
  driver_->clearLog();
  // Each double tap is left to settle before the next one. Two reach the narrowest field, and the
  // third, made at that limit, returns to zoom level 0.
  SVWorldDoubleTap(driver_->world(), 0, 0);
  ASSERT_TRUE(driver_->settle());
  SVWorldDoubleTap(driver_->world(), 0, 0);
  ASSERT_TRUE(driver_->settle());
  EXPECT_TRUE(driver_->world()->GetCamera().IsMaxZoom());
  EXPECT_TRUE(contains(driver_->log(), "task 15"));
  EXPECT_TRUE(contains(driver_->log(), "tiles=1_")) << "level 1 tiles once zoomed in";
  EXPECT_TRUE(svtest::matchesGolden(*driver_->snapshot(), "headless_zoomed"));
  SVWorldDoubleTap(driver_->world(), 0, 0);  // back out
  ASSERT_TRUE(driver_->settle());
  EXPECT_EQ(driver_->world()->GetCamera().ZoomLevel(), 0);

  // Walk west along the arrow to the previous panorama.
  double west = 0;
  // The search takes the first arrow within 10 degrees of west, so 262 would do and 255 would not.
  // If the arrows run out, the ASSERT_NEAR after the loop stops the test before it taps in a wrong
  // direction.
  int arrow = 0;
  while (driver_->arrowDirection(arrow, &west) && std::fabs(west - 270) > 10) ++arrow;
  ASSERT_NEAR(west, 270, 10);
  // The camera must face the arrow before its screen point is asked for, since the tap needs a
  // point inside the view. The log is cleared after the turn so that it begins with the walk.
  driver_->look(0, static_cast<float>(west));
  driver_->clearLog();
  float x = 0, y = 0;
  ASSERT_TRUE(driver_->arrowScreenPoint(west, &x, &y));
  ASSERT_EQ(SVWorldTap(driver_->world(), x, y), 1);
  // Has to be read before settle(), which runs the frames that take the world out of this state.
  EXPECT_EQ(driver_->world()->State(), 1) << "the walk captures the picture at the next frame";
  ASSERT_TRUE(driver_->settle());
  log = withoutTileEvents(driver_->log());
  // Unlike the first start, a walk reports event 0 between the reply and event 1.
  const std::vector<std::string> walk = {"task 4", "task 3", "task 0 sv?svid=0100HF0003&fm=1",
                                         "reply ok sv?svid=0100HF0003&fm=1", "task 14 {0}", "task 14 {1}"};
  ASSERT_GE(log.size(), walk.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(walk.size())), walk);
  EXPECT_STREQ(currentSvid(), "0100HF0003");
  EXPECT_TRUE(svtest::matchesGolden(*driver_->snapshot(), "headless_walked"));

  // Enter the next panorama through a marker (which saves where we stand), then go back.
  const float yawBefore = static_cast<float>(driver_->world()->GetCamera().Yaw());
  SVStartNotificationRecord marker;
  marker.svid = "0100HF0002";
  // No walking animation here; only the change of panorama and the saved position matter.
  marker.animate = 0;
  marker.kind = 2;
  SVWorldPostNotification(driver_->world(), sv::SVNotificationStartStreetViewBySvid, &marker, sizeof(marker));
  ASSERT_TRUE(driver_->settle());
  EXPECT_STREQ(currentSvid(), "0100HF0002");
  // Turns away from the saved heading, so the yaw check below passes only if going back restores
  // it.
  driver_->look(0, 10);
  driver_->clearLog();
  // Message 19 goes back to the saved position, P0003 in this run's svids, without naming it.
  SVWorldSendMessage(driver_->world(), 19, nullptr, 0);
  ASSERT_TRUE(driver_->settle());
  EXPECT_STREQ(currentSvid(), "0100HF0003");
  EXPECT_FLOAT_EQ(static_cast<float>(driver_->world()->GetCamera().Yaw()), yawBefore);
  const std::vector<std::string> back = {"task 3", "task 10 \"长江中路\"", "task 18 长江中路", "task 18 长江中路",
                                         "task 21", "task 14 {1}", "task 14 {2}"};
  log = withoutTileEvents(driver_->log());
  ASSERT_GE(log.size(), back.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(back.size())), back)
      << "a cached position comes back at once";
  EXPECT_FALSE(contains(driver_->log(), "task 0 sv?")) << "nothing is asked again";
}

TEST_F(HeadlessRunTest, RetryAfterADroppedConnection) {
  driver_->start("0100HF0004");
  ASSERT_TRUE(driver_->settle());
  // Read before the reset, as service_ is null afterwards.
  const int port = service_->port();
  service_.reset();  // the connection drops
  driver_->clearLog();
  driver_->start("0100HF0007");
  // A failed request also counts as settled; the failure shows in the log and in RetrySvid().
  ASSERT_TRUE(driver_->settle());
  EXPECT_TRUE(contains(driver_->log(), "reply failed sv?svid=0100HF0007"));
  EXPECT_TRUE(contains(driver_->log(), "task 1"));
  EXPECT_STREQ(driver_->world()->GetFootholdMgr().RetrySvid(), "0100HF0007");
  EXPECT_STREQ(currentSvid(), "0100HF0004") << "the old panorama stays on screen";

  // The driver got its service address once, at creation, so the new process must listen on the
  // same port to be found.
  service_ = std::make_unique<ServiceProcess>(port);
  ASSERT_EQ(service_->port(), port);
  driver_->clearLog();
  // The svid is not given again: the engine takes it from RetrySvid(), which must be empty once
  // the retry has succeeded.
  SVWorldSendMessage(driver_->world(), 3, nullptr, 0);  // reachable again
  ASSERT_TRUE(driver_->settle());
  EXPECT_TRUE(contains(driver_->log(), "reply ok sv?svid=0100HF0007"));
  EXPECT_STREQ(currentSvid(), "0100HF0007");
  EXPECT_STREQ(driver_->world()->GetFootholdMgr().RetrySvid(), "");
}

TEST_F(HeadlessRunTest, ASecondRunReadsEverythingFromTheDiskCache) {
  driver_->start("0100HF0005");
  ASSERT_TRUE(driver_->settle());
  // The first driver has to be gone before the second opens the same folder. The new driver also
  // starts with an empty log, so no clearLog() is needed.
  driver_.reset();
  SVHeadlessOptions options;
  options.serviceBase = service_->base();
  // Must be the same path as in SetUp, or the second run would find no files.
  options.cacheDirectory = (cache_.path() / "streetview_cache").string() + "/";
  driver_ = SVHeadlessDriver::create(options, &error_);
  ASSERT_TRUE(driver_);
  driver_->start("0100HF0005");
  ASSERT_TRUE(driver_->settle());
  const auto& log = driver_->log();
  EXPECT_FALSE(contains(log, "mthumb")) << "the thumbnail comes from its file";
  EXPECT_FALSE(contains(log, "multile")) << "so do the tiles";
  EXPECT_TRUE(contains(log, "task 0 sv?svid=0100HF0005&fm=1")) << "the street information is refreshed";
  EXPECT_STREQ(currentSvid(), "0100HF0005");
}

}  // namespace
