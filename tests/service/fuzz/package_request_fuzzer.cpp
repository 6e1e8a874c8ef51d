// Feeds arbitrary request heads to the package host's parsing and answering over the build's
// packages: every answer stays inside the package it names, whatever the path and the Range say.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "service/offline_package_handler.hpp"
#include "service/package_http_server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<OfflinePackageStore> store = [] {
    std::string error;
    return OfflinePackageStore::load(VURN_OFFLINE_PACKAGES, error);
  }();
  if (!store) return 0;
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
    if (answer.body.data() < whole.data() || answer.body.data() + answer.body.size() > whole.data() + whole.size()) {
      std::abort();
    }
  }
  return 0;
}
