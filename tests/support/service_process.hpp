#pragma once
// The real vurnmap-service over the sample city, started for a test on free ports of 127.0.0.1
// and stopped with the object. After the first line each request is logged as one line, which
// tests read through process().
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

namespace testsupport {

class ServiceProcess {
 public:
  // `extra` options follow the port options (e.g. {"--stats-log", path}).
  explicit ServiceProcess(const std::vector<std::string>& extra = {}) : process_(arguments(extra)) {
    const std::string first = process_.readNextLine();
    EXPECT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    port_ = portAtEnd(first);
  }

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/", the form the server settings take.
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  ChildProcess& process() { return process_; }

 private:
  static std::vector<std::string> arguments(const std::vector<std::string>& extra) {
    std::vector<std::string> all{VURN_SERVICE_PROGRAM, "--port",     "0", "--speech-port", "0", "--login-port",
                                 "0",                  "--package-port", "0", "--data",
                                 std::string(VURN_SOURCE_DIR) + "/resources/map/"};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }

  ChildProcess process_;
  int port_ = 0;
};

}  // namespace testsupport
