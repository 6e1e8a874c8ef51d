// The World driven by hand on a real GL ES 1.1 context: the tasks of a start, a cached start and
// failures in the order the engine promises; hostile tile replies; the state machine with its
// 180-frame wait; gestures; device-motion turns; the foothold cache and the tile levels.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl/gl_framebuffer.hpp"
#include "platform/gl/gles.hpp"
#include "streetview/engine/foothold.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/image_loading.hpp"
#include "streetview/engine/model_adapter.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/engine/tile.hpp"
#include "streetview/engine/tweens.hpp"
#include "tests/platform/gl/gl_test_support.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/streetview/engine/gl/engine_test_support.hpp"
#include "tests/support/required_tool.hpp"

namespace {

using svtest::answer;
using svtest::bytes;
using svtest::drain;
using Lines = std::vector<std::string>;

// The fixture plays the application around the engine, with no network. drain collects the tasks
// the world has issued, as text lines beginning with the task number and as request records, and
// answer hands a reply to one of those requests. A test therefore decides when each reply arrives
// and can compare the exact order of tasks. Each test gets its own context, a 320 x 480
// framebuffer and a world.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context has to be current before the framebuffer and the world are made, because both
    // work through GL. The fake decoder goes in before the world too, so that replies such as "IMG
    // 768 128" count as images.
    context_ = platform::GLContext::create(&error_);
    VURN_REQUIRE_TOOL(context_, "an OpenGL ES 1 context (" + error_ + ")");
    ASSERT_TRUE(context_->makeCurrent());
    framebuffer_ = platform::GLFramebuffer::create(320, 480, true, &error_);
    ASSERT_TRUE(framebuffer_) << error_;
    SVSetImageDecoder(svtest::fakeDecoder);
    world_ = SVWorldCreate(false, true);
    // Worlds rebuilt inside the tests get no endpoints; their request lines still match, because
    // lines hold the path without the host part.
    SVWorldSetEndpoints(world_, "http://t/", "http://i/", "http://m/");
    SVWorldSetViewport(world_, 0, 0, 320, 480);
  }
  void TearDown() override {
    // The world goes first, while its context is still current and the decoder is in place; the
    // framebuffer follows, and the context is cleared last.
    SVWorldDestroy(world_);
    SVSetImageDecoder(nullptr);
    framebuffer_.reset();
    platform::GLContext::clearCurrent();
  }

  // Looks the manager up through world_ on each call, so it stays right after a test has replaced
  // the world. A reference kept across SVWorldDestroy would dangle.
  FootholdMgr& manager() { return world_->GetFootholdMgr(); }

  // Starts P<at> and answers its street information and thumbnail; returns every task line.
  Lines startAndLoad(int at, int n = 3) {
    SVWorldStartBySvid(world_, ("P" + std::to_string(at)).c_str(), 0, 0);
    auto first = drain(world_);
    Lines lines = first.lines;
    // A panorama that comes back from the memory cache asks for nothing, so its lines are complete
    // here. This lets tests use the helper for new and cached starts alike.
    if (first.requests.empty()) return lines;
    // The street information is the last request of a start, hence back().
    answer(world_, first.requests.back(), SVReplySuccess, bytes(svtest::streetInfo(at, n)));
    auto second = drain(world_);
    lines.insert(lines.end(), second.lines.begin(), second.lines.end());
    for (const auto& request : second.requests) answer(world_, request, SVReplySuccess, bytes("IMG 768 128"));
    auto third = drain(world_);
    lines.insert(lines.end(), third.lines.begin(), third.lines.end());
    return lines;
  }

  void draw() { SVWorldDraw(world_, nullptr); }

  // Starts the svid and answers with this street information and a thumbnail.
  Lines startWith(const char* svid, const std::string& info) {
    // Unlike startAndLoad this takes the information as text, so a test can alter it first.
    // Requests other than the thumbnail stay unanswered.
    SVWorldStartBySvid(world_, svid, 0, 0);
    auto start = drain(world_);
    Lines lines = start.lines;
    if (start.requests.empty()) return lines;
    answer(world_, start.requests.back(), SVReplySuccess, bytes(info));
    auto second = drain(world_);
    lines.insert(lines.end(), second.lines.begin(), second.lines.end());
    for (const auto& request : second.requests) {
      if (std::string(request.url).find("mthumb") != std::string::npos) answer(world_, request, SVReplySuccess, bytes("IMG 768 128"));
    }
    auto third = drain(world_);
    lines.insert(lines.end(), third.lines.begin(), third.lines.end());
    return lines;
  }

  std::string error_;
  std::shared_ptr<platform::GLContext> context_;
  std::unique_ptr<platform::GLFramebuffer> framebuffer_;
  // Owned by the fixture. A test that destroys the world must store a new one here, because
  // TearDown destroys whatever this points to.
  World* world_ = nullptr;
};

TEST_F(WorldTest, AStartAnswersInTheEnginesOrder) {
  const Lines lines = startAndLoad(1);
  // The vector is compared whole, so an extra, missing or moved task fails the test, not just a
  // wrong one.
  const Lines expected = {"3",  "0 sv?svid=P1&fm=1", "14 {1}", "0 mthumb?svid=P1&x=0&y=0&level=0&size=0&mtype=mobile-cube",
                          "10", "18",                "18",     "21",
                          "10", "14 {2}"};
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(world_->Loaded());
  ASSERT_NE(manager().Current(), nullptr);
  EXPECT_STREQ(manager().Current()->Info()->svid, "P1");
  int32_t x = 0, y = 0;
  SVWorldGetOrigin(world_, &x, &y);
  // The start passed 0, 0 as its position, so these coordinates come from P1's street information.
  EXPECT_EQ(x, 1040);
  EXPECT_EQ(y, 2000);

  // The first idle frame asks for the visible level-0 tiles in one request.
  draw();
  auto tiles = drain(world_);
  ASSERT_EQ(tiles.requests.size(), 1u);
  EXPECT_NE(std::string(tiles.requests[0].url).find("multile?svid=P1&tiles=0_"), std::string::npos);
  // The first request is still unanswered here: a tile that is waiting for its reply has to count
  // as asked for, or each frame would send the request again.
  draw();
  EXPECT_TRUE(drain(world_).requests.empty()) << "requested tiles are not asked for again";
}

TEST_F(WorldTest, ACachedStartComesBackInOneCall) {
  startAndLoad(1);
  startAndLoad(2);
  // P2 is on screen and P1 is in the cache. The expected lines hold no request, and a single drain
  // with no reply in between yields them all.
  SVWorldStartBySvid(world_, "p1", 0, 0);  // letter case does not matter
  const Lines expected = {"3", "10", "18", "18", "21", "14 {1}", "14 {2}", "14 {3}"};
  EXPECT_EQ(drain(world_).lines, expected);
  EXPECT_STREQ(manager().Current()->Info()->svid, "P1");
  // Coming back also moves P1 to the newest place, so it is no longer next in line to be dropped.
  EXPECT_STREQ(manager().Newest()->Info()->svid, "P1");
  int32_t x = 0, y = 0;
  SVWorldGetOrigin(world_, &x, &y);
  EXPECT_EQ(x, 1040) << "the origin is the panorama's that came back, not the last one parsed";
  EXPECT_EQ(y, 2000);
}

TEST_F(WorldTest, TheCacheKeepsThreeFootholdsAndTwoAfterALowMemoryWarning) {
  // Four starts, P0 to P3, against room for three: P0 is dropped and index 0, the oldest place,
  // holds P1.
  for (int i = 0; i < 4; ++i) startAndLoad(i, 5);
  ASSERT_EQ(manager().CacheCount(), 3);
  EXPECT_STREQ(manager().Cached(0)->Info()->svid, "P1") << "the least recently used went";
  SVWorldLowMemory(world_);
  EXPECT_EQ(manager().CacheCount(), 1) << "only the newest, which is current, stays";
  // After the warning the limit is two: P3 stayed, then P4 and P0 are loaded, which would make
  // three, yet the count is 2.
  startAndLoad(4, 5);
  startAndLoad(0, 5);
  EXPECT_EQ(manager().CacheCount(), 2);
}

TEST_F(WorldTest, AStartKeepsThePositionUnlessBothCoordinatesAreGiven) {
  SVWorldStartBySvid(world_, "P1", 100, 200);
  EXPECT_EQ(manager().RequestedX(), 100);
  // A zero in either coordinate means that no position was given, so the 5 is ignored as well and
  // 100, 200 remain. The svid is replaced regardless.
  SVWorldStartBySvid(world_, "P2", 0, 5);
  EXPECT_EQ(manager().RequestedX(), 100);
  EXPECT_EQ(manager().RequestedY(), 200);
  EXPECT_STREQ(manager().RequestedSvid(), "P2");
}

TEST_F(WorldTest, FailuresAndHostileRepliesChangeNothing) {
  // For a case whose information is refused, the tail is what that reply produced; otherwise it is
  // what the thumbnail's reply produced. retry tells whether the manager keeps the svid for a
  // later message 3.
  struct Case {
    const char* name;
    int32_t infoStatus;
    std::string info;
    int32_t thumbStatus;
    std::string thumb;
    Lines expectedTail;  // after the street information request
    bool retry;
  };
  // Well-formed information whose references lead nowhere: a road point, a map point and a link
  // name svids without a match, and the link's road id does not exist. The panorama must still
  // load.
  const std::string missing =
      "<kxsv><basic svid=\"P1\" x=\"1\" y=\"1\" mclevel0=\"2*12\"/><roads><road id=\"r\" name=\"na\"><points>"
      "<point order=\"5\" svid=\"Nowhere\"/></points></road></roads><points><point svid=\"Ghost\" x=\"9\" y=\"9\"/>"
      "</points><vpoints><vpoint svid=\"P1\"><link rdid=\"none\" svid=\"Gone\" x=\"3\" y=\"4\"/></vpoint></vpoints>"
      "</kxsv>";
  // Task 1 reports a request that failed and task 2 a reply that came but could not be used, for
  // information and thumbnail alike. Just the information cases leave a svid to retry.
  const Case cases[] = {
      {"information fails", SVReplyFailure, "", 0, "", {"1"}, true},
      {"information does not parse", SVReplySuccess, "<html>", 0, "", {"2"}, true},
      {"information without a model", SVReplySuccess, "<kxsv><basic svid=\"P1\" mlevel0=\"0*0\"/></kxsv>", 0, "", {"2"}, true},
      {"thumbnail fails", SVReplySuccess, svtest::streetInfo(1), SVReplyFailure, "", {"1"}, false},
      {"thumbnail does not decode", SVReplySuccess, svtest::streetInfo(1), SVReplySuccess, "JPEG?", {"2"}, false},
      {"information names missing footholds", SVReplySuccess, missing, SVReplySuccess, "IMG 768 128", {"10", "14 {2}"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so that neither a cached P1 nor a retry svid from the case before
    // can influence the result.
    SVWorldDestroy(world_);
    world_ = SVWorldCreate(false, true);
    SVWorldSetViewport(world_, 0, 0, 320, 480);
    SVWorldStartBySvid(world_, "P1", 0, 0);
    auto start = drain(world_);
    ASSERT_EQ(start.requests.size(), 1u);
    answer(world_, start.requests[0], c.infoStatus, bytes(c.info));
    auto info = drain(world_);
    Lines tail = info.lines;
    for (const auto& request : info.requests) {
      // When the information was refused there is no thumbnail request, the loop does nothing and
      // tail keeps the lines drained above.
      if (std::string(request.url).find("mthumb") == std::string::npos) continue;
      answer(world_, request, c.thumbStatus, bytes(c.thumb));
      tail = drain(world_).lines;
    }
    EXPECT_EQ(tail, c.expectedTail);
    EXPECT_EQ(std::string(manager().RetrySvid()) == "P1", c.retry);
    draw();  // whatever arrived, a frame draws
    SVWorldTap(world_, 160, 300);
    if (c.retry) {
      SVWorldSendMessage(world_, 3, nullptr, 0);
      const Lines again = drain(world_).lines;
      ASSERT_GE(again.size(), 2u);
      EXPECT_EQ(again[1], "0 sv?svid=P1&fm=1") << "message 3 starts the failed svid again";
    }
  }
}

TEST_F(WorldTest, HostileTileRepliesFailOnlyTheirTiles) {
  // Appends a 32-bit number with its lowest byte first. The shift works on the unsigned value so
  // that negative numbers give their two's complement bytes: -1 becomes FF FF FF FF.
  auto le = [](std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  const std::string image = "IMG 256 256";
  // A tile reply is a count, then one size per image, then the images end to end. Count, sizes and
  // images are passed separately so that a case can make the header disagree with what follows.
  auto body = [&](int32_t count, std::vector<int32_t> sizes, int images) {
    std::vector<uint8_t> out;
    le(out, count);
    for (int32_t s : sizes) le(out, s);
    for (int i = 0; i < images; ++i) out.insert(out.end(), image.begin(), image.end());
    return out;
  };
  const auto n = static_cast<int32_t>(image.size());
  // Both functions take the batch size because the number of tiles asked for depends on the view
  // and is known only once the request has been drained.
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(int)> make;
    std::function<int(int)> failures;  // of a batch of b tiles
  };
  // Damage to the header as a whole, such as an impossible count, a negative size or missing
  // sizes, fails the full batch. Damage that touches one tile fails that tile: with four tiles
  // asked for and a count of 3, three load and the fourth fails. The count of 33 is refused
  // although its body is consistent.
  const Case cases[] = {
      {"whole", [&](int b) { return body(b, std::vector<int32_t>(b, n), b); }, [](int) { return 0; }},
      {"count 33", [&](int) { return body(33, std::vector<int32_t>(33, n), 33); }, [](int b) { return b; }},
      {"one size short", [&](int b) { return body(b - 1, std::vector<int32_t>(b - 1, n), b - 1); }, [](int) { return 1; }},
      {"last size overruns", [&](int b) {
         // The last size claims 12 bytes where 11 are left. The images before it lie wholly inside
         // the reply, so they still load.
         std::vector<int32_t> sizes(b, n);
         sizes.back() = n + 1;
         return body(b, sizes, b);
       }, [](int) { return 1; }},
      {"negative count", [&](int b) { return body(-1, std::vector<int32_t>(b, n), b); }, [](int b) { return b; }},
      {"negative size", [&](int b) {
         // The bad size comes first, and the position of each later image is the sum of the sizes
         // before it, so none of the batch can be placed.
         std::vector<int32_t> sizes(b, n);
         sizes[0] = -n;
         return body(b, sizes, b);
       }, [](int b) { return b; }},
      {"header cut", [&](int b) { return body(b, {}, 0); }, [](int b) { return b; }},
      {"images that do not decode", [&](int b) {
         // Here the header is correct, with three bytes for each image, so the failure comes from
         // the decoder, tile by tile.
         std::vector<uint8_t> out;
         le(out, b);
         for (int i = 0; i < b; ++i) le(out, 3);
         for (int i = 0; i < b; ++i) out.insert(out.end(), {'b', 'a', 'd'});
         return out;
       }, [](int b) { return b; }},
      {"empty", [&](int) { return std::vector<uint8_t>{}; }, [](int b) { return b; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SVWorldDestroy(world_);
    world_ = SVWorldCreate(false, true);
    SVWorldSetViewport(world_, 0, 0, 320, 480);
    startAndLoad(1);
    draw();
    auto request = drain(world_);
    ASSERT_EQ(request.requests.size(), 1u);
    const std::string url = request.requests[0].url;
    // Tiles are separated by commas in the address and their own parts by underscores, so three
    // commas mean four tiles.
    const int batch = static_cast<int>(std::count(url.begin(), url.end(), ',')) + 1;
    answer(world_, request.requests[0], SVReplySuccess, c.make(batch));
    const Lines lines = drain(world_).lines;
    const int failed = static_cast<int>(std::count(lines.begin(), lines.end(), "13"));
    EXPECT_EQ(failed, c.failures(batch));
    // One such line comes for each tile that loaded and one more for the batch, even if every tile
    // failed: four tiles with one failure give 4 - 1 + 1 = 4.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "14 {3}"), batch - failed + 1);
    // Failed tiles are asked for again by the next idle frame; the others are not.
    draw();
    auto again = drain(world_);
    if (failed == 0) {
      EXPECT_TRUE(again.requests.empty());
    } else {
      ASSERT_EQ(again.requests.size(), 1u);
      const std::string second = again.requests[0].url;
      // Equal counts show both halves of the rule: failed tiles went back to being wanted, and
      // loaded ones did not join them.
      EXPECT_EQ(std::count(second.begin(), second.end(), ',') + 1, failed);
    }
  }
}

TEST_F(WorldTest, ALateReplyForAFootholdThatLeftTheCacheIsDropped) {
  for (int i = 0; i < 1; ++i) startAndLoad(i, 6);
  draw();
  auto tiles = drain(world_);
  ASSERT_EQ(tiles.requests.size(), 1u);
  // Three more panoramas fill the three places of the cache. The tile request of P0 is still open
  // at that moment, and its reply context must stop being live.
  for (int i = 1; i < 4; ++i) startAndLoad(i, 6);  // P0 leaves the cache
  EXPECT_FALSE(SVIsLiveReplyContext(tiles.requests[0].context));
  // The bytes would be a broken tile reply if anyone read them. That no line follows, not even a
  // 13, shows the reply is dropped before it is parsed.
  answer(world_, tiles.requests[0], SVReplySuccess, bytes("anything"));
  EXPECT_TRUE(drain(world_).lines.empty());
}

// Walks the states 2, 5, 3, 4 and 0 in turn: animation, waiting for the loading scene, loading
// scene shown, panorama arrived, normal display.
TEST_F(WorldTest, TheDropAnimationWaitsThenAsksForTheLoadingScene) {
  SVWorldSendMessage(world_, 0, nullptr, 0);
  EXPECT_EQ(world_->State(), 2);
  EXPECT_EQ(drain(world_).lines, Lines{"4"});
  SVWorldDrag(world_, 100, 100);  // ignored while the animation runs
  EXPECT_EQ(world_->GetCamera().Yaw(), 0);
  int frames = 0;
  // The limit of 200 turns an animation that does not end into a failed check instead of a hanging
  // test.
  while (world_->State() == 2 && frames < 200) {
    svtest::frame(world_);
    ++frames;
  }
  EXPECT_EQ(world_->State(), 5);
  EXPECT_EQ(drain(world_).lines, Lines{"5"});
  // The wait is compared before the frame is counted: frame 181 sees 180 / 60 = 3, which is not
  // above 3, and frame 182 sees 181 / 60 and issues task 9.
  for (int i = 0; i < 181; ++i) svtest::frame(world_);
  EXPECT_EQ(world_->WaitFrames(), 181);
  EXPECT_TRUE(drain(world_).lines.empty()) << "180 / 60 is not above 3";
  svtest::frame(world_);
  EXPECT_EQ(drain(world_).lines, Lines{"9"});
  SVWorldSendMessage(world_, 16, nullptr, 0);
  EXPECT_EQ(world_->State(), 3);
  ASSERT_NE(world_->Loading(), nullptr);
  EXPECT_EQ(drain(world_).lines, Lines{"14 {4}"});
  draw();
  // The same replies as in a normal start, but arriving during the loading scene they lead to
  // state 4 and add tasks 7 and 14 {5}. State 0 comes only with the next draw.
  const Lines lines = startAndLoad(1);
  EXPECT_EQ(world_->State(), 4);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "7"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "14 {5}"), lines.end());
  draw();
  EXPECT_EQ(world_->State(), 0);
}

TEST_F(WorldTest, GesturesFollowTheirThresholds) {
  Camera& camera = world_->GetCamera();
  // Degrees per pixel of drag: the field of view spread over the view's 480 pixels of height.
  // Dividing by k lets the distances below be written as angles.
  const float k = camera.FieldOfView() / 480;
  // 0.05 degrees on each axis lies under the threshold and is ignored; the 10 degrees further down
  // turn the view by the full 10.
  SVWorldDrag(world_, 0.05f / k, 0.05f / k);
  EXPECT_EQ(camera.Yaw(), 0);
  EXPECT_EQ(camera.Pitch(), 0);
  SVWorldDrag(world_, 10 / k, 0);
  EXPECT_NEAR(camera.Yaw(), 10, 1e-3);

  SVWorldPinch(world_, 0, 0, 1.0f);
  EXPECT_EQ(drain(world_).lines, Lines{"15"}) << "a pinch of scale 1 still asks for the network type";
  const float before = camera.FieldOfView();
  SVWorldPinch(world_, 0, 0, 1.5f);
  EXPECT_LT(camera.FieldOfView(), before);
  // Drops the tasks of the second pinch so that the double tap is judged on its own.
  drain(world_);

  SVWorldDoubleTap(world_, 0, 0);
  EXPECT_EQ(drain(world_).lines, Lines{"4"});
  int frames = 0;
  while (world_->HasZoomTween() && frames++ < 120) svtest::frame(world_);
  // Task 4 marks the start of a movement and task 5 its end. The zoom also asks for the network
  // type, since the view has changed.
  EXPECT_EQ(drain(world_).lines, (Lines{"15", "5"}));

  SVWorldFling(world_, 300, 0);
  SVWorldFling(world_, 300, 0);
  // The second fling ends the first before it begins, which puts a 5 between the two 4s and keeps
  // starts and ends paired.
  EXPECT_EQ(drain(world_).lines, (Lines{"4", "5", "4"}));
  SVWorldStopFling(world_);
  EXPECT_EQ(drain(world_).lines, Lines{"5"});
}

TEST_F(WorldTest, TheRetinaSnapshotLeavesOutTheTopTwentyPoints) {
  // The world has to go while the framebuffer and context it was used with still exist; after that
  // the framebuffer can be replaced by the larger one.
  SVWorldDestroy(world_);
  framebuffer_ = platform::GLFramebuffer::create(640, 960, true, &error_);
  world_ = SVWorldCreate(true, true);
  SVWorldSetViewport(world_, 0, 0, 640, 960);
  draw();
  SVSnapshotRecord record;
  SVWorldSendMessage(world_, 8, &record, sizeof(record));
  EXPECT_EQ(record.width, 640);
  // On a retina world a point is two pixels, so 20 points take 40 rows: 960 - 40 = 920. At four
  // bytes a pixel that is 2,355,200 bytes.
  EXPECT_EQ(record.height, 920);
  EXPECT_EQ(record.byteSize, 640 * 920 * 4);
  EXPECT_EQ(record.ready, 1);
  // The pixels the message stored in the record belong to the caller, who releases them with free.
  std::free(record.pixels);
}

TEST_F(WorldTest, AbsoluteDeviceMotionTurnsBeyondOneDegreeTwiceThenBeyondFive) {
  SVDeviceMotionRecord motion;
  motion.trueSensorState = 2;
  auto sample = [&](double pitch) {
    motion.pitch = pitch;
    SVWorldSendMessage(world_, 18, &motion, sizeof(motion));
    draw();
  };
  // Lets the turn run to its end so that the next sample is measured from a settled pitch, not
  // from one still moving.
  auto finishTurn = [&] {
    while (world_->HasFling()) svtest::frame(world_);
    drain(world_);
  };
  // From 0 to -1.5 and from -1.5 to -3 are both 1.5 degrees, above the limit of 1, and use up the
  // two small turns. The limit is 5 from then on: -4.5 is again 1.5 off and is applied directly,
  // while -10 is 5.5 off and starts a turn.
  sample(-1.5);
  EXPECT_TRUE(world_->HasFling());
  finishTurn();
  sample(-3.0);
  EXPECT_TRUE(world_->HasFling());
  finishTurn();
  EXPECT_EQ(world_->TurnCount(), 2);
  sample(-4.5);  // 1.5 degrees off: no third turn, the pitch follows at once
  EXPECT_FALSE(world_->HasFling());
  EXPECT_NEAR(world_->GetCamera().Pitch(), -4.5, 1e-4);
  sample(-10.0);
  EXPECT_TRUE(world_->HasFling());
}

TEST_F(WorldTest, TheFineLevelFollowsZoomAndNetwork) {
  startAndLoad(1);
  Foothold* foothold = manager().Current();
  ASSERT_EQ(foothold->LevelCount(), 2);
  auto fineActive = [&] { return foothold->Level(1)->IsActive() != 0; };
  // Message 17 reports the network and makes the world choose its active levels again. No data
  // means the network is not cellular.
  SVWorldSendMessage(world_, 17, nullptr, 0);
  EXPECT_FALSE(fineActive()) << "not at the narrowest zoom";
  // Far more than the zoom range, so the camera stops at its narrowest view. The fine level needs
  // this and a network that is not cellular; each is tested without the other.
  world_->GetCamera().ZoomBy(-1000);
  ASSERT_TRUE(world_->GetCamera().IsMaxZoom());
  int cellular = 1;
  SVWorldSendMessage(world_, 17, &cellular, sizeof(cellular));
  EXPECT_FALSE(fineActive());
  SVWorldSendMessage(world_, 17, nullptr, 0);
  EXPECT_TRUE(fineActive());
  // With the fine level active, the coarse one stays in place but is no longer the top level.
  EXPECT_FALSE(foothold->IsTopActiveLevel(foothold->Level(0)));
  world_->GetCamera().ResetZoom();
  SVWorldSendMessage(world_, 17, nullptr, 0);
  EXPECT_FALSE(fineActive());
}

// Without textures of any size the thumbnail strip is padded; tiles scale their coordinates to
// the part the image fills instead of showing the padding.
TEST_F(WorldTest, APaddedThumbnailIsScaledToTheImage) {
  // The fixture's world accepts textures of any size, so this test needs one created with that
  // flag off.
  SVWorldDestroy(world_);
  world_ = SVWorldCreate(false, false);
  SVWorldSetViewport(world_, 0, 0, 320, 480);
  startAndLoad(1);
  Thumbs* thumbs = manager().Current()->GetThumbs();
  ASSERT_NE(thumbs, nullptr);
  // The strip's 768 columns are padded to 1024, leaving 0.75 in use; its 128 rows are already a
  // power of two and fill the height.
  EXPECT_FLOAT_EQ(thumbs->UsedWidth(), 768.0f / 1024);
  EXPECT_FLOAT_EQ(thumbs->UsedHeight(), 1);
  draw();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WorldTest, APanoramasHeadingTurnsItsCube) {
  // Heading 90: the cube's west face (columns 6 and 7 of 2*12) is the one seen looking north.
  std::string info = svtest::streetInfo(1);
  // The 7 is the length of dir="0". Should the helper's text stop containing it, find returns npos
  // and replace throws instead of leaving the heading unchanged.
  info.replace(info.find("dir=\"0\""), 7, "dir=\"90\"");
  startWith("P1", info);
  ASSERT_EQ(manager().Current()->Info()->dir, 90);
  draw();
  auto tiles = drain(world_);
  ASSERT_EQ(tiles.requests.size(), 1u);
  // A tile is named level_column_row. Twelve columns over six faces give two each, so the fourth
  // face has columns 6 and 7, and two rows make four tiles.
  EXPECT_NE(std::string(tiles.requests[0].url).find("tiles=0_6_0,0_7_0,0_6_1,0_7_1"), std::string::npos)
      << tiles.requests[0].url;
}

// A road named "na" has no name: the title is the scenic spot's name instead.
TEST_F(WorldTest, TheTitleIsTheRoadsNameUnlessTheRoadIsNamedNa) {
  struct Case {
    int at;
    const char* roadName;
    const char* title;
  };
  // Each case has its own svid, because a repeated one would come back from the cache without a
  // request to answer. The third case shows that letter case is ignored.
  for (const Case c : {Case{1, "Main", "Main"}, Case{2, "na", "Lakeside"}, Case{3, "NA", "Lakeside"}}) {
    std::string info = svtest::streetInfo(c.at, 3, "scenic_name=\"Lakeside\"");
    info.replace(info.find("name=\"Main\""), 11, std::string("name=\"") + c.roadName + "\"");
    const std::string svid = "P" + std::to_string(c.at);
    SVWorldStartBySvid(world_, svid.c_str(), 0, 0);
    auto start = drain(world_);
    ASSERT_FALSE(start.requests.empty()) << c.roadName;
    answer(world_, start.requests.back(), SVReplySuccess, bytes(info));
    const auto loaded = drain(world_);
    // Without this check an empty list would pass the loop below untested.
    ASSERT_FALSE(loaded.titles.empty()) << c.roadName;
    for (const std::string& title : loaded.titles) EXPECT_EQ(title, c.title) << c.roadName;
  }
}

// Message 9 fills in where the viewer stands and looks: the heading is the camera's yaw, the
// pitch its pitch.
TEST_F(WorldTest, TheStreetViewInfoCarriesTheHeadingAndThePitchApart) {
  startAndLoad(1);
  // Two different values, so that heading and pitch swapped in the record would be noticed.
  const float angles[2] = {12.0f, 123.0f};  // pitch, yaw
  SVWorldSendMessage(world_, 4, angles, sizeof(angles));
  _StreetViewInfo info;
  SVWorldSendMessage(world_, 9, &info, sizeof(info));
  EXPECT_FLOAT_EQ(info.heading, 123.0f);
  EXPECT_FLOAT_EQ(info.pitch, 12.0f);
  EXPECT_STREQ(info.svid, "P1");
  EXPECT_STREQ(info.roadName, "Main");
}

TEST_F(WorldTest, BackReturnsThroughTheEntranceOrLeavesThePark) {
  struct Case {
    int kind;
    const char* back;  // the svid that back starts
  };
  // Kind 2 remembers the panorama it was started from, and back returns there. Kind 3 remembers
  // nothing, so back falls to the quit svid in the current information.
  const Case cases[] = {{2, "P1"}, {3, "Gate"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Lines park = startWith("P1", svtest::streetInfo(1, 3, "quit_svid=\"Gate\""));
    EXPECT_NE(std::find(park.begin(), park.end(), "20"), park.end()) << "the quit button";
    SVStartNotificationRecord marker;
    marker.svid = "P2";
    marker.kind = c.kind;
    SVWorldPostNotification(world_, sv::SVNotificationStartStreetViewBySvid, &marker, sizeof(marker));
    // The notification is handled by the next frame, not while it is posted, so the requested svid
    // changes only after this call.
    svtest::frame(world_);
    EXPECT_STREQ(manager().RequestedSvid(), "P2");
    EXPECT_STREQ(manager().ReturnSvid(), c.kind == 2 ? "P1" : "");
    drain(world_);
    SVWorldSendMessage(world_, 19, nullptr, 0);
    // P2 was requested but its information has not been answered, so P1 is still current and its
    // quit svid is the one used. The return svid is cleared once back has taken it.
    EXPECT_STREQ(manager().RequestedSvid(), c.back);
    EXPECT_STREQ(manager().ReturnSvid(), "");
  }
}

TEST_F(WorldTest, ARefreshReplacesCachedInformationOnlyWhenItsLengthDiffers) {
  testsupport::TemporaryFolder folder;
  // The path needs its closing slash because file names are appended to it directly.
  const std::string root = folder.path().string() + "/";
  SVWorldSetCacheDirectory(world_, root.c_str());
  startAndLoad(1);
  SVWorldDestroy(world_);  // writes the index
  world_ = SVWorldCreate(false, true);
  SVWorldSetViewport(world_, 0, 0, 320, 480);
  SVWorldSetCacheDirectory(world_, root.c_str());
  SVWorldStartBySvid(world_, "P1", 0, 0);
  EXPECT_EQ(drain(world_).lines, Lines{"3"}) << "the cached information is read at the next frame";
  svtest::frame(world_);
  // Loading from disk still sends a request for the information, last in the list, to find out
  // whether the stored copy is out of date.
  auto cached = drain(world_);
  EXPECT_TRUE(world_->Loaded()) << "the thumbnail came from its file";
  ASSERT_FALSE(cached.requests.empty());
  const SVRequestRecord refresh = cached.requests.back();
  EXPECT_EQ(svtest::pathOf(refresh.url), "sv?svid=P1&fm=1");

  std::string same = svtest::streetInfo(1);
  same.replace(same.find("Main"), 4, "Mall");  // same length, other content
  // Main and Mall have four letters each, so the reply is as long as the stored text and is taken
  // for the same one, although the name differs. Main Road adds five bytes and is accepted.
  answer(world_, refresh, SVReplySuccess, bytes(same));
  EXPECT_STREQ(manager().Current()->Info()->roads[0]->name, "Main");
  answer(world_, refresh, SVReplySuccess, bytes(svtest::streetInfo(1).replace(svtest::streetInfo(1).find("Main"), 4, "Main Road")));
  EXPECT_STREQ(manager().Current()->Info()->roads[0]->name, "Main Road");
  // This reply parses and has another length; the empty svid alone keeps it from replacing the
  // information.
  answer(world_, refresh, SVReplySuccess, bytes("<kxsv><basic svid=\"\"/></kxsv>..."));
  EXPECT_STREQ(manager().Current()->Info()->roads[0]->name, "Main Road") << "an empty svid changes nothing";
}

// A refresh that comes back while the previous panorama is still on screen (the new one's
// thumbnail is not in yet) belongs to the panorama that was started, not to the one shown.
TEST_F(WorldTest, ARefreshGoesToTheStartedPanoramaNotTheOneOnScreen) {
  testsupport::TemporaryFolder folder;
  const std::string root = folder.path().string() + "/";
  SVWorldSetCacheDirectory(world_, root.c_str());
  startAndLoad(1);
  SVWorldDestroy(world_);
  // Without its thumbnail file P1 can read its information from disk but must request the picture.
  // That opens the gap the test needs: P1 is the newest foothold while P0 is still current.
  ASSERT_EQ(std::remove((root + "P1/1_thumb.jpg").c_str()), 0);  // only its information stays on disk
  world_ = SVWorldCreate(false, true);
  SVWorldSetViewport(world_, 0, 0, 320, 480);
  SVWorldSetCacheDirectory(world_, root.c_str());
  startAndLoad(0);
  SVWorldStartBySvid(world_, "P1", 0, 0);
  svtest::frame(world_);
  SVRequestRecord refresh{}, thumb{};
  // The requests are told apart by their path, so the test does not depend on the order in which
  // they were issued.
  for (const auto& request : drain(world_).requests) {
    const std::string path = svtest::pathOf(request.url);
    if (path.rfind("sv?", 0) == 0) refresh = request;
    if (path.rfind("mthumb?", 0) == 0) thumb = request;
  }
  // Both records start zeroed, so a null reply means the loop did not find that request.
  ASSERT_NE(refresh.reply, nullptr);
  ASSERT_NE(thumb.reply, nullptr);
  std::string changed = svtest::streetInfo(1);
  changed.replace(changed.find("Main"), 4, "Main Road");
  answer(world_, refresh, SVReplySuccess, bytes(changed));
  ASSERT_NE(manager().Current(), nullptr);
  EXPECT_STREQ(manager().Current()->Info()->svid, "P0") << "the panorama on screen keeps its own information";
  EXPECT_STREQ(manager().Current()->Info()->roads[0]->name, "Main");
  EXPECT_STREQ(manager().Newest()->Info()->svid, "P1");
  EXPECT_STREQ(manager().Newest()->Info()->roads[0]->name, "Main Road");
  // The refresh now belongs to P1, and a reply that names P0 is dropped even though P0 is cached
  // and on screen.
  answer(world_, refresh, SVReplySuccess, bytes(svtest::streetInfo(0, 4)));  // a late answer naming another svid
  EXPECT_STREQ(manager().Newest()->Info()->svid, "P1");
  // The thumbnail completes P1 and makes it current, carrying the information refreshed while it
  // was still waiting.
  answer(world_, thumb, SVReplySuccess, bytes("IMG 768 128"));
  EXPECT_STREQ(manager().Current()->Info()->roads[0]->name, "Main Road");
  SVWorldStartBySvid(world_, "P0", 0, 0);
  EXPECT_STREQ(manager().Current()->Info()->svid, "P0") << "P0 comes back from the cache as itself";
}

// The request thread rebuilds the overlays (a refreshed street information) while the user's
// fingers press and release on the panorama and the view sends the network type and "back": all
// of them look at the overlays and the current foothold under the lock the rebuilding holds, so
// none walks a list, an overlay or an information that is being replaced.
TEST_F(WorldTest, PressesWhileTheOverlaysAreRebuiltFromTheRequestThread) {
  startAndLoad(1);
  draw();
  drain(world_);
  // Three and six points give texts of different lengths, so alternating them makes each refresh a
  // real replacement; equal lengths would be ignored.
  const std::vector<uint8_t> infos[2] = {bytes(svtest::streetInfo(1, 3)), bytes(svtest::streetInfo(1, 6))};
  std::atomic<bool> done{false};
  std::thread requests([&] {
    // The last round is i = 2999, an odd number, so the text with six points is the one left in
    // place for the check at the end.
    for (int i = 0; i < 3000; ++i) {
      manager().OnStreetInfoRefresh(SVReplySuccess, infos[i % 2].data(), static_cast<int32_t>(infos[i % 2].size()));
    }
    done = true;
  });
  int presses = 0;
  while (!done) {
    SVWorldPress(world_, 160, 345);
    SVWorldRelease(world_);
    SVWorldSendMessage(world_, 17, nullptr, 0);  // the network type: the current levels
    SVWorldSendMessage(world_, 19, nullptr, 0);  // "back": the current information's quit svid
    ++presses;
  }
  // After the join no other thread touches the information, so it can be read below without the
  // lock.
  requests.join();
  EXPECT_GT(presses, 0);
  EXPECT_EQ(manager().Current()->Info()->roads[0]->points.size(), 6);
  drain(world_);
}

TEST_F(WorldTest, ModelGridsComeFromTheStreetInformation) {
  StreetInfo info;
  // Rows by columns for the coarse level. The columns run round all six faces, and the
  // whole-number division 16 / 6 gives 2 for each.
  std::strcpy(info.mclevel0, "3*16");
  ModelAdapter* coarse = manager().GetModel(1, 0, 1000, info);
  ASSERT_NE(coarse, nullptr);
  EXPECT_EQ(coarse->Rows(), 3);
  EXPECT_EQ(coarse->Columns(), 2) << "16 columns over six faces";
  EXPECT_EQ(coarse->VertexFloatCount(), 4 * 4 * 3);
  ModelAdapter* fine = manager().GetModel(1, 1, 900, info);
  ASSERT_NE(fine, nullptr);
  EXPECT_EQ(fine->Rows(), 2);
  EXPECT_EQ(fine->Columns(), 2);
  EXPECT_EQ(fine->IndexCount(), 2 * 2 * 6) << "subdivision 1 x 2 at the fine level";
  // The same pointer comes back although this information is empty: an existing model is reused
  // and not built again from what is passed in.
  EXPECT_EQ(manager().GetModel(1, 0, 1000, StreetInfo{}), coarse) << "shared by kind and size";
  // An unsupported kind gives null, so a caller has to check the result before using it.
  EXPECT_EQ(manager().GetModel(2, 0, 1000, info), nullptr);
}

}  // namespace
