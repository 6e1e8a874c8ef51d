#pragma once
// The offline city packages the service serves: the catalogue ("catalogue.json": the update
// information's version, the package directory and one entry per package with the city's id,
// spelling and version) and every package zip, mapped into memory when the service starts.
//
// A package is found by the path the app asks for: "vurn_map/<dir>/<spelling><ver>.zip" on the
// primary host, "<dir>/<spelling><ver>.zip" on the second host; the version text may be left
// out ("<spelling>.zip" is the current package).
//
// Read-only after load: any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/mapped_file.hpp"

class OfflinePackageStore {
 public:
  struct Package {
    int64_t id = 0;
    std::string spelling;
    int64_t version = 0;
    std::unique_ptr<platform::MappedFile> file;
    std::span<const uint8_t> bytes() const { return file->bytes(); }
  };

  // Reads root + "catalogue.json" and maps every package it lists; nothing, with the reason,
  // when the catalogue cannot be read or a package is missing.
  static std::unique_ptr<OfflinePackageStore> load(const std::string& packagesRoot, std::string& error);

  int64_t version() const { return version_; }
  const std::string& directory() const { return directory_; }
  const std::vector<Package>& packages() const { return packages_; }

  // The package a request path names, or null.
  const Package* find(std::string_view path) const;

 private:
  int64_t version_ = 0;
  std::string directory_;
  std::vector<Package> packages_;
};
