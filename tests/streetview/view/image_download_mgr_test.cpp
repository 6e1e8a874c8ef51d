// The image download manager against a loopback server: arrivals on the main loop, the memory
// cache's limit with the files behind it, no arrival after clear, and identifiers that would
// leave the image folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/support/temporary_folder.hpp"
#include "streetview/view/q_image_download_mgr.hpp"

namespace {

struct Arrival {
  std::string identifier;
  bool image;
};

// Needs no lock, unlike a delegate called from a worker: arrivals come through the main run loop,
// which the test itself runs.
class Recorder : public QImageDownloadMgrDelegate {
 public:
  void notifyImageDownloadMgr(QImageDownloadMgr&, const std::string& identifier, const std::shared_ptr<const platform::Image>& image) override {
    arrivals.push_back({identifier, image != nullptr});
  }
  std::vector<Arrival> arrivals;
};

// Draws and encodes a real 4 by 4 picture, so the manager's decoding succeeds and an image reaches
// the delegate.
std::string pngBody() {
  auto context = platform::BitmapContext::createWithPixels(4, 4, platform::BitmapFormat::PremultipliedRGBA);
  context->setFillColor(platform::Color::rgb255(20, 120, 220));
  context->fillRect({0, 0, 4, 4});
  const auto png = context->makeImage()->pngData();
  return std::string(png->begin(), png->end());
}

class ImageDownloadMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::HTTPTestResponse picture;
    picture.body = pngBody();
    server_.route("/thumb", picture);
    testsupport::HTTPTestResponse text;
    text.body = "not a picture";
    server_.route("/text", text);
    // Created here and not in a member initialiser, so the sandbox is already in place when the
    // manager sets up its folders. Being declared last, the manager is also released before the
    // sandbox and the server.
    manager_ = QImageDownloadMgr::create();
    manager_->setTimeoutInterval(2);
    manager_->setDelegate(recorder_);
  }
  // Arrivals are delivered only while the main loop runs, so waiting means running it, for up to
  // 20 seconds. At least `count` arrivals are enough.
  bool arrive(size_t count) {
    return platform::RunLoop::main().runUntil([&] { return recorder_->arrivals.size() >= count; }, 20);
  }
  testsupport::TemporarySandbox sandbox_;  // first: the manager's folders live in it
  testsupport::HTTPTestServer server_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::shared_ptr<QImageDownloadMgr> manager_;
};

TEST_F(ImageDownloadMgrTest, ArrivalsAreCachedInMemoryAndOnDisk) {
  manager_->addImageDownloadTask("0100HF0004", server_.url("/thumb?svid=0100HF0004"));
  manager_->addImageDownloadTask("text", server_.url("/text"));
  manager_->addImageDownloadTask("gone", "http://127.0.0.1:1/none");
  // Asked before the main loop has run, so the task cannot have been delivered and must still be
  // listed.
  EXPECT_TRUE(manager_->imageExistInDownloadTask("0100HF0004"));
  ASSERT_TRUE(arrive(3));
  std::map<std::string, bool> got;
  // The three downloads may end in any order, so they are compared by identifier. A body that does
  // not decode and a failed connection both arrive, with a null image.
  for (const auto& a : recorder_->arrivals) got[a.identifier] = a.image;
  EXPECT_EQ(got, (std::map<std::string, bool>{{"0100HF0004", true}, {"text", false}, {"gone", false}}));
  EXPECT_EQ(manager_->downloadCount(), 0u);
  // A picture is a file; a body that is no picture is not written.
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return std::filesystem::exists(manager_->fullPathName() / "0100HF0004.png"); }, 5));
  // Checked after the picture's file has appeared, which may be later than its arrival, so the
  // text's body has had time to be handled too.
  EXPECT_FALSE(std::filesystem::exists(manager_->fullPathName() / "text.png"));
  // A later manager (a later run) serves it from disk without a download.
  auto later = QImageDownloadMgr::create();
  // The new manager has not loaded this picture into its own memory, so a hit with an unchanged
  // request count must come from the file.
  const size_t requests = server_.requestCount();
  EXPECT_TRUE(later->imageFromCache("0100HF0004"));
  EXPECT_EQ(server_.requestCount(), requests);
  EXPECT_FALSE(later->imageFromCache(""));
  EXPECT_FALSE(later->imageFromCache("never"));
}

TEST_F(ImageDownloadMgrTest, TheSixtySixthImageEvictsTheOldestWhoseFileStays) {
  // The limit is 65 entries: id0 to id64 fill the cache and id65 pushes out id0. Entries count
  // even without an image, as only the identifier is set.
  for (int i = 0; i < 66; ++i) {
    auto task = std::make_shared<QImageDownloadTask>();
    task->identifier = "id" + std::to_string(i);
    manager_->addToCache(task);
  }
  EXPECT_EQ(manager_->cacheCount(), 65u);
  manager_->addImageDownloadTask("id0", server_.url("/thumb"));
  ASSERT_TRUE(arrive(1));
  // Bringing id0 back would make 66 entries again, so another one has to go and the count holds at
  // 65.
  EXPECT_EQ(manager_->cacheCount(), 65u);
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return std::filesystem::exists(manager_->fullPathName() / "id0.png"); }, 5));
  // Evicted by one more entry, it is read from its file again.
  auto extra = std::make_shared<QImageDownloadTask>();
  extra->identifier = "extra";
  for (int i = 0; i < 65; ++i) manager_->addToCache(extra);
  EXPECT_TRUE(manager_->imageFromCache("id0"));
}

TEST_F(ImageDownloadMgrTest, AfterClearNothingArrives) {
  testsupport::HTTPTestResponse slow;
  slow.body = pngBody();
  slow.delayBeforeHead = 0.3;
  server_.route("/slow", slow);
  for (int i = 0; i < 5; ++i) manager_->addImageDownloadTask("s" + std::to_string(i), server_.url("/slow"));
  // At least one request is at the server before clear(), so both running and waiting downloads
  // may be affected.
  ASSERT_TRUE(server_.waitForRequestCount(1, 10));
  manager_->clear();
  EXPECT_EQ(manager_->downloadCount(), 0u);
  // The loop has to run here, well past the 0.3 s delay; without it a late arrival would stay
  // undelivered and the check below would prove nothing.
  platform::RunLoop::main().runFor(1.0);
  EXPECT_TRUE(recorder_->arrivals.empty());
}

TEST_F(ImageDownloadMgrTest, IdentifiersThatWouldLeaveTheFolderStayInMemory) {
  manager_->addImageDownloadTask("../escape", server_.url("/thumb"));
  ASSERT_TRUE(arrive(1));
  EXPECT_TRUE(recorder_->arrivals[0].image);
  // Gives a write time to happen before its absence is checked. Joined to the image folder,
  // "../escape" would name escape.png in the parent folder, the path tested next.
  platform::RunLoop::main().runFor(0.3);
  EXPECT_FALSE(std::filesystem::exists(manager_->fullPathName().parent_path() / "escape.png"));
  EXPECT_TRUE(manager_->imageFromCache("../escape"));  // from memory
}

}  // namespace
