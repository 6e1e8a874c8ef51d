// Feeds arbitrary request heads to the package host's parsing and answering over the build's
// packages: every answer stays inside the package it names, whatever the path and the Range say.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "service/offline_package_handler.hpp"
#include "service/package_http_server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without the packages there is nothing to fuzz: stop loudly rather than run empty.
  static std::unique_ptr<OfflinePackageStore> store = [] {
    std::string error;
    auto loaded = OfflinePackageStore::load(VURN_OFFLINE_PACKAGES, error);
    if (!loaded) {
      std::fprintf(stderr, "package_request_fuzzer: no packages at %s: %s\n", VURN_OFFLINE_PACKAGES, error.c_str());
      std::abort();
    }
    return loaded;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const PackageHttpServer::RequestHead head = PackageHttpServer::parseRequestHead(text);
  for (const bool wrong : {false, true}) {
    PackageFaults faults;
    faults.wrongContentRange = wrong;
    const PackageAnswer answer = answerPackage(*store, head.path, head.range, faults);
    if (answer.status == 404) continue;
    const OfflinePackageStore::Package* package = store->find(head.path);
    if (!package) std::abort();
    const auto whole = package->bytes();
    // An empty body (a 416 answer) points nowhere and is inside any package.
    if (answer.body.empty()) continue;
    if (answer.body.data() < whole.data() || answer.body.data() + answer.body.size() > whole.data() + whole.size()) {
      std::abort();
    }
  }
  return 0;
}
