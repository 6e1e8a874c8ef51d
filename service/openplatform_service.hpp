#pragma once
// The open platform's servers, as far as the SDK's script package and light analytics need them:
//   "pub/check_bizup?…&hver=V&biz=107"  the update check: the newest package offered when it is
//                                        newer than V ({"type":1,"url":…,"version":N}), else {"type":0}
//   "openplatform/packages/<name>.zip"  the packages offered (the build's, signed by the build's key)
//   POST "kxconnectutil/sdk"            light analytics uploads: RC4-enciphered JSON arrays of events,
//                                        gzip with a length prefix when large; the answer (enciphered)
//                                        counts the events and carries the SDK configuration to a
//                                        client whose session reports an older one
// Packages are read from their folder at each check, so a package added while the service runs
// is offered. Any thread (the reports under a mutex).
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class OpenPlatformService {
 public:
  static constexpr std::string_view kCheckPath = "pub/check_bizup";
  static constexpr std::string_view kPackagePrefix = "openplatform/packages/";
  static constexpr std::string_view kReportPath = "kxconnectutil/sdk";
  static constexpr std::string_view kBusinessCode = "107";
  // The SDK configuration the report service hands out: report strategy 5, version 1.
  static constexpr int kSdkConfigVersion = 1;

  OpenPlatformService(std::filesystem::path packagesFolder, std::string baseAddress);

  static bool handlesPath(const std::string& path);
  ServiceAnswer answer(const ServiceRequest& request) const;
  ServiceAnswer answerReport(const std::vector<uint8_t>& body);

  // The events received so far, oldest first.
  std::vector<platform::Value> reportedEvents() const;

  // RC4 with the analytics key (the setting "OpenPlatformStatsCipherKey"), in place.
  static void rc4(std::vector<uint8_t>& bytes);

 private:
  ServiceAnswer answerCheck(const ServiceRequest& request) const;
  ServiceAnswer answerPackage(const std::string& path) const;

  std::filesystem::path packagesFolder_;
  std::string baseAddress_;
  mutable std::mutex mutex_;
  std::vector<platform::Value> events_;
};
