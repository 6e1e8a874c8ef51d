#pragma once
// Shared pieces of the crash tests: a sandbox whose record store lives in a temporary folder,
// and a child process that installs crash capture (over a previous handler of its own that
// writes the signal's number to a pipe and then dies by it) and crashes as told; readers of the
// frame lines of a crash stack.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analytics/ana_record_cipher.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/crash/crash_handler.hpp"
#include "analytics/crash/crash_reporter.hpp"
#include "analytics/crash/ns_exp_upload.hpp"
#include "tests/analytics/analytics_test_support.hpp"

namespace crashtest {

inline int gMarkerFd = -1;

// The previous handler the child had before capture was installed.
inline void previousHandler(int signalNumber) {
  const char marker = static_cast<char>(signalNumber);
  (void)!write(gMarkerFd, &marker, 1);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

struct ChildEnd {
  bool exited = false;      // ended in time
  int status = 0;           // waitpid's status
  int chainedSignal = 0;    // what the previous handler saw (0: nothing)
};

class CrashTest : public anatest::SandboxTest {
 protected:
  void SetUp() override {
    anatest::SandboxTest::SetUp();
    AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB()->setDBPathStr(folder_.path().string());
    // The record key is made here, so that children and later runs find the same one.
    ASSERT_TRUE(AnaRecordCipher::forDirectory(folder_.path()));
    CrashReporter::resetForTesting();
    CrashHandler::resetForTesting();
  }

  // Runs `crash` in a forked child after installing capture; waits at most 30 s.
  ChildEnd runCrashingChild(const std::function<void()>& crash) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      gMarkerFd = fds[1];
      for (int signalNumber : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP}) signal(signalNumber, previousHandler);
      CrashReporter::sharedInstance().install(std::string("tester"));
      if (!CrashReporter::sharedInstance().isInstalled()) _exit(2);
      // An exception must not reach the test body's catch in the child: it is uncaught here.
      [&]() noexcept { crash(); }();
      _exit(3);
    }
    close(fds[1]);
    ChildEnd end;
    for (int waited = 0; waited < 3000; ++waited) {
      if (waitpid(child, &end.status, WNOHANG) == child) {
        end.exited = true;
        break;
      }
      usleep(10000);
    }
    if (!end.exited) {
      kill(child, SIGKILL);
      waitpid(child, &end.status, 0);
    }
    char marker = 0;
    pollfd ready{fds[0], POLLIN, 0};
    if (poll(&ready, 1, 0) == 1 && read(fds[0], &marker, 1) == 1) end.chainedSignal = marker;
    close(fds[0]);
    return end;
  }

  // As after a run of this version: the next model finds the version unchanged.
  static void rememberThisVersion() {
    const auto model = AnaModel::getDefualtAnaModel();
    model->saveVersionHash(model->snapshot().versionuuid);
    platform::UserDefaults::standard().synchronize();
    AnaModel::resetForTesting();
  }

  static NSExpUploads storedReports() {
    platform::Error error;
    NSExpUploads reports;
    const auto objects = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(AnaPersistTypeExpUpload,
                                                                                                100, &error);
    if (!objects) return reports;
    for (const auto& object : *objects) {
      if (auto report = std::dynamic_pointer_cast<NSExpUpload>(object)) reports.push_back(report);
    }
    return reports;
  }

  static std::string attachmentText(NSExpUpload& report, const std::string& name) {
    const auto* attachment = report.attachmentNamed(name);
    return attachment && attachment->data ? std::string(attachment->data->begin(), attachment->data->end())
                                          : std::string();
  }

  testsupport::TemporaryFolder folder_;
};

// The frame lines of a stack text that name an image.
inline std::vector<std::string> framesOf(const std::string& stack, const std::string& image) {
  std::vector<std::string> lines;
  std::istringstream in(stack);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string index;
    std::string name;
    if (fields >> index >> name && name == image) lines.push_back(line);
  }
  return lines;
}

// The offset of a frame line in the base-and-offset form ("... 0xBASE + OFFSET"), or nothing.
inline std::optional<uint64_t> offsetOf(const std::string& line) {
  const size_t plus = line.rfind(" + ");
  if (plus == std::string::npos) return std::nullopt;
  const std::string digits = line.substr(plus + 3);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoull(digits);
}

// Whether one of the executable's frames lies in the function (its first bytes: a return address
// after a call that does not return may sit at its very end).
inline bool namesFunctionByOffset(const std::string& stack, void (*function)()) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(function), &info) == 0) return false;
  const uint64_t start = reinterpret_cast<uintptr_t>(function) - reinterpret_cast<uintptr_t>(info.dli_fbase);
  for (const auto& line : framesOf(stack, "analytics_crash_tests")) {
    if (const auto offset = offsetOf(line); offset && *offset >= start && *offset <= start + 512) return true;
  }
  return false;
}

}  // namespace crashtest
