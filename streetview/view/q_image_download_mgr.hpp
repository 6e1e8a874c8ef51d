#pragma once
// Small images by identifier and URL (the scene bar's thumbnails, identified by panorama id):
// the 65 most recent in memory, each downloaded image also as a file
// "<caches>/streetview_cache/<download path>/<identifier>.png" holding the bytes as they came,
// and arrivals reported to the delegate on the main thread. Up to three downloads at once on a
// queue of its own.
//
// An identifier is a file name: one that could leave the folder ("/", "\", a leading ".") is
// kept in memory only, never read from or written to disk.
//
// Main thread only; downloads run on the queue's threads and report through the main run loop,
// so nothing reaches a manager or delegate that has gone, and nothing after clear().
#include <any>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/operation_queue.hpp"
#include "platform/graphics/image.hpp"

struct QImageDownloadTask {
  std::string url;
  std::string identifier;
  std::any context;
  std::shared_ptr<const platform::Image> image;
};

class QImageDownloadMgr;

class QImageDownloadMgrDelegate {
 public:
  virtual ~QImageDownloadMgrDelegate() = default;
  // The image, or null when the download failed or brought no image.
  virtual void notifyImageDownloadMgr(QImageDownloadMgr& manager, const std::string& identifier,
                                      const std::shared_ptr<const platform::Image>& image) = 0;
};

// One download; reports to its manager on the main thread unless cleared or cancelled.
class QImageDownLoadOperation final : public platform::Operation {
 public:
  static constexpr int32_t kFailureCode = 3;
  QImageDownLoadOperation(std::weak_ptr<QImageDownloadMgr> manager, std::string url, std::shared_ptr<QImageDownloadTask> context,
                          std::filesystem::path file, double timeoutSeconds);
  std::shared_ptr<QImageDownloadTask> context() const;
  // Forgets the manager, URL and task: nothing more is reported.
  void clear();

 protected:
  void main() override;

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<QImageDownloadMgr> manager_;
  std::string url_;
  std::shared_ptr<QImageDownloadTask> context_;
  std::filesystem::path file_;
  double timeout_;
};

class QImageDownloadMgr : public std::enable_shared_from_this<QImageDownloadMgr> {
 public:
  static constexpr size_t kMemoryCacheLimit = 65;
  static constexpr int kMaxConcurrentDownloads = 3;
  static constexpr std::string_view kUserAgent = "streetview";
  static constexpr double kDefaultTimeoutSeconds = 10000;

  static std::shared_ptr<QImageDownloadMgr> create();
  QImageDownloadMgr();
  ~QImageDownloadMgr();
  QImageDownloadMgr(const QImageDownloadMgr&) = delete;
  QImageDownloadMgr& operator=(const QImageDownloadMgr&) = delete;

  void setDelegate(std::weak_ptr<QImageDownloadMgrDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& downloadPath() const { return downloadPath_; }
  // The folder's name under the street-view cache ("zgphoto" at first); made when missing.
  void setDownloadPath(std::string name);
  const std::filesystem::path& fullPathName() const { return fullPathName_; }
  void setTimeoutInterval(double seconds) { timeout_ = seconds; }

  // No check for a request of the same identifier: ask imageExistInDownloadTask first.
  void addImageDownloadTask(const std::string& identifier, const std::string& url, std::any context = {});
  std::shared_ptr<const platform::Image> imageFromCache(const std::string& identifier);
  bool imageExistInDownloadTask(const std::string& identifier) const;
  void addToCache(std::shared_ptr<QImageDownloadTask> task);
  // Cancels every request under way; none of them reports.
  void clear();
  size_t cacheCount() const { return imageCache_.size(); }
  size_t downloadCount() const { return imageDownloadTaskList_.size(); }

  // Reports of the operations (main thread).
  void imageDownLoadDidFinishDownload(const std::shared_ptr<QImageDownloadTask>& task, std::shared_ptr<const platform::Image> image);
  void imageDownLoadDidFailWithError(const std::shared_ptr<QImageDownloadTask>& task, int32_t code);

 private:
  std::optional<std::filesystem::path> fileFor(const std::string& identifier) const;
  void removeFromList(const std::shared_ptr<QImageDownloadTask>& task);
  void cancelOperations();

  std::weak_ptr<QImageDownloadMgrDelegate> delegate_;
  std::string downloadPath_;
  std::filesystem::path fullPathName_;
  double timeout_ = kDefaultTimeoutSeconds;
  std::vector<std::shared_ptr<QImageDownloadTask>> imageCache_;
  std::vector<std::shared_ptr<QImageDownloadTask>> imageDownloadTaskList_;
  std::vector<std::shared_ptr<QImageDownLoadOperation>> operations_;
  platform::OperationQueue imageDownloadQueue_;
};
