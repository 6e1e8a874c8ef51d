/*
 * Downloads images on a background queue, stores each as a file named after its URL's last path
 * component, and finds it again by that name. Lookups try the namespace folder first and the
 * application bundle second. A download goes to disk only; the memory cache is filled when
 * imageCachedFor first decodes the file. An image pulled with a prefix is stored under prefix and
 * name together, so a lookup has to use that joined name.
 */
#include "core/gv_image_manager.hpp"

#include <algorithm>
#include <cstdint>

#include "core/answer_limits.hpp"
#include "core/data_traffic_meter.hpp"
#include "core/gv_file_manager.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/net/url_connection.hpp"

namespace {

// Accepts only names that denote a direct child of a folder. A NUL is refused because system calls
// taking C strings would end the path there.
bool isSafeFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The application's own picture of a stored image's name, found as the image library finds one:
// a name without its type is a PNG, and either scale of the picture will do. Downloaded names (a
// deal's id before its file name, a spot's photo) are seldom among the resources, so the library
// is asked only for a name the bundle has.
bool isResourceImage(const std::string& name) {
  const std::filesystem::path resource(name);
  std::string base = resource.stem().string();
  if (base.ends_with("@2x")) base.resize(base.size() - 3);
  const std::string type = resource.has_extension() ? resource.extension().string().substr(1) : "png";
  const platform::Bundle& bundle = platform::Bundle::main();
  return bundle.pathForResource(base, type).has_value() || bundle.pathForResource(base + "@2x", type).has_value();
}

// A resource of exactly that name and extension.
bool hasResourceFile(const std::string& name) {
  // Stricter than isResourceImage: no PNG is assumed for a bare name, and the other scale is not
  // tried.
  const std::filesystem::path resource(name);
  const std::string type = resource.has_extension() ? resource.extension().string().substr(1) : std::string();
  return platform::Bundle::main().pathForResource(resource.stem().string(), type).has_value();
}

}  // namespace

std::shared_ptr<GVImageManager> GVImageManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<GVImageManager>> instance(initWithNamespace("svconfig"));
  return *instance;
}

std::shared_ptr<GVImageManager> GVImageManager::initWithNamespace(std::string name) {
  return std::make_shared<GVImageManager>(std::move(name), GVFileManager::defaultManager()->downloadDirectory());
}

GVImageManager::GVImageManager(std::string name, std::filesystem::path downloadRoot)
    : namespaceString_(std::move(name)), downloadRoot_(std::move(downloadRoot)) {}

std::filesystem::path GVImageManager::downloadDirectory() const {
  const auto folder = downloadRoot_ / namespaceString_;
  (void)platform::createDirectory(folder);
  return folder;
}

std::optional<std::string> GVImageManager::fileNameForURL(std::string_view pathOrURL) {
  std::string_view path = pathOrURL;
  if (const size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    const size_t slash = path.find('/');
    // A URL with a host but no path yields nothing, so the host is not mistaken for a file name.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
    // The query goes before the search for the last slash, because it may hold slashes itself:
    // "/a/b.png?next=/c" must give "b.png", not "c". In a plain path, "?" and "#" stay part of the
    // name.
    path = path.substr(0, path.find_first_of("?#"));
  }
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!isSafeFileName(name)) return std::nullopt;
  return std::string(name);
}

std::shared_ptr<const platform::Image> GVImageManager::imageCachedFor(std::string_view pathOrURL) {
  const auto name = fileNameForURL(pathOrURL);
  if (!name) return nullptr;
  const auto file = downloadDirectory() / *name;
  // Asking the disk before the memory cache keeps a deleted file's picture from being served from
  // memory.
  if (!platform::fileExists(file)) return isResourceImage(*name) ? platform::imageNamedIfPresent(*name) : nullptr;
  if (auto cached = localPicCache_.objectForKey(*name)) return cached;
  auto image = platform::Image::fromFile(file);
  // A file that does not decode gives nothing and is not cached, so the next call tries it again.
  if (!image) return nullptr;
  const auto size = image->size();
  // The cost counts four bytes per pixel: an image of 100 by 50 weighs 20,000 against the limit of
  // 4,194,304.
  localPicCache_.setObject(*name, image, static_cast<size_t>(size.width * size.height * 4));
  return image;
}

bool GVImageManager::isPicAvailable(std::string_view pathOrURL) const {
  const auto name = fileNameForURL(pathOrURL);
  if (!name) return false;
  return platform::fileExists(downloadDirectory() / *name) || hasResourceFile(*name);
}

void GVImageManager::clearAllFiles() {
  (void)platform::removeItem(downloadRoot_ / namespaceString_);
  (void)downloadDirectory();
}

void GVImageManager::pullImage(std::string url, std::function<void()> success, std::function<void()> failure) {
  pullImage(std::move(url), std::string(), std::move(success), std::move(failure));
}

void GVImageManager::pullImage(std::string url, std::string prefix, std::function<void()> success,
                               std::function<void()> failure) {
  // A plain integer, raised here and lowered in the main-queue block, so this method belongs on
  // the main thread.
  ++numberOfPullingWorkers_;
  const auto name = fileNameForURL(url);
  std::optional<std::filesystem::path> file;
  // The joined name is tested again, since the prefix may bring in a separator of its own.
  if (name && isSafeFileName(prefix + *name)) file = downloadDirectory() / (prefix + *name);
  // Keeps the manager alive until the completion has run. It requires a manager owned by a
  // shared_ptr; otherwise shared_from_this throws.
  auto self = shared_from_this();
  platform::globalQueue(platform::QueuePriority::Background)
      .async([self, url = std::move(url), file, success = std::move(success), failure = std::move(failure)] {
        size_t received = 0;
        bool stored = false;
        // Without a usable name no request is sent, but the failure still arrives later through
        // the main queue, not inside this call.
        if (file) {
          auto answer = platform::URLConnection::sendSynchronousRequest(platform::URLRequest(url), {},
                                                                       kGVMaximumImageBytes);
          if (answer.ok()) {
            const int status = answer->response.statusCode();
            const auto& body = answer->data;
            received = body.size();
            // The status test keeps the body of an error page, such as a 404 answer, from being
            // stored as a picture.
            if (status >= 200 && status < 300 && !body.empty()) {
              stored = platform::writeFileAtomically(*file, body).ok();
            }
          }
        }
        platform::MainQueue::async([self, received, stored, success, failure] {
          // Lowered before the completion function runs, so isPulling() no longer counts this
          // download when called from there.
          --self->numberOfPullingWorkers_;
          if (stored) {
            // Only stored downloads are booked, with the size capped to fit the 32-bit argument.
            bookUsedDataTraffic(static_cast<int32_t>(std::min<size_t>(received, INT32_MAX)));
            if (success) success();
          } else if (failure) {
            failure();
          }
        });
      });
}
