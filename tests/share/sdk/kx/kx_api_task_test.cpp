// The preview download task against a real server on 127.0.0.1: the script function starts it
// (7), it fetches the preview and sends the message again, marked (then 123); bytes that are no
// image leave the message without a preview; a second task posted while one runs never runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/image.hpp"
#include "platform/foundation/settings.hpp"
#include "share/sdk/kx/js_kx_api.hpp"
#include "share/sdk/kx/kx_api.hpp"
#include "share/sdk/kx/kx_api_interface.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "share/sdk/kx/kx_api_task.hpp"
#include "share/sdk/kx/kx_image_box.hpp"
#include "tests/share/sdk/kx/kx_test_support.hpp"

using kxtest::KXTest;

namespace {

// Answers every connection with `body` until destroyed; counts the requests.
class TinyServer {
 public:
  // Port 0 in the zeroed address lets the system choose a free port, and getsockname reads it back
  // for url(). Tests can therefore run side by side without agreeing on a port.
  explicit TinyServer(std::string body) : body_(std::move(body)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Listening starts before the thread does, so a connection made right after construction waits
    // in the queue and is not refused.
    listen(fd_, 8);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = accept(fd_, nullptr, nullptr);
        // Accept also returns when the destructor shuts the socket down; either sign ends the
        // thread.
        if (client < 0 || stop_) {
          if (client >= 0) close(client);
          return;
        }
        // One read is enough, as the request is not looked at: each path gets the same body.
        char buffer[4096];
        (void)recv(client, buffer, sizeof buffer, 0);
        // Counted before the reply goes out, so a client that has its answer finds the count
        // already raised.
        ++requests;
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                  std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
        (void)send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(client);
      }
    });
  }
  ~TinyServer() {
    // The order matters: the flag is set first, shutdown then wakes the blocked accept, and the
    // join comes last so that the thread never outlives the members it uses.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Raised on the server thread and read on the test's thread, hence atomic.
  std::atomic<int> requests{0};

 private:
  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Called once for the server's body and again for the expected value, so it relies on the encoder
// giving the same bytes each time. A failed encoding gives an empty string.
std::string pngBytes() {
  auto image = platform::Image::withColor(platform::Color{1, 0, 0, 1}, {4, 4});
  auto png = image->pngData();
  return png ? std::string(png->begin(), png->end()) : std::string();
}

// Returns when the slot is free or the time is up, without saying which, so a test that cares must
// ask slotIsTaken itself.
void runUntilSlotFree(double seconds) {
  platform::RunLoop::main().runUntil([] { return !KXApiTask::slotIsTaken(); }, seconds);
}

}  // namespace

TEST_F(KXTest, ThePreviewDownloadFetchesTheImageAndSendsTheMessageAgainMarked) {
  TinyServer server(pngBytes());
  auto url = KXApiURLObject::objectWithURL("http://127.0.0.1/place");
  url->previewImageURL = server.url("/p.png");
  auto message = KXApiMessage::messageWithObject(url);
  JSKXApi::setCurrentMessageForTesting(message);
  EXPECT_EQ(JSKXApi::js_resendUrlObjectSyncShare(), 7);
  // The task makes progress only while the main loop runs, so the test must turn the loop itself.
  // The mark shows that the message was sent again; 10 seconds is the limit, not the usual wait.
  platform::RunLoop::main().runUntil([&] { return message->isAssociatedWithTask(); }, 10);
  // The slot may be freed after the mark is set. Leaving earlier could make the next test's task
  // find it taken.
  runUntilSlotFree(5);
  EXPECT_TRUE(message->isAssociatedWithTask());
  EXPECT_EQ(server.requests.load(), 1);
  ASSERT_TRUE(url->previewImageData);
  EXPECT_EQ(std::string(url->previewImageData->begin(), url->previewImageData->end()), pngBytes());
  // With the preview removed the message looks as it did at the start, so only the mark can
  // explain the 123.
  url->previewImageData.reset();
  EXPECT_EQ(JSKXApi::js_resendUrlObjectSyncShare(), 123);  // marked: no second download
}

TEST_F(KXTest, AnAnswerThatIsNoImageResendsWithoutPreviewAndASecondTaskNeverRuns) {
  TinyServer server("not an image");
  auto first = KXApiURLObject::objectWithURL("http://127.0.0.1/a");
  first->previewImageURL = server.url("/a");
  auto second = KXApiURLObject::objectWithURL("http://127.0.0.1/b");
  second->previewImageURL = server.url("/b");
  auto one = KXApiMessage::messageWithObject(first);
  auto two = KXApiMessage::messageWithObject(second);
  JSKXApi::setCurrentMessageForTesting(one);
  EXPECT_EQ(JSKXApi::js_resendUrlObjectSyncShare(), 7);
  JSKXApi::setCurrentMessageForTesting(two);
  // Still 7, although this task will not run: the value says that a task was posted, not that it
  // got the slot.
  EXPECT_EQ(JSKXApi::js_resendUrlObjectSyncShare(), 7);
  platform::RunLoop::main().runUntil([&] { return one->isAssociatedWithTask(); }, 10);
  runUntilSlotFree(5);
  EXPECT_TRUE(one->isAssociatedWithTask());
  EXPECT_FALSE(first->previewImageData);
  EXPECT_FALSE(two->isAssociatedWithTask());  // its task found the slot taken
  // Both addresses lead to the same server, so a count of 1 also proves that "/b" was never
  // fetched.
  EXPECT_EQ(server.requests.load(), 1);
}

namespace {

struct OnlineDelegate : KXApiInterfaceDelegate {
  // Optional, so that no answer yet differs from an answer with no entries; the wait below depends
  // on it.
  std::optional<std::map<std::string, std::string>> statuses;
  void onReq(const std::shared_ptr<KXBaseReq>&) override {}
  void onResp(const std::shared_ptr<KXBaseResp>&) override {}
  void isOnlineResponse(const std::map<std::string, std::string>& answer) override { statuses = answer; }
};

}  // namespace

TEST_F(KXTest, TheOnlineStatusTaskAsksThePresenceServiceAndAnswersTheDelegate) {
  // One record for each number asked, in the same order: the record ending in 1 becomes YES for
  // 10001 and the one ending in 0 becomes NO for 10002.
  TinyServer server("01234567891;01234567890;");
  platform::Settings::shared().setOverrideForTesting("kx.presenceHost", server.url(""));
  auto delegate = std::make_shared<OnlineDelegate>();
  KXApi::getKXUinOnlineStatues({"10001", "10002"}, delegate);
  platform::RunLoop::main().runUntil([&] { return delegate->statuses.has_value(); }, 10);
  runUntilSlotFree(5);
  // Cleared before the assertions, because a failing ASSERT leaves the test at once and would keep
  // the override for later tests.
  platform::Settings::shared().clearOverridesForTesting();
  ASSERT_TRUE(delegate->statuses);
  EXPECT_EQ(*delegate->statuses, (std::map<std::string, std::string>{{"10001", "YES"}, {"10002", "NO"}}));
  EXPECT_FALSE(KXApiTask::slotIsTaken());
}

namespace {

// Thirds of red, green and blue from left to right.
std::shared_ptr<const platform::Image> stripes(double width, double height) {
  // At scale 1 a unit is a pixel, so the pixel positions used in the tests can be worked out
  // directly.
  auto context = platform::BitmapContext::create(platform::Size(width, height), 1.0);
  const platform::Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (int i = 0; i < 3; ++i) {
    context->setFillColor(colours[i]);
    // For a width of 300 the stripes start at 0, 100 and 200.
    context->fillRect(platform::Rect(i * width / 3, 0, width / 3, height));
  }
  return context->makeImage();
}

}  // namespace

// The shorter side fills the box, the longer one is cropped about the centre; a small image stays.
TEST(KXImageBoxTest, ScalesIntoTheBoxAlongTheShorterSide) {
  // The shorter side sets the scale: 140 / 200 = 0.7, which turns 300 by 200 into 210 by 140 with
  // stripes 70 wide. After the crop red covers 0 to 35, green 35 to 105 and blue 105 to 140, so
  // pixels 2, 70 and 137 each hit another colour.
  auto wide = kxImageScaledIntoBox(stripes(300, 200), 140, 140);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->pixelWidth(), 140);
  EXPECT_EQ(wide->pixelHeight(), 140);
  // 210 pixels wide, centred: 35 cut on each side, so the edges are still red and blue.
  EXPECT_GT(wide->pixelAt(2, 70).r, 200);
  EXPECT_GT(wide->pixelAt(70, 70).g, 200);
  EXPECT_GT(wide->pixelAt(137, 70).b, 200);
  auto small = stripes(100, 100);
  // Compares pointers: an image that already fits is handed back itself, not as a copy.
  EXPECT_EQ(kxImageScaledIntoBox(small, 140, 140), small);
  EXPECT_FALSE(kxImageScaledIntoBox(nullptr, 140, 140));
  // A negative box is refused even though the image would otherwise be returned as it is.
  EXPECT_FALSE(kxImageScaledIntoBox(small, -1, 140));
}

// The preview goes up boxed as "share_image"; the answer's address becomes the preview's URL and
// the message is sent again, marked; a preview that is no picture goes on without one.
TEST_F(KXTest, ThePreviewUploadSendsTheBoxedPictureAndTakesTheAnsweredAddress) {
  testsupport::HTTPTestServer server;
  testsupport::HTTPTestResponse answer;
  answer.body = R"({"ret":0,"result":{"url":"http://127.0.0.1:9/p/1.jpg"}})";
  server.route("/kxconnectopen/upload_share_image", answer);
  platform::Settings::shared().setOverrideForTesting("kx.uploadServer", "http://127.0.0.1:" + std::to_string(server.port()));
  auto url = KXApiURLObject::objectWithURL("http://127.0.0.1/place");
  // Larger than the box, so the 140 by 140 found in the request below shows that the picture was
  // scaled before it was sent.
  url->previewImageData = stripes(300, 200)->pngData();
  auto message = KXApiMessage::messageWithObject(url);
  // Posted directly and not through the script function, so no current message has to be set.
  KXApiTask::postOnMainThread(std::make_shared<KXApiTaskUploadURLObjectPreviewData>(message));
  platform::RunLoop::main().runUntil([&] { return message->isAssociatedWithTask(); }, 10);
  runUntilSlotFree(5);
  EXPECT_TRUE(message->isAssociatedWithTask());
  EXPECT_EQ(url->previewImageURL, "http://127.0.0.1:9/p/1.jpg");
  ASSERT_EQ(server.requestCount(), 1u);
  const auto request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_NE(request.body.find("name=\"share_image\""), std::string::npos);
  // FF D8 FF opens a JPEG, so the PNG given as the preview was encoded anew for the upload.
  const size_t jpeg = request.body.find("\xFF\xD8\xFF");
  ASSERT_NE(jpeg, std::string::npos);
  const std::string tail = request.body.substr(jpeg);
  // The picture ends where the closing boundary begins. Searching from the end matters, because
  // the same four characters could also occur inside the compressed data.
  auto sent = platform::Image::fromData(platform::ByteView(reinterpret_cast<const uint8_t*>(tail.data()), tail.rfind("\r\n--")));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->pixelWidth(), 140);
  EXPECT_EQ(sent->pixelHeight(), 140);

  auto broken = KXApiURLObject::objectWithURL("http://127.0.0.1/other");
  // Two bytes that decode to no picture.
  broken->previewImageData = platform::Data{'n', 'o'};
  auto second = KXApiMessage::messageWithObject(broken);
  KXApiTask::postOnMainThread(std::make_shared<KXApiTaskUploadURLObjectPreviewData>(second));
  platform::RunLoop::main().runUntil([&] { return second->isAssociatedWithTask(); }, 10);
  runUntilSlotFree(5);
  EXPECT_TRUE(second->isAssociatedWithTask());
  // The unusable preview is removed before the message goes out again, and the message is marked
  // all the same.
  EXPECT_FALSE(broken->previewImageData);
  // Still the one request from the first half, so nothing was uploaded for the broken preview.
  EXPECT_EQ(server.requestCount(), 1u);
  platform::Settings::shared().setOverrideForTesting("kx.uploadServer", platform::Value());
}
