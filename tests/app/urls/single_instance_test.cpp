// The single-instance socket between two real processes: the test is the running instance, a
// forked child is the second process that forwards its URL and exits.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/urls/shared_entry_link.hpp"
#include "app/urls/single_instance.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Forks a child that forwards `url` and exits with the ForwardResult as its status.
pid_t forwardFromChild(const std::string& socketPath, const std::string& url) {
  pid_t child = fork();
  if (child == 0) _exit(static_cast<int>(forwardLaunchURL(socketPath, url)));
  return child;
}

ForwardResult waitForChild(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  return static_cast<ForwardResult>(WEXITSTATUS(status));
}

class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    auto path = singleInstanceSocketPath(runtime_.path().c_str());
    ASSERT_TRUE(path.ok()) << path.error().description;
    socketPath_ = *path;
  }

  // Forwards `url` from a child while the loop runs; answers what the child saw.
  ForwardResult forward(LaunchURLListener&, const std::string& url) {
    pid_t child = forwardFromChild(socketPath_, url);
    int status = -1;
    loop_.runUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 10);
    EXPECT_TRUE(WIFEXITED(status));
    return static_cast<ForwardResult>(WEXITSTATUS(status));
  }

  testsupport::TemporaryFolder runtime_;
  std::string socketPath_;
  platform::RunLoop loop_;
};

TEST_F(SingleInstanceTest, ASecondProcessForwardsItsURLToTheFirst) {
  std::vector<std::string> received;
  auto listener = LaunchURLListener::listen(socketPath_, loop_, [&](const std::string& url) {
    received.push_back(url);
    return true;
  });
  ASSERT_TRUE(listener.ok()) << listener.error().description;

  const std::string url = "vurnpoi://coord=116.39,39.9&n=%E5%A4%A9%E5%AE%89%E9%97%A8&a=天安门广场";
  EXPECT_EQ(forward(**listener, url), ForwardResult::Delivered);
  EXPECT_EQ(forward(**listener, "vurnmap://from=A"), ForwardResult::Delivered);
  EXPECT_EQ(received, (std::vector<std::string>{url, "vurnmap://from=A"}));

  // While it listens, nobody else becomes the instance.
  auto second = LaunchURLListener::listen(socketPath_, loop_, [](const std::string&) { return true; });
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code, kSingleInstanceAlreadyRunning);
}

// The sender hears whether the application opened the link, not only that it arrived.
TEST_F(SingleInstanceTest, ALinkTheApplicationRefusesIsRefusedToTheSender) {
  auto listener = LaunchURLListener::listen(socketPath_, loop_, [](const std::string& url) {
    return url.rfind("vurnpoi://coord=1", 0) == 0;
  });
  ASSERT_TRUE(listener.ok());
  testing::internal::CaptureStderr();
  EXPECT_EQ(forward(**listener, "vurnpoi://coord=abc"), ForwardResult::Refused);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("refused the launch URL"), std::string::npos);
  EXPECT_EQ(forward(**listener, "vurnpoi://coord=117.29,31.87"), ForwardResult::Delivered);
}

TEST_F(SingleInstanceTest, RefusesWhatIsNotAReasonableURL) {
  std::vector<std::string> received;
  auto listener = LaunchURLListener::listen(socketPath_, loop_, [&](const std::string& url) {
    received.push_back(url);
    return true;
  });
  ASSERT_TRUE(listener.ok());
  const std::vector<std::string> refused = {
      "vurnpoi://n=\xff\xfe",                                // not UTF-8
      "vurnpoi://n=\xe5\xa4",                                // a cut-off character
      std::string("vurnpoi://a\0b", 13),                     // a NUL
      "",                                                    // nothing
      "vurnpoi://n=" + std::string(kMaxLaunchURLLength, 'x'),  // too long
  };
  for (const auto& url : refused) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(forward(**listener, url), ForwardResult::Refused) << url.size();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refusing"), std::string::npos) << url.size();
  }
  EXPECT_TRUE(received.empty());
  // The instance still takes good URLs afterwards.
  EXPECT_EQ(forward(**listener, "vurnsv://pano=1"), ForwardResult::Delivered);
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(SingleInstanceTest, TheFirstProcessListensWhenNobodyElseDoes) {
  EXPECT_EQ(waitForChild(forwardFromChild(socketPath_, "vurnsv://pano=1")), ForwardResult::NoInstance);

  // A socket left behind by an instance that died is taken over.
  { auto first = LaunchURLListener::listen(socketPath_, loop_, [](const std::string&) { return true; }); }
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{AF_UNIX, {}};
  std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);
  EXPECT_EQ(waitForChild(forwardFromChild(socketPath_, "vurnsv://pano=1")), ForwardResult::NoInstance);
  auto listener = LaunchURLListener::listen(socketPath_, loop_, [](const std::string&) { return true; });
  ASSERT_TRUE(listener.ok()) << listener.error().description;
  listener->reset();
  EXPECT_FALSE(fs::exists(socketPath_));  // a listener that ends removes its socket
}

TEST(SingleInstanceFolder, TheSocketLivesInAFolderOfOursAlone) {
  testsupport::TemporaryFolder runtime;  // made 0700 by mkdtemp, like a real runtime folder
  testsupport::TemporaryFolder temporary;
  const std::string fallback = (temporary / ("vurnmap-" + std::to_string(getuid()))).string();

  auto path = singleInstanceSocketPath(runtime.path().c_str(), temporary.path().string());
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, (runtime / "vurnmap" / "instance.socket").string());
  struct stat info {};
  ASSERT_EQ(stat((runtime / "vurnmap").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // An unset, relative or shared runtime folder falls back to a private folder in the temporary root.
  chmod(runtime.path().c_str(), 0755);
  for (const char* runtimeFolder : {static_cast<const char*>(nullptr), "", "relative/run", runtime.path().c_str()}) {
    testing::internal::CaptureStderr();
    path = singleInstanceSocketPath(runtimeFolder, temporary.path().string());
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(path.ok()) << (runtimeFolder ? runtimeFolder : "unset");
    EXPECT_EQ(*path, fallback + "/instance.socket");
    ASSERT_EQ(stat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }

  // A fallback folder that someone opened up, or a link planted in its place, is refused.
  chmod(fallback.c_str(), 0777);
  path = singleInstanceSocketPath(nullptr, temporary.path().string());
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error().code, kSingleInstanceUnsafeFolder);
  fs::remove(fallback);
  fs::create_directory_symlink(runtime.path(), fallback);
  path = singleInstanceSocketPath(nullptr, temporary.path().string());
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error().code, kSingleInstanceUnsafeFolder);
}

}  // namespace
