/*
 * Feeds chosen HTTP replies, most of them malformed, to the tile download code and checks what
 * reaches the delegate and the disk. A local server gives one fixed answer per instance, and small
 * builders make the JPEG tiles and the quarter replies that the cases then damage. The broken
 * replies go through a full tile manager over a copy of the sample data, whose files are compared
 * before and after. Other tests drive the downloader or a single operation directly, covering
 * traffic accounting, cancellation and composing. Delegates can be called on another thread, so
 * their state is atomic or locked.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <thread>

#include "platform/graphics/bitmap_context.hpp"
#include "tests/core/recording_traffic_meter.hpp"
#include "tests/map/render/map_data_fixture.hpp"
#include "tests/map/view/tile_test_support.hpp"

namespace {

using namespace tiletest;
namespace fs = std::filesystem;

// A server on 127.0.0.1 that answers every GET with one scripted status and body.
class ScriptedServer {
 public:
  ScriptedServer(int status, std::string body, std::chrono::milliseconds delay = {}) {
    server_.Get(".*", [status, body, delay](const httplib::Request&, httplib::Response& response) {
      std::this_thread::sleep_for(delay);
      response.status = status;
      response.set_content(body, "application/octet-stream");
    });
    // Binding comes before the thread starts, so port_ is set before url can be called. The wait
    // below holds the constructor until the server runs, so a test can send its request at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The order matters: client connections kept open are closed first, stop then makes
  // listen_after_bind return, and only after that can join finish. Destroying a thread that was
  // not joined would end the program.
  ~ScriptedServer() {
    platform::URLConnection::closeIdleConnections();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + pathAndQuery;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// Lowest byte first whatever the host's byte order: 260 becomes 04 01 00 00.
std::string littleEndian(uint32_t value) {
  return std::string{char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF), char(value >> 24)};
}

// A real JPEG that decodes, so a refused reply is refused for the damage done around it and not
// for the picture.
std::string jpegTile() {
  auto context = platform::BitmapContext::createWithPixels(256, 256, platform::BitmapFormat::RGB);
  context->setFillColor(platform::Color::rgb255(40, 120, 60));
  context->fillRect({0, 0, 256, 256});
  const auto jpeg = context->makeImage()->jpegData(0.8);
  return std::string(jpeg->begin(), jpeg->end());
}

// Layout: the count, four lengths, then the images, which makes a header of 4 + 4 × 4 = 20 bytes.
// Four lengths are written even when count says 3.
std::string quarterReply(uint32_t count, const std::array<std::string, 4>& images, int lengthSkew = 0) {
  std::string reply = littleEndian(count);
  // The skew changes the last length alone, so the lengths add up to one byte more or less than
  // what follows. With −1 the unsigned sum wraps round to size − 1.
  for (size_t i = 0; i < 4; ++i) reply += littleEndian(static_cast<uint32_t>(images[i].size() + (i == 3 ? lengthSkew : 0)));
  for (const auto& image : images) reply += image;
  return reply;
}

struct HostileCase {
  const char* name;
  // 512 asks for a quarter reply, 256 for a single tile, and KindMapBlock for a block packet.
  int kind;  // download request kind
  int status;
  std::string body;
};

std::vector<HostileCase> hostileCases() {
  const std::string tile = jpegTile();
  const std::array<std::string, 4> four = {tile, tile, tile, tile};
  // Each entry breaks one thing. The short reply is cut to 19 bytes, one less than its header. The
  // error page for a tile carries a good JPEG, so the status 500 alone has to cause the refusal.
  return {
      {"short quarter reply", 512, 200, quarterReply(4, four).substr(0, 19)},
      {"wrong image count", 512, 200, quarterReply(3, four)},
      {"lengths beyond the reply", 512, 200, quarterReply(4, four, 1)},
      {"lengths short of the reply", 512, 200, quarterReply(4, four, -1)},
      {"undecodable quarter image", 512, 200, quarterReply(4, {tile, tile, "not a jpeg", tile})},
      {"undecodable tile", 256, 200, "GIF89a but not really"},
      {"error page for a tile", 256, 500, tile},
      {"empty tile", 256, 200, ""},
      {"block packet that fails its checks", GLMapDownloadRequest::KindMapBlock, 200, std::string(64, '\x5A')},
      {"error page for a block", GLMapDownloadRequest::KindMapBlock, 404, "missing"},
  };
}

// Maps each path to the file's bytes, so comparing two results shows added, removed and changed
// files alike.
std::map<std::string, std::vector<uint8_t>> filesUnder(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().string()] = readBytes(entry.path());
  }
  return files;
}

TEST(HostileReplyTest, GiveNoDataAndChangeNoFile) {
  for (const HostileCase& c : hostileCases()) {
    SCOPED_TRACE(c.name);
    // Declared before the manager and so destroyed after it, which keeps the server up for as long
    // as the manager exists.
    ScriptedServer server(c.status, c.body);
    testsupport::TemporaryFolder root;
    copySampleData(root.path(), true);
    const auto before = filesUnder(root.path());
    WiredTileManager wired(root.path().string() + "/", c.kind == 512);

    GLMapDownloadRequest request;
    if (c.kind == GLMapDownloadRequest::KindMapBlock) {
      request.kind = GLMapDownloadRequest::KindMapBlock;
      request.setURL(server.url("mobile_map?df=1&idx=0&lv=0&bn=1").c_str());
    } else {
      request.kind = GLMapDownloadRequest::KindSatelliteTile;
      request.values[0] = 14;
      request.values[1] = 13689;
      request.values[2] = 9984;
      request.values[3] = c.kind;
      // The quarter path names the same place one level deeper: 13689 × 2 = 27378 and 9984 × 2 =
      // 19968. The folders are the tile numbers divided by 16, as in 13689 / 16 = 855.
      const std::string path = c.kind == 512 ? "sate?dt=tile&rt=m256&c=15/1711/1248/27378_19968,a,b,c"
                                             : "sateTiles/14/855/624/13689_9984.jpg";
      request.setURL(server.url(path).c_str());
    }
    wired.manager.queueDownload(request);
    ASSERT_TRUE(wired.waitForArrivals(1));
    const bool isBlock = c.kind == GLMapDownloadRequest::KindMapBlock;
    // A block's bytes are the renderer's to check; everything else is refused by the downloader.
    if (!isBlock || c.status != 200) {
      EXPECT_EQ(wired.arrivalsWithData, 0);
    }
    EXPECT_EQ(wired.manager.downloads().runningCount(), 0u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print the contents of every file.
    EXPECT_TRUE(filesUnder(root.path()) == before);
  }
}

// The downloader delivers the composed JPEG and books its size as traffic, not the reply's.
TEST(HostileReplyTest, AQuarterReplyIsDeliveredAndBookedAsTheComposedJpeg) {
  const std::string tile = jpegTile();
  const std::string reply = quarterReply(4, {tile, tile, tile, tile});
  ScriptedServer server(200, reply);
  core_test::PluggedTrafficMeter meter;
  struct Receiver : TileDownloadOperationDelegate {
    void operationDidFinishWithData(TileDownloadOperation&, const platform::Data* data) override {
      std::lock_guard lock(mutex);
      size = data ? static_cast<int64_t>(data->size()) : -1;
      done.notify_all();
    }
    std::mutex mutex;
    std::condition_variable done;
    // 0 means nothing has arrived, −1 an arrival without data, and a positive number the bytes
    // delivered. The wait ends on anything but 0, and the check after it tells the other two
    // apart.
    int64_t size = 0;
  } receiver;
  {
    // The inner block ends the downloader before the receiver it points to, and the lock, declared
    // later, is released before that.
    GLMapTileDownloader downloader;
    downloader.setDelegate(&receiver);
    downloader.startDownload(server.url("sate?dt=tile&rt=m256&c=15/1/1/1_1,a,b,c").c_str());
    std::unique_lock lock(receiver.mutex);
    ASSERT_TRUE(receiver.done.wait_for(lock, std::chrono::seconds(30), [&] { return receiver.size != 0; }));
  }
  ASSERT_GT(receiver.size, 0);
  EXPECT_NE(receiver.size, static_cast<int64_t>(reply.size()));
  EXPECT_EQ(meter->used.load(), receiver.size);
}

struct CountingDelegate : TileDownloadOperationDelegate {
  void operationDidFinishWithData(TileDownloadOperation&, const platform::Data* data) override {
    ++calls;
    withData += data ? 1 : 0;
  }
  std::atomic<int> calls{0}, withData{0};
};

TEST(TileDownloadOperationTest, CancelledBeforeItStartsItCallsNoDelegate) {
  CountingDelegate delegate;
  auto operation = std::make_shared<TileDownloadOperation>("http://127.0.0.1:9/never");
  operation->setDelegate(&delegate);
  operation->cancel();
  // start after cancel returns without telling the delegate, so nothing has to listen at this
  // address.
  operation->start();
  EXPECT_EQ(delegate.calls.load(), 0);
}

TEST(TileDownloadOperationTest, CancelledWhileWaitingItDeliversNoData) {
  ScriptedServer server(200, jpegTile(), std::chrono::milliseconds(1500));
  CountingDelegate delegate;
  auto operation = std::make_shared<TileDownloadOperation>(server.url("sateTiles/14/0/0/1_1.jpg").c_str());
  operation->setDelegate(&delegate);
  // start blocks until the download ends, so it gets its own thread. The cancel after 200 ms falls
  // well inside the server's 1500 ms delay, while the reply is still awaited.
  std::thread running([&] { operation->start(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  operation->cancel();
  running.join();
  // Unlike a cancel before the start, this one still reports the end once, with null data. The
  // join above makes sure the call has been made.
  EXPECT_EQ(delegate.calls.load(), 1);
  EXPECT_EQ(delegate.withData.load(), 0);
}

TEST(HostileReplyTest, AWellFormedQuarterReplyBecomesOneJpeg) {
  const std::string tile = jpegTile();
  const std::string reply = quarterReply(4, {tile, tile, tile, tile});
  const auto composed = TileDownloadOperation::composeQuarterTiles(
      platform::ByteView(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
  ASSERT_TRUE(composed);
  auto image = platform::Image::fromData(*composed);
  ASSERT_TRUE(image);
  // Four tiles of 256 pixels, two by two, make 512 on each side.
  EXPECT_EQ(image->pixelWidth(), 512);
  EXPECT_EQ(image->pixelHeight(), 512);
}

}  // namespace
