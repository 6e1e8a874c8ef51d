/*
 * Maps the picture addresses of a junction to PNG files on disk, and saves or loads the pictures
 * there. Every lookup, save and load builds its path through cachePath, which takes the file name
 * from cacheFileName; an unusable address gives an empty path, and that ends as false or null.
 */
#include "route/navigation/traffic_image_info.hpp"

#include "core/gv_file_manager.hpp"
#include "platform/foundation/file_io.hpp"

namespace {

// Makes the folder even when the caller only asks whether a file exists. ".png" is added to
// whatever the address ends in, so "pics/12.png" is cached as "12.png.png".
std::string cachePath(const char* kind, const std::string& url) {
  const std::string name = TrafficImageInfo::cacheFileName(url);
  if (name.empty()) return {};
  const std::string folder = GVFileManager::defaultManager()->routeGuidanceDirectory() + kind + "/";
  GVFileManager::makeDirectoryExist(folder);
  return folder + name + ".png";
}

bool save(const std::string& path, const platform::Image& image) {
  if (path.empty()) return false;
  if (platform::fileExists(path)) return true;
  const std::optional<platform::Data> png = image.pngData();
  return png && platform::writeFileAtomically(path, *png).ok();
}

std::shared_ptr<const platform::Image> load(const std::string& path) {
  if (path.empty() || !platform::fileExists(path)) return nullptr;
  return platform::Image::fromFile(path);
}

}  // namespace

// An address ending in "/" leaves an empty name and is refused.
std::string TrafficImageInfo::cacheFileName(const std::string& url) {
  const size_t slash = url.rfind('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  // Unsigned, since a signed char would make UTF-8 bytes negative and the control character test
  // would refuse them.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '\\') return {};
  }
  return name;
}

std::string TrafficImageInfo::patternImageUrl() const { return cachePath("pattern", patternUrl()); }
std::string TrafficImageInfo::arrowImageUrl() const { return cachePath("arrow", arrowUrl()); }

bool TrafficImageInfo::isPatternImageExist() const {
  const std::string file = patternImageUrl();
  return !file.empty() && platform::fileExists(file);
}

bool TrafficImageInfo::isArrowImageExist() const {
  const std::string file = arrowImageUrl();
  return !file.empty() && platform::fileExists(file);
}

bool TrafficImageInfo::savePatternImage(const platform::Image& image) const { return save(patternImageUrl(), image); }
bool TrafficImageInfo::saveArrowImage(const platform::Image& image) const { return save(arrowImageUrl(), image); }
std::shared_ptr<const platform::Image> TrafficImageInfo::loadPatternImage() const { return load(patternImageUrl()); }
std::shared_ptr<const platform::Image> TrafficImageInfo::loadArrowImage() const { return load(arrowImageUrl()); }

std::string TrafficImageInfo::path() const { return GVFileManager::defaultManager()->routeGuidanceDirectory() + "/RouteGuidance/"; }
