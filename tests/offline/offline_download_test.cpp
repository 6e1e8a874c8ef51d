// City packages downloaded from vurnmap-service on 127.0.0.1 and installed: the requests as the
// package host logs them, answers that break off or misbehave, bad packages, a full disk, and
// kills at random points (in child processes) followed by a resume.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <random>
#include <thread>

#include "map/render/map_render.hpp"
#include "map/render/tile_cover.hpp"
#include "platform/foundation/file_io.hpp"
#include "tests/offline/offline_test_support.hpp"

namespace {

using offline_test::OfflineFolders;
using offline_test::RecordingDelegate;
using offline_test::RunningService;
namespace fs = std::filesystem;

// An upper limit for one download. A transfer that hangs then counts as not finished instead of
// blocking the test run.
constexpr double kDownloadTimeoutSeconds = 30;

// The bytes an installed city file must have, taken from the same package the service hands out.
std::vector<uint8_t> hefeiData() {
  return offline_test::unzippedEntry(offline_test::packagesRoot() / "hefeishi3.zip", "hefeishi.dat");
}
// The size of the zip itself, which is what ranges and totalSize count, not the size of the
// unpacked city file.
int64_t hefeiPackageSize() { return static_cast<int64_t>(fs::file_size(offline_test::packagesRoot() / "hefeishi3.zip")); }

// The ranges the package host was asked for, in order.
std::vector<std::string> askedRanges(RunningService& service) {
  // The value starts 7 characters after the match, the length of " range ". The search for its end
  // starts at 14 because the value has a space of its own: in "bytes= 0-24" it stands at offset 6,
  // and looking from offset 7 skips it. Without a later space the value runs to the end of the
  // line.
  std::vector<std::string> ranges;
  for (const std::string& line : service.loggedLines()) {
    const size_t at = line.find(" range ");
    if (at != std::string::npos && line.find(".zip") != std::string::npos) {
      ranges.push_back(line.substr(at + 7, line.find(' ', at + 14) == std::string::npos ? std::string::npos
                                                                                        : line.find(' ', at + 14) - at - 7));
    }
  }
  return ranges;
}

// The folders and the delegate last for the whole test while the manager can be dropped and made
// again, which is how these tests play a restart of the app.
class OfflineDownloadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The manager goes first, then the main run loop works off what is still queued, and last the
    // settings overrides are cleared, since they are shared with later tests.
    manager.reset();
    platform::RunLoop::main().runUntilIdle();
    platform::Settings::shared().clearOverridesForTesting();
  }
  void startManager() {
    manager = std::make_unique<OfflineMapDataManager>(folders.paths());
    manager->setDelegate(delegate);
  }
  std::shared_ptr<CityData> city(const char* spelling) { return manager->searchCityWithName(spelling); }
  bool downloadAndWait(const char* spelling) {
    // The delegate is reused from one download to the next, so old results are cleared before the
    // task starts. The return value is false both for a reported failure and for a timeout; tests
    // that care look at delegate->failed.
    delegate->finished = delegate->failed = false;
    manager->startTask(city(spelling));
    platform::RunLoop::main().runUntil([&] { return delegate->finished || delegate->failed; }, kDownloadTimeoutSeconds);
    return delegate->finished;
  }

  OfflineFolders folders;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::unique_ptr<OfflineMapDataManager> manager;
};

TEST_F(OfflineDownloadTest, OnWiFiAProbeThenTheWholePackageInOneAnswer) {
  RunningService service;
  service.pointSettingsHere();
  startManager();
  ASSERT_TRUE(downloadAndWait("hefeishi"));
  // The first request fetches 25 bytes as a probe, and the second has an open end and takes the
  // package from byte 0. The space after the equals sign is part of what the client sends.
  EXPECT_EQ(askedRanges(service), (std::vector<std::string>{"bytes= 0-24", "bytes= 0-"}));
  EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.dat"), hefeiData());
  EXPECT_EQ(city("hefeishi")->curState(), OfflineCityStateInstalled);
  EXPECT_EQ(city("hefeishi")->totalSize(), hefeiPackageSize());
  EXPECT_FALSE(fs::exists(folders.download() / "hefeishi.part"));
  // What was installed is kept: a new manager finds it installed.
  manager = std::make_unique<OfflineMapDataManager>(folders.paths());
  EXPECT_EQ(city("hefeishi")->curState(), OfflineCityStateInstalled);
  EXPECT_TRUE(city("hefeishi")->isDataReadyForUse());
}

TEST_F(OfflineDownloadTest, OnACellularNetworkInPartsThatHalveDownTo50KiB) {
  RunningService service;
  service.pointSettingsHere();
  startManager();
  // Both flags are needed: one says the network is cellular, the other that downloads may use it.
  manager->setIs3GNetwork(true);
  manager->setIs3GPermitted(true);
  ASSERT_TRUE(downloadAndWait("hefeishi"));
  const int64_t last = hefeiPackageSize() - 1;
  // Range ends are inclusive, so 0-102400 is 102,401 bytes and the next two parts, 102401-153601
  // and 153602-204802, are 51,201 each. Each part starts one byte after the previous end, and the
  // final one ends at the package size less 1.
  EXPECT_EQ(askedRanges(service), (std::vector<std::string>{"bytes= 0-24", "bytes= 0-102400", "bytes= 102401-153601",
                                                            "bytes= 153602-204802",
                                                            "bytes= 204803-" + std::to_string(last)}));
  EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.dat"), hefeiData());
}

// A package host on 127.0.0.1 that answers every range of hefeishi3.zip with a 206 whose
// Content-Range names its last byte `pastEnd` bytes beyond the one it sends at the package's end.
class RangeHost {
 public:
  explicit RangeHost(int64_t pastEnd)
      : package_(offline_test::readBytes(offline_test::packagesRoot() / "hefeishi3.zip")), pastEnd_(pastEnd) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so the system picks a free one; getsockname reads
    // it back for the URL. The socket is listening before the thread starts, so a client can
    // connect as soon as the constructor returns.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 8), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag ends the serve loop within its 50 ms poll, the join waits for
  // that, and the listener is closed when no thread uses it any more.
  ~RangeHost() {
    platform::URLConnection::closeIdleConnections();
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  void pointSettingsHere() const {
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/";
    // The main server and the mirror both lead here, so an attempt at either gets the same kind of
    // answer.
    platform::Settings::shared().setOverrideForTesting("OfflinePackageServer", platform::Value(url));
    platform::Settings::shared().setOverrideForTesting("OfflinePackageMirrorServer", platform::Value(url));
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The short timeout is what lets the loop notice stop_ when nobody connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      answer(fd);
      ::close(fd);
    }
  }
  void answer(int fd) {
    std::string request;
    char buffer[4096];
    // A request may arrive in several pieces, so they are collected up to the blank line that ends
    // the headers. A client that sends nothing for 5 seconds or hangs up is dropped.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    const int64_t size = static_cast<int64_t>(package_.size());
    int64_t first = 0, last = size - 1;
    const size_t range = request.find("Range: bytes=");
    if (range != std::string::npos) {
      // "Range: bytes=" is 13 characters long. strtoll skips leading spaces, so the client's
      // "bytes= 0-24" is read as well as a form without the space.
      const char* at = request.c_str() + range + 13;
      char* end = nullptr;
      first = std::strtoll(at, &end, 10);
      // With a digit after the dash the request names its end, which is cut to the package's last
      // byte. An open range such as "0-" keeps last at size - 1.
      if (*end == '-' && std::isdigit(static_cast<unsigned char>(end[1]))) {
        last = std::min<int64_t>(size - 1, std::strtoll(end + 1, nullptr, 10));
      }
    }
    // The extra bytes are added just when the answer reaches the package's end. With 100 bytes and
    // pastEnd 1, a request for everything is labelled 0-100/100, while the probe 0-24 is labelled
    // correctly and passes.
    const int64_t named = last == size - 1 ? last + pastEnd_ : last;
    std::string head = "HTTP/1.1 206 Partial Content\r\nContent-Type: application/zip\r\nConnection: close\r\n";
    head += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(named) + "/" + std::to_string(size) + "\r\n";
    // The length matches the bytes really sent, so Content-Range is the one header that can be
    // wrong.
    head += "Content-Length: " + std::to_string(last - first + 1) + "\r\n\r\n";
    std::string reply = head + std::string(package_.begin() + first, package_.begin() + last + 1);
    // send may take less than it is given, so the loop goes on from what was sent. MSG_NOSIGNAL
    // turns a closed connection into an error return instead of a signal that would end the test
    // process.
    for (size_t sent = 0; sent < reply.size();) {
      const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  std::vector<uint8_t> package_;
  int64_t pastEnd_ = 0;
  int listener_ = -1;
  int port_ = 0;
  // Written by the destructor and read by the serving thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A range may end at the package's last byte ("bytes 0-99/100"), never beyond it.
TEST_F(OfflineDownloadTest, AContentRangeEndingAtTheLastByteIsTakenAndOnePastItRefused) {
  struct Case {
    int64_t pastEnd;
    bool installs;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    RangeHost host(c.pastEnd);
    host.pointSettingsHere();
    // An installed file from the case before would hide a failed download, so the map folder
    // starts empty each time.
    fs::remove_all(folders.mapData());
    fs::create_directories(folders.mapData());
    startManager();
    const auto hefei = city("hefeishi");
    // The download folder and its archive carry over between the cases, so the record is put back
    // to a city that was never fetched.
    hefei->setCurState(OfflineCityStateNotDownloaded);
    hefei->setTotalSize(0);
    hefei->setDownloadedSize(0);
    EXPECT_EQ(downloadAndWait("hefeishi"), c.installs) << c.pastEnd;
    if (c.installs) {
      EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.dat"), hefeiData());
    } else {
      EXPECT_FALSE(fs::exists(folders.mapData() / "hefeishi.dat"));
      EXPECT_EQ(hefei->curState(), OfflineCityStatePaused);
      ASSERT_TRUE(delegate->lastError.has_value());
      // The error must name the header, which shows that the download failed for this reason and
      // not through some other network trouble.
      EXPECT_NE(delegate->lastError->description.find("Content-Range"), std::string::npos)
          << delegate->lastError->description;
    }
    // The manager is dropped while its host is still running; the host goes at the end of this
    // round.
    manager.reset();
  }
}

// A kill between the last byte and the installation leaves the whole package in the partial
// file, with the recorded progress behind it: the resume installs that file and asks for nothing.
TEST_F(OfflineDownloadTest, APartialFileHoldingTheWholePackageIsInstalledWithoutAskingAgain) {
  RunningService service;
  service.pointSettingsHere();
  startManager();
  const auto hefei = city("hefeishi");
  hefei->setTotalSize(static_cast<int32_t>(hefeiPackageSize()));
  // The recorded progress is far behind the partial file on purpose: the length of the file has to
  // decide, not the 1000 saved in the record.
  hefei->setDownloadedSize(1000);
  hefei->setCurState(OfflineCityStatePaused);
  offline_test::writeBytes(folders.download() / "hefeishi.part",
                           offline_test::readBytes(offline_test::packagesRoot() / "hefeishi3.zip"));
  ASSERT_TRUE(downloadAndWait("hefeishi"));
  // Not even the 25-byte probe is sent.
  EXPECT_EQ(askedRanges(service), std::vector<std::string>{});
  EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.dat"), hefeiData());
  EXPECT_EQ(hefei->curState(), OfflineCityStateInstalled);
  EXPECT_FALSE(fs::exists(folders.download() / "hefeishi.part"));
}

TEST_F(OfflineDownloadTest, AnswersThatMisbehaveNeverStoreAWrongByte) {
  struct Case {
    const char* name;
    std::vector<std::string> faults;
    bool installs;
  };
  // The first two faults can be overcome: a 200 answer carries the whole package, and a broken
  // connection can be resumed. Bytes labelled with another range cannot be placed, so the third
  // must not install.
  const Case cases[] = {
      {"a 200 answer to every range", {"--ignore-range"}, true},
      {"connections broken after 90,000 bytes", {"--drop-after", "90000"}, true},
      {"Content-Range naming another range", {"--wrong-content-range"}, false},
  };
  for (const Case& c : cases) {
    RunningService service(c.faults);
    service.pointSettingsHere();
    fs::remove_all(folders.mapData());
    fs::create_directories(folders.mapData());
    startManager();
    const auto hefei = city("hefeishi");
    hefei->setCurState(OfflineCityStateNotDownloaded);
    hefei->setIsDataReadyForUse(false);
    hefei->setTotalSize(0);
    hefei->setDownloadedSize(0);
    EXPECT_EQ(downloadAndWait("hefeishi"), c.installs) << c.name;
    if (c.installs) {
      EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.dat"), hefeiData()) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(folders.mapData() / "hefeishi.dat")) << c.name;
      EXPECT_EQ(hefei->curState(), OfflineCityStatePaused) << c.name;
      const auto partial = folders.download() / "hefeishi.part";
      // The partial file may be missing or empty. Any content would be bytes from an answer whose
      // range did not match.
      EXPECT_TRUE(!fs::exists(partial) || fs::file_size(partial) == 0) << c.name;
    }
  }
}

TEST_F(OfflineDownloadTest, ABadPackageIsRemovedAndThePreviousCityStays) {
  // The content only has to differ from the packaged city file, so that the comparison below shows
  // which of the two is in place.
  const std::vector<uint8_t> previous = {'Z', 'G', 'V', 'P', 2, 0, 0, 0, 9, 9};
  std::vector<uint8_t> corrupted = offline_test::readBytes(offline_test::packagesRoot() / "hefeishi3.zip");
  // XOR with a value other than 0 is sure to change the byte. It lies a third of the way in, and
  // the size stays the same.
  corrupted[corrupted.size() / 3] ^= 0x33;
  std::vector<uint8_t> truncated = offline_test::readBytes(offline_test::packagesRoot() / "hefeishi3.zip");
  // A zip keeps its directory at the end, so cutting off the last third removes it.
  truncated.resize(truncated.size() * 2 / 3);
  struct Case {
    const char* name;
    std::vector<uint8_t> served;
    int32_t announcedKiB;  // the size the update information gave; 0 none
  };
  const Case cases[] = {
      {"corrupted", corrupted, 0},
      {"truncated", truncated, 0},
      {"truncated, smaller than announced", truncated, static_cast<int32_t>(hefeiPackageSize() / 1024)},
  };
  for (const Case& c : cases) {
    testsupport::TemporaryFolder served;
    // The service gets a copy of the package folder in which one file is replaced, so the shared
    // test packages stay as they are.
    fs::copy(offline_test::packagesRoot(), served.path(), fs::copy_options::recursive);
    offline_test::writeBytes(served.path() / "hefeishi3.zip", c.served);
    RunningService service({"--packages", served.path().string()});
    service.pointSettingsHere();
    offline_test::writeBytes(folders.mapData() / "hefeishi.dat", previous);
    startManager();
    // Installed at version 2; the update information announced version 3.
    const auto hefei = city("hefeishi");
    hefei->setVersion(3);
    hefei->setCurState(OfflineCityStateNotDownloaded);
    hefei->setDisplaySize(c.announcedKiB);
    EXPECT_FALSE(downloadAndWait("hefeishi")) << c.name;
    EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.dat"), previous) << c.name;
    // The state is not downloaded rather than paused: a bad package leaves nothing to resume. With
    // both sizes at 0 and the partial file gone, the next attempt starts from the beginning.
    EXPECT_EQ(hefei->curState(), OfflineCityStateNotDownloaded) << c.name;
    EXPECT_EQ(hefei->totalSize() + hefei->downloadedSize(), 0) << c.name;
    EXPECT_FALSE(fs::exists(folders.download() / "hefeishi.part")) << c.name;
    EXPECT_TRUE(manager->downloadTasks().empty()) << c.name;
  }
}

// Runs `body` in a child process; its exit status, or 128 + the signal that ended it.
int inChild(const std::function<int()>& body) {
  // The loading thread of earlier downloads would not exist in the child.
  platform::URLConnection::closeIdleConnections();
  // The child is a copy of the test process with the calling thread alone, so it can change
  // limits, set hooks or be killed without touching the parent. The folders on disk are shared,
  // which is how its results are seen.
  const pid_t pid = fork();
  // _exit skips destructors and exit handlers. A normal exit could remove the temporary folders
  // the parent still uses.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by SIGKILL, signal 9, gives 137, which no return value used in these tests can
  // be confused with.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST_F(OfflineDownloadTest, AFullDiskEndsTheDownloadAndLeavesNoPartialFile) {
  RunningService service;
  service.pointSettingsHere();
  const int result = inChild([&] {
    // Writing past the size limit normally ends the process with this signal. Ignored, the write
    // fails with an error instead, which the download has to handle as it would a full disk.
    signal(SIGXFSZ, SIG_IGN);
    // The package is larger than 100,000 bytes, so the limit is reached in the middle of the
    // transfer. It applies to the child process and ends with it.
    const rlimit limit{100'000, 100'000};
    setrlimit(RLIMIT_FSIZE, &limit);
    startManager();
    // Each return value marks another broken expectation, so the parent's message tells which one:
    // 1 for the outcome, 2 for a partial file left behind, 3 for the state or an installed file.
    if (downloadAndWait("hefeishi") || !delegate->failed) return 1;
    if (fs::exists(folders.download() / "hefeishi.part")) return 2;
    if (city("hefeishi")->curState() != OfflineCityStatePaused || fs::exists(folders.mapData() / "hefeishi.dat")) return 3;
    return 0;
  });
  EXPECT_EQ(result, 0);
}

// Draws the tile in the middle of the first city at three levels from both map folders and
// compares the pixels. The result is false if either map cannot be opened or a tile cannot be
// drawn.
bool sameTiles(const std::string& originalRoot, const std::string& installedRoot) {
  MapRenderer* original = nullptr;
  MapRenderer* installed = nullptr;
  const bool created = MapRenderCreate(originalRoot.c_str(), 256, 256, &original, 1, 1.0f, 1, nullptr, nullptr) == 0 &&
                       MapRenderCreate(installedRoot.c_str(), 256, 256, &installed, 1, 1.0f, 1, nullptr, nullptr) == 0;
  bool same = created;
  for (const int level : {10, 13, 16}) {
    if (!same) break;
    const MapRect r = MapRenderMapConfig(original)->cities.at(0).rect;
    int column = 0, row = 0;
    // The tile is chosen once, from the original map, and drawn from both, so a difference can
    // come only from the map data.
    tileAt(original, (r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2, level, column, row);
    const auto a = renderTile(original, column, row, level);
    const auto b = renderTile(installed, column, row, level);
    same = a && b && a->bitmap().height == b->bitmap().height &&
           std::equal(a->bitmap().pixels, a->bitmap().pixels + a->bitmap().height * a->bitmap().width * 2,
                      b->bitmap().pixels);
  }
  MapRenderDestroy(original);
  MapRenderDestroy(installed);
  return same;
}

TEST_F(OfflineDownloadTest, KilledAtRandomPointsItResumesAndInstallsWhatTheOriginalDraws) {
  RunningService service;
  service.pointSettingsHere();
  fs::copy_file(offline_test::offlineMapConfig(), folders.mapData() / "mapconfig.dat");
  const std::vector<uint8_t> previous = {'Z', 'G', 'V', 'P', 2, 0, 0, 0, 9, 9};
  offline_test::writeBytes(folders.mapData() / "hefeishi.dat", previous);
  const int64_t size = hefeiPackageSize();
  // Installed at version 2 until the update information announces version 3.
  startManager();
  ASSERT_EQ(city("hefeishi")->curState(), OfflineCityStateInstalled);
  // ID 5 is hefeishi. A higher version than the installed one turns the city back to not
  // downloaded, while its old file stays in use.
  manager->updateCityData(R"({"updateData":[{"id":5,"ver":3,"size":)" + std::to_string(size) + "}]}");
  ASSERT_EQ(city("hefeishi")->curState(), OfflineCityStateNotDownloaded);
  // The children start from the archive, so the announced version is saved, and the parent's
  // manager is dropped before they begin writing to the same folders.
  manager->saveToArchive();
  manager.reset();
  // A fixed seed repeats the same kill points from run to run, so a failure can be reproduced.
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int64_t> somewhere(1, size - 1);
  for (int round = 0; round < 4; ++round) {
    const int64_t killAt = somewhere(random);
    // Rounds 1 and 3 download in cellular parts, rounds 0 and 2 in one answer, so a partial file
    // left by one way is continued by the other.
    const bool cellular = round % 2 == 1;
    const int result = inChild([&] {
      startManager();
      manager->restoreAllTask();
      manager->setIs3GNetwork(cellular);
      manager->setIs3GPermitted(cellular);
      bool paused = false;
      if (round == 0) {
        // Paused on the way, then continued.
        delegate->onData = [&](const std::shared_ptr<CityData>& c, size_t) {
          // The flag is set before the pause so that this happens once; data arriving after the
          // restart would otherwise pause the task again.
          if (!paused && c->downloadedSize() > 0) {
            paused = true;
            manager->pauseTask(c);
            manager->startTask(c);
          }
        };
      }
      // The earlier hook is copied out and captured by value because onData is about to be
      // replaced; a call through the delegate would reach the new hook itself. In rounds 1 to 3
      // there is no earlier hook, hence the check before the call.
      auto previousOnData = delegate->onData;
      delegate->onData = [&, previousOnData](const std::shared_ptr<CityData>& c, size_t n) {
        if (previousOnData) previousOnData(c, n);
        // Data comes in blocks, so the exact point is rarely hit and the test is for at least that
        // many bytes. If an earlier round has already got further than killAt, the kill comes with
        // the first data. SIGKILL cannot be caught, so nothing is saved or tidied up on the way
        // out.
        if (c->downloadedSize() >= killAt) raise(SIGKILL);
      };
      downloadAndWait("hefeishi");
      // Reached only if the kill never came; 10 then fails the assertion on the child's result.
      return 10;
    });
    ASSERT_EQ(result, 128 + SIGKILL) << "round " << round << " kill at " << killAt;
    const auto partial = folders.download() / "hefeishi.part";
    ASSERT_TRUE(fs::exists(partial)) << round;
    // The bytes must be in the file before they are reported, so at least killAt of them survive
    // the kill.
    EXPECT_GE(static_cast<int64_t>(fs::file_size(partial)), std::min(killAt, size)) << round;
    EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.dat"), previous) << round;
  }
  // Killed while unpacking, before the new file is in place: the old city file stays.
  EXPECT_EQ(inChild([&] {
              // This step comes when the new content is on disk under its temporary name but has
              // not replaced the old file. Returning true lets the other steps go on. The hook is
              // set in the child and dies with it.
              platform::setAtomicWriteHookForTesting([](platform::AtomicWriteStep step, const fs::path&) {
                if (step == platform::AtomicWriteStep::TemporarySynced) raise(SIGKILL);
                return true;
              });
              startManager();
              manager->restoreAllTask();
              downloadAndWait("hefeishi");
              return 10;
            }),
            128 + SIGKILL);
  EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.dat"), previous);
  // The last run goes to the end.
  EXPECT_EQ(inChild([&] {
              startManager();
              manager->restoreAllTask();
              // This child is not killed, so it has to continue from the partial file of the
              // earlier rounds and install it.
              return downloadAndWait("hefeishi") ? 0 : 1;
            }),
            0);
  startManager();
  EXPECT_EQ(city("hefeishi")->curState(), OfflineCityStateInstalled);
  EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.dat"), hefeiData());
  EXPECT_FALSE(fs::exists(folders.download() / "hefeishi.part"));
  EXPECT_FALSE(fs::exists(folders.download() / ".installing"));
  EXPECT_TRUE(sameTiles(std::string(VURN_SOURCE_DIR) + "/resources/map/", folders.root().string() + "/"));
}

// A package of two files, and a kill after one or both of them were moved into place: the next
// start finishes the install (never a mix of the two versions taken as installed) and leaves
// neither the package nor the staging folder behind.
TEST_F(OfflineDownloadTest, AKillAmongTheInstallMovesIsFinishedAtTheNextStart) {
  const std::vector<uint8_t> oldData = {'Z', 'G', 'V', 'P', 2, 0, 0, 0, 9, 9};
  const std::vector<uint8_t> oldIndex = {'o', 'l', 'd'};
  // Long enough runs that zip deflates them (the installer takes deflated entries only).
  std::vector<uint8_t> newData = {'Z', 'G', 'V', 'P', 3, 0, 0, 0};
  // resize keeps the 8 bytes already there and fills up to 4000 with the value 7.
  newData.resize(4000, 7);
  const std::vector<uint8_t> newIndex(4000, 'n');
  testsupport::TemporaryFolder served;
  fs::copy(offline_test::packagesRoot(), served.path(), fs::copy_options::recursive);
  {
    testsupport::TemporaryFolder contents;
    offline_test::writeBytes(contents.path() / "hefeishi.dat", newData);
    offline_test::writeBytes(contents.path() / "hefeishi.idx", newIndex);
    // zip adds to an archive that already exists, so the copied package is removed first;
    // otherwise its old entries could remain.
    fs::remove(served.path() / "hefeishi3.zip");
    const std::string command = "cd '" + contents.path().string() + "' && zip -qX '" +
                                (served.path() / "hefeishi3.zip").string() + "' hefeishi.idx hefeishi.dat";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  RunningService service({"--packages", served.path().string()});
  service.pointSettingsHere();
  // A kill after the first move leaves one new file beside one old one. After the second move both
  // are new, but the install has not been closed off yet.
  for (const int movesBeforeKill : {1, 2}) {
    SCOPED_TRACE(movesBeforeKill);
    // Emptying the download folder also removes the archive and anything left by the round before,
    // so both rounds start alike.
    fs::remove_all(folders.download());
    fs::create_directories(folders.download());
    offline_test::writeBytes(folders.mapData() / "hefeishi.dat", oldData);
    offline_test::writeBytes(folders.mapData() / "hefeishi.idx", oldIndex);
    startManager();
    // There is no archive at this point, so the installed state has to come from the city file
    // found in the map folder.
    ASSERT_EQ(city("hefeishi")->curState(), OfflineCityStateInstalled);
    city("hefeishi")->setVersion(3);
    city("hefeishi")->setCurState(OfflineCityStateNotDownloaded);
    city("hefeishi")->setDisplaySize(0);
    // The child reads its records from the archive, so the pending update has to be saved before
    // the fork.
    manager->saveToArchive();
    manager.reset();
    const int result = inChild([&] {
      startManager();
      int moves = 0;
      manager->setInstallMoveHookForTesting([&](const std::string&) {
        // The hook runs after a file has been moved, so the count equals the number of new files
        // in place when the process dies.
        if (++moves == movesBeforeKill) raise(SIGKILL);
      });
      downloadAndWait("hefeishi");
      return 10;
    });
    ASSERT_EQ(result, 128 + SIGKILL);
    // Creating the manager is enough: no download is started here, so the files checked below were
    // put in place while it started up.
    startManager();
    EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.dat"), newData);
    EXPECT_EQ(offline_test::readBytes(folders.mapData() / "hefeishi.idx"), newIndex);
    EXPECT_EQ(city("hefeishi")->curState(), OfflineCityStateInstalled);
    EXPECT_FALSE(fs::exists(folders.download() / "hefeishi.part"));
    EXPECT_FALSE(fs::exists(folders.download() / ".installing"));
    EXPECT_FALSE(fs::exists(folders.download() / ".installing.ready"));
    // The manager is dropped before the next round empties the folder it works in.
    manager.reset();
  }
}

}  // namespace
