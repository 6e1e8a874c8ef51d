#pragma once
// Answers for the offline city packages: the package bytes, whole or one byte range
// ("Range: bytes=FIRST-LAST", "bytes=FIRST-" or "bytes=-SUFFIX"; the app writes a blank after
// "="), and the update information ("city_data_ver?ver=N": the catalogue's version on a line of
// its own, then the zlib-deflated JSON {"updateData": [{"id", "ver", "size"}, ...]}).
//
// For tests the package answers can misbehave on purpose (PackageFaults): drop the connection
// after some bytes of a body, answer a range with the whole package (200), or name a range in
// Content-Range that is not the one sent.
//
// Plain functions; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/offline_package_store.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

struct PackageFaults {
  int64_t dropAfterBytes = -1;     // end the connection after this many body bytes; -1 never
  bool ignoreRange = false;        // answer every range with the whole package, status 200
  bool wrongContentRange = false;  // name a range one byte later than the one sent
  int64_t bytesPerSecond = -1;     // send bodies at this pace; -1 at once
};

struct PackageAnswer {
  int status = 200;
  std::string contentRange;        // empty when none
  std::span<const uint8_t> body;   // a view of the mapped package
  std::string error;
};

// The package a path names, whole or the range the Range header asks for.
PackageAnswer answerPackage(const OfflinePackageStore& store, std::string_view path,
                            std::optional<std::string_view> range, const PackageFaults& faults);

ServiceAnswer answerCityDataVersion(const OfflinePackageStore& store, const ServiceRequest& request);
