/*
 * Drives GVImageManager against a local HTTP server and a sandboxed download folder, then tests
 * ImageMemoryCache by itself. A pull goes from URL to file name, through the download to a file on
 * disk, and reports success or failure through the run loop. A lookup then tries memory, the
 * downloaded file and the app bundle, with the last path component of the URL as the key. The
 * fixture resets the user defaults and the atomic write hook around its tests, because both are
 * shared by the whole process.
 */
#include "core/gv_image_manager.hpp"

#include <gtest/gtest.h>

#include "core/answer_limits.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/core/recording_traffic_meter.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using testsupport::HTTPTestResponse;

// Real PNG bytes are needed because the served file is later decoded. The same size gives the same
// bytes, so a test can call this again to learn how long the served body was.
std::string pngOf(double width, double height) {
  auto image = platform::Image::withColor(platform::Color::rgba(0.2, 0.4, 0.6), {width, height});
  auto png = image->pngData();
  return std::string(png->begin(), png->end());
}

class ImageManagerTest : public ::testing::Test {
 protected:
  // The manager is built only after the defaults are reset, so it can't start from settings that
  // an earlier test stored. Its files go to a subfolder named after the first argument, here
  // download/groupon.
  void SetUp() override {
    platform::UserDefaults::resetStandardForTesting();
    manager = std::make_shared<GVImageManager>("groupon", sandbox.root() / "download");
  }
  // The hook is cleared here too, since a test that ends early would otherwise leave it in place
  // for the next one.
  void TearDown() override {
    platform::setAtomicWriteHookForTesting({});
    platform::UserDefaults::resetStandardForTesting();
  }
  // Pulls one image and waits for its outcome: true for success.
  bool pull(const std::string& url, const std::string& prefix = {}) {
    std::optional<bool> outcome;
    manager->pullImage(url, prefix, [&] { outcome = true; }, [&] { outcome = false; });
    // The pull must still count as running when the call returns, even for a URL that has no
    // usable file name.
    EXPECT_TRUE(manager->isPulling());
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return outcome.has_value(); }, 10));
    EXPECT_FALSE(manager->isPulling());
    // A pull with no outcome within the wait reads as a failure, on top of the failed expectation
    // above.
    return outcome.value_or(false);
  }

  testsupport::TemporarySandbox sandbox;
  testsupport::HTTPTestServer server;
  core_test::PluggedTrafficMeter traffic;
  std::shared_ptr<GVImageManager> manager;
};

TEST(ImageManagerFileNames, AreTheLastPathComponentAndNeverLeaveTheFolder) {
  // Query and fragment are cut before the name is taken, and a trailing slash is ignored, so
  // /deals/ gives "deals". A bare host, a dot name, a backslash or a NUL gives no name. The NUL
  // case passes its length, 16, because a plain literal would end after the 10 characters before
  // the NUL.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"http://img.example/deals/a1.png", "a1.png"},
      {"http://img.example/deals/a1.png?w=100#top", "a1.png"},
      {"/var/cache/icon.jpg", "icon.jpg"},
      {"plain.png", "plain.png"},
      {"http://img.example/deals/", "deals"},
      {"http://img.example", std::nullopt},
      {"http://img.example/..", std::nullopt},
      {"http://img.example/a/.", std::nullopt},
      {"http://img.example/a\\..\\b.png", std::nullopt},
      {std::string("http://x/a\0b.png", 16), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(GVImageManager::fileNameForURL(url), name) << url;
}

TEST_F(ImageManagerTest, APulledImageIsStoredServedAndCachedByCost) {
  server.route("/deals/pic.png", HTTPTestResponse{200, "", {{"Content-Type", "image/png"}}, pngOf(20, 10)});
  // The query string must not reach the file name: the file looked for below is plain pic.png.
  ASSERT_TRUE(pull(server.url("/deals/pic.png?size=big")));
  const auto file = manager->downloadDirectory() / "pic.png";
  EXPECT_EQ(manager->downloadDirectory(), sandbox.root() / "download" / "groupon");
  ASSERT_TRUE(platform::fileExists(file));
  // Only the bytes of the body are counted, not the response headers.
  EXPECT_EQ(traffic->used, int64_t(pngOf(20, 10).size())) << "traffic is booked";
  // Availability depends on the file name alone, so another host with the same last component
  // finds the same file.
  EXPECT_TRUE(manager->isPicAvailable("http://elsewhere/pic.png"));

  auto image = manager->imageCachedFor(server.url("/deals/pic.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 20);
  // The cost is the decoded size at 4 bytes per pixel, 20 * 10 * 4 = 800, not the length of the
  // PNG.
  EXPECT_EQ(manager->localPicCache().totalCost(), 20u * 10 * 4);
  EXPECT_EQ(manager->imageCachedFor("pic.png"), image) << "the second lookup comes from memory";
  manager->clearPicCache();
  EXPECT_EQ(manager->localPicCache().count(), 0u);

  // The prefix goes in front of the file name, so this second pull is stored beside pic.png and
  // doesn't replace it.
  ASSERT_TRUE(pull(server.url("/deals/pic.png"), "p_"));
  EXPECT_TRUE(platform::fileExists(manager->downloadDirectory() / "p_pic.png"));
  // Clearing removes the files but must leave the folder itself in place.
  manager->clearAllFiles();
  EXPECT_FALSE(platform::fileExists(file));
  EXPECT_TRUE(std::filesystem::is_directory(manager->downloadDirectory()));
}

TEST_F(ImageManagerTest, FailedPullsLeaveNoFile) {
  server.route("/missing.png", HTTPTestResponse{404, "", {}, "<html>not found</html>"});
  // A 200 status is not enough: an empty body also counts as a failed pull.
  server.route("/empty.png", HTTPTestResponse{200, "", {}, ""});
  server.route("/good.png", HTTPTestResponse{200, "", {}, pngOf(4, 4)});
  EXPECT_FALSE(pull(server.url("/missing.png"))) << "an error page is not an image";
  EXPECT_FALSE(pull(server.url("/empty.png")));
  EXPECT_FALSE(pull("http://127.0.0.1:1/refused.png"));
  EXPECT_FALSE(pull(server.url("/..")));
  // A picture larger than any the app shows is cut off, not held whole in memory.
  server.route("/huge.png", HTTPTestResponse{200, "", {}, std::string(kGVMaximumImageBytes + 1, 'x')});
  // One byte over the limit is enough to fail the pull.
  EXPECT_FALSE(pull(server.url("/huge.png")));
  // Returning false at TemporaryWritten stops the write when the temporary file exists but has not
  // yet become good.png. The download itself works, so this covers a failure on the disk side.
  platform::setAtomicWriteHookForTesting(
      [](platform::AtomicWriteStep step, const std::filesystem::path&) {
        return step != platform::AtomicWriteStep::TemporaryWritten;
      });
  EXPECT_FALSE(pull(server.url("/good.png")));
  platform::setAtomicWriteHookForTesting({});
  // One check at the end covers all the failures above, including the temporary file of the
  // interrupted write.
  EXPECT_TRUE(std::filesystem::is_empty(manager->downloadDirectory()));
}

TEST_F(ImageManagerTest, LookupsFallBackToTheBundleAndRefuseUndecodableFiles) {
  auto bundled = manager->imageCachedFor("http://server/whatever/action_bg.png");
  ASSERT_TRUE(bundled) << "a file never downloaded gives the bundle image of the same name";
  // Bundle images are handed out without being entered in the memory cache.
  EXPECT_EQ(manager->localPicCache().count(), 0u);
  EXPECT_TRUE(manager->isPicAvailable("http://server/action_bg.png"));
  // The bundle image is found as the image library finds it: a name without its type is a PNG,
  // and a picture that ships only in its double-scale form still counts.
  for (const char* name : {"http://server/whatever/action_bg", "http://server/whatever/introduce_1.png"}) {
    EXPECT_TRUE(manager->imageCachedFor(name)) << name;
  }
  // A name the bundle lacks (a deal's id before its icon's name) is never asked of the image
  // library, which would take it for a screen's missing picture.
  std::vector<std::string> asked;
  // The locator notes each name the image library asks for and still answers from the main bundle,
  // so lookups behave as usual while they are recorded.
  platform::setImageResourceLocator([&asked](std::string_view name, std::string_view type) {
    asked.emplace_back(name);
    return platform::Bundle::main().pathForResource(name, type);
  });
  EXPECT_EQ(manager->imageCachedFor("http://server/no_such_picture.png"), nullptr);
  EXPECT_EQ(manager->imageCachedFor("http://server/tuan/icon/hf27-1hf27-1.png"), nullptr);
  platform::resetImageResourceLocator();
  // An empty list shows that the manager found the names missing by itself, before calling the
  // image library.
  EXPECT_EQ(asked, std::vector<std::string>{});
  EXPECT_FALSE(manager->isPicAvailable("http://server/no_such_picture.png"));
  EXPECT_EQ(manager->imageCachedFor(""), nullptr);

  // Writing straight into the folder skips the pull, so the lookup meets a file that exists but
  // can't be decoded. It must give null and cache nothing.
  ASSERT_TRUE(platform::writeFileAtomically(manager->downloadDirectory() / "broken.png", "not a picture").ok());
  EXPECT_EQ(manager->imageCachedFor("broken.png"), nullptr);
  EXPECT_EQ(manager->localPicCache().count(), 0u);
}

TEST(ImageMemoryCache, DropsTheLeastRecentlyUsedPastItsCostLimit) {
  ImageMemoryCache cache(100);
  auto image = platform::Image::withColor(platform::Color::black());
  cache.setObject("a", image, 40);
  cache.setObject("b", image, 40);
  // This read also makes "a" the most recently used. Adding "c" would bring the cost to 120, over
  // the limit of 100, so "b" is dropped and 80 remains.
  EXPECT_TRUE(cache.objectForKey("a"));
  cache.setObject("c", image, 40);
  EXPECT_FALSE(cache.objectForKey("b"));
  EXPECT_TRUE(cache.objectForKey("a"));
  EXPECT_EQ(cache.totalCost(), 80u);
  // An object that costs more than the whole limit is not kept, and it must not push out "a" and
  // "c" on its way.
  cache.setObject("huge", image, 101);
  EXPECT_FALSE(cache.objectForKey("huge"));
  EXPECT_EQ(cache.count(), 2u);
}

}  // namespace
