#pragma once
// Server images of one feature: downloaded into a folder of their own (the namespace) under the
// download directory, served from disk through a memory cache limited to 4 MiB of decoded
// pixels, with the application's own image resources as the fallback.
//
// The worker count and both completion functions live on the main thread; downloads and file
// writes run on the background queue; the memory cache may be used from any thread.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/image_memory_cache.hpp"
#include "platform/graphics/image.hpp"

class GVImageManager : public std::enable_shared_from_this<GVImageManager> {
 public:
  static constexpr size_t kMemoryCacheCostLimit = 4'194'304;

  // The manager of the street-view recommendations, namespace "svconfig".
  static std::shared_ptr<GVImageManager> defaultManager();

  // A manager whose folder is <GVFileManager download directory>/<name>.
  static std::shared_ptr<GVImageManager> initWithNamespace(std::string name);
  // The same under another download directory.
  GVImageManager(std::string name, std::filesystem::path downloadRoot);

  // The namespace folder, created with its parents when missing.
  std::filesystem::path downloadDirectory() const;

  // The image for the last path component of a path or URL: the downloaded file (through the
  // memory cache) when there is one, else the bundle image of that name, else nothing.
  std::shared_ptr<const platform::Image> imageCachedFor(std::string_view pathOrURL);
  // Whether the folder holds the file, or the bundle has a resource of that name.
  bool isPicAvailable(std::string_view pathOrURL) const;
  void clearPicCache() { localPicCache_.removeAllObjects(); }
  // Deletes the folder and creates it again.
  void clearAllFiles();

  bool isPulling() const { return numberOfPullingWorkers_ > 0; }
  int32_t numberOfPullingWorkers() const { return numberOfPullingWorkers_; }
  void setNumberOfPullingWorkers(int32_t count) { numberOfPullingWorkers_ = count; }

  // Downloads the image in the background and stores it under the URL's last path component
  // (after `prefix`, when given). Exactly one of the functions runs, on the main thread: success
  // when a non-empty answer of a 2xx status was written; failure otherwise (nothing is left on
  // disk then).
  void pullImage(std::string url, std::function<void()> success, std::function<void()> failure);
  void pullImage(std::string url, std::string prefix, std::function<void()> success,
                 std::function<void()> failure);

  ImageMemoryCache& localPicCache() { return localPicCache_; }
  const std::string& namespaceString() const { return namespaceString_; }

  // The safe file name for a path or URL: its last path component without query or fragment;
  // nothing when that is empty, "." or "..", or holds a NUL or a backslash.
  static std::optional<std::string> fileNameForURL(std::string_view pathOrURL);

 private:
  int32_t numberOfPullingWorkers_ = 0;
  ImageMemoryCache localPicCache_{kMemoryCacheCostLimit};
  std::string namespaceString_;
  std::filesystem::path downloadRoot_;
};
