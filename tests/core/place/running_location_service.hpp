#pragma once
// Test helper: the real vurnmap-service on a free port of 127.0.0.1 over the sample city, with
// the location service setting pointed at it while the object lives.
#include <filesystem>
#include <string>

#include "core/server_addresses.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

namespace placetest {

class RunningLocationService {
 public:
  RunningLocationService()
      : service_({"--stats-log", (log_.path() / "statistics.log").string()}) {
    platform::Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, platform::Value(address()));
  }
  ~RunningLocationService() {
    platform::Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, platform::Value());
    // A kept-alive connection would hold the service's stop until its idle time-out.
    platform::RunLoop::main().runUntil([] { return platform::URLConnection::closeIdleConnections(); }, 5);
  }
  std::string address() const { return service_.address(); }

 private:
  testsupport::TemporaryFolder log_;
  testsupport::ServiceProcess service_;
};

}  // namespace placetest
