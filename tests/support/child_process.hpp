#pragma once
// Test helper: a program started with its standard output (and, when asked, its errors) on a pipe,
// read a line at a time, and stopped with SIGTERM (then waited for) when the object goes. Tests use
// it to run the real service and read the line where it says it listens, and to run the program.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

struct ChildOptions {
  // "NAME=value" entries added to the test's own environment, replacing a variable of that name.
  std::vector<std::string> environment;
  // Standard error on the same pipe as the output.
  bool errorsToo = false;
};

class ChildProcess {
 public:
  // arguments[0] is the program's path.
  explicit ChildProcess(std::vector<std::string> arguments, const ChildOptions& options = {}) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (options.errorsToo) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (const auto& given : options.environment) replaced = replaced || given.rfind(name, 0) == 0;
      if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0) << arguments[0];
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = out[0];
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) stop();
    close(output_);
  }

  bool alive() const { return pid_ > 0 && kill(pid_, 0) == 0; }
  pid_t pid() const { return pid_; }
  // The exit status once the program ended within `seconds`; nothing when it still runs (or died
  // of a signal).
  std::optional<int> waitForExit(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return std::nullopt;
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  // Reads lines until one holds `needle`, `seconds` pass or the program closes its output; every
  // line read is kept in `lines`.
  bool waitForLine(const std::string& needle, double seconds, std::string* lines = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      const std::string line = readLine(static_cast<int>(std::max<int64_t>(left.count(), 1)));
      // Past the end of the output every read is an empty line at once: nothing more can come.
      if (line.empty() && outputClosed_) return false;
      if (lines) *lines += line + "\n";
      if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  // The same without a bound of its own, for a program that ends by itself (a scripted run, whose
  // waits each have a limit): true once a line has `needle`, false once the output closed first.
  // Each line also goes to the test's output as it comes, so a run cut by the test's time-out
  // still shows how far it got.
  bool waitForLine(const std::string& needle, std::string* lines = nullptr) {
    while (true) {
      const std::string line = readNextLine();
      if (line.empty() && outputClosed_) return false;
      std::printf("  | %s\n", line.c_str());
      std::fflush(stdout);
      if (lines) *lines += line + "\n";
      if (line.find(needle) != std::string::npos) return true;
    }
  }
  // SIGTERM (or the signal given), then the wait status; -1 when the program was already reaped.
  int stop(int signal = SIGTERM) {
    // Once reaped there is nothing to stop (and kill(-1, …) would signal every process we may).
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // The next whole line, however long the program takes to write it: a start line, which a loaded
  // machine can delay far beyond any fixed bound. Empty once the program has closed its output (it
  // ended). A program that hangs before writing it runs into the test's own time-out.
  std::string readNextLine() { return readLine(-1); }
  // The next line of the program's output without its newline; empty when nothing comes in time.
  std::string readLine(int timeoutMilliseconds) {
    std::string line;
    char c;
    pollfd p{output_, POLLIN, 0};
    while (poll(&p, 1, timeoutMilliseconds) > 0) {
      const ssize_t got = read(output_, &c, 1);
      if (got == 0) outputClosed_ = true;
      if (got != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  bool outputClosed_ = false;  // the program closed its output (it ended)
};

// The port that ends a line such as "listening on 127.0.0.1:8080"; 0 when there is none.
inline int portAtEnd(const std::string& line) {
  const size_t colon = line.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

}  // namespace testsupport
