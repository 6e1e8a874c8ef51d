/*
 * Downloads small images on a queue and hands them back on the main thread. A request becomes a
 * task held both by the manager's pending list and by an operation; the operation fetches and
 * decodes on a queue thread and posts its result to the main loop, where the manager tells the
 * delegate, caches a finished task and drops it from the pending list. The manager's lists have no
 * lock because they stay on the main thread; an operation's mutex covers the fields that clear()
 * empties while a download runs.
 */
#include "streetview/view/q_image_download_mgr.hpp"

#include <algorithm>

#include "core/net_state.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/net/url_request.hpp"

using namespace platform;

namespace {

// 8 << 20 is 8,388,608 bytes, passed to each request as its size limit.
constexpr uint64_t kMaxImageBytes = uint64_t(8) << 20;

// A leading dot would let ".." through, a separator would reach another folder, and a zero byte
// would end the path early in a C call.
bool safeFileName(const std::string& identifier) {
  return !identifier.empty() && identifier.front() != '.' && identifier.find_first_of("/\\") == std::string::npos &&
         identifier.find('\0') == std::string::npos;
}

}  // namespace

QImageDownLoadOperation::QImageDownLoadOperation(std::weak_ptr<QImageDownloadMgr> manager, std::string url,
                                                 std::shared_ptr<QImageDownloadTask> context, std::filesystem::path file,
                                                 double timeoutSeconds)
    : manager_(std::move(manager)), url_(std::move(url)), context_(std::move(context)), file_(std::move(file)), timeout_(timeoutSeconds) {}

std::shared_ptr<QImageDownloadTask> QImageDownLoadOperation::context() const {
  std::lock_guard lock(mutex_);
  return context_;
}

// file_ and timeout_ are left alone: main() reads them without the lock, which works because
// nothing changes them after construction.
void QImageDownLoadOperation::clear() {
  std::lock_guard lock(mutex_);
  manager_.reset();
  url_.clear();
  context_.reset();
}

void QImageDownLoadOperation::main() {
  std::string url;
  {
    // Copied out so that the lock is not held during the blocking request; clear() on the main
    // thread would otherwise wait for the network.
    std::lock_guard lock(mutex_);
    url = url_;
  }
  if (isCancelled() || url.empty()) return;
  NetStateBeginActivity();
  URLRequest request{escapeURL(url)};
  request.setValue(QImageDownloadMgr::kUserAgent, "User-Agent");
  request.setTimeoutInterval(timeout_);
  auto result = URLConnection::sendSynchronousRequest(request, [this] { return isCancelled(); }, kMaxImageBytes);
  std::weak_ptr<QImageDownloadMgr> manager;
  std::shared_ptr<QImageDownloadTask> context;
  {
    std::lock_guard lock(mutex_);
    manager = manager_;
    context = context_;
  }
  // The report runs on the main thread, where the manager's lists live; a cleared operation or
  // a manager that went hears nothing. The operation itself is checked again there.
  auto self = std::static_pointer_cast<QImageDownLoadOperation>(shared_from_this());
  if (!result.ok()) {
    RunLoop::main().perform([self, manager, context] {
      if (self->isCancelled() || !self->context()) return;
      if (auto m = manager.lock()) m->imageDownLoadDidFailWithError(context, kFailureCode);
    });
  } else if (!isCancelled()) {
    const Data& body = result.value().data;
    // Decoded here to spare the main thread. An empty body gives a null image, which still takes
    // the finished path and reaches the delegate as null.
    std::shared_ptr<const Image> image = body.empty() ? nullptr : Image::fromData(ByteView(body.data(), body.size()));
    RunLoop::main().perform([self, manager, context, image] {
      if (self->isCancelled() || !self->context()) return;
      if (auto m = manager.lock()) m->imageDownLoadDidFinishDownload(context, image);
    });
    // Only an image is kept on disk, whole or not at all.
    if (image && !file_.empty()) {
      // A failed write leaves no file: the memory cache still has the image, and the next run
      // downloads it again.
      if (const Status written = writeFileAtomically(file_, ByteView(body.data(), body.size())); !written.ok()) {
        log(LogLevel::Warning, "streetview", "image not kept on disk: " + written.error().description);
      }
    }
  }
  // context_ is kept: the posted report may not have run yet and would take a null context for a
  // cleared operation.
  std::lock_guard lock(mutex_);
  manager_.reset();
  url_.clear();
  NetStateEndActivity();
}

// Shared ownership is required: without it weak_from_this() is empty and downloads report to
// nobody.
std::shared_ptr<QImageDownloadMgr> QImageDownloadMgr::create() { return std::make_shared<QImageDownloadMgr>(); }

QImageDownloadMgr::QImageDownloadMgr() {
  imageDownloadQueue_.setMaxConcurrentOperationCount(kMaxConcurrentDownloads);
  imageDownloadQueue_.setName("streetview images");
  setDownloadPath("zgphoto");
}

QImageDownloadMgr::~QImageDownloadMgr() {
  delegate_.reset();
  cancelOperations();
}

// A folder that cannot be made raises no error here; later writes fail and are logged while the
// memory cache goes on working. Operations already made keep their old path.
void QImageDownloadMgr::setDownloadPath(std::string name) {
  downloadPath_ = std::move(name);
  fullPathName_ = Sandbox::cachesDirectory() / "streetview_cache" / downloadPath_;
  std::error_code error;
  std::filesystem::create_directories(fullPathName_, error);
}

std::optional<std::filesystem::path> QImageDownloadMgr::fileFor(const std::string& identifier) const {
  if (!safeFileName(identifier)) return std::nullopt;
  return fullPathName_ / (identifier + ".png");
}

void QImageDownloadMgr::addImageDownloadTask(const std::string& identifier, const std::string& url, std::any context) {
  assertMainThread("QImageDownloadMgr::addImageDownloadTask");
  auto task = std::make_shared<QImageDownloadTask>();
  task->identifier = identifier;
  task->url = url;
  task->context = std::move(context);
  imageDownloadTaskList_.push_back(task);
  // An empty path stands for an identifier that may not be a file name; main() then skips the
  // disk.
  auto operation = std::make_shared<QImageDownLoadOperation>(weak_from_this(), url, task, fileFor(identifier).value_or(std::filesystem::path()),
                                                             timeout_);
  // Finished operations are dropped on the next add, which keeps the list from growing with every
  // download.
  std::erase_if(operations_, [](const auto& o) { return o->isFinished(); });
  operations_.push_back(operation);
  imageDownloadQueue_.addOperation(operation);
}

std::shared_ptr<const Image> QImageDownloadMgr::imageFromCache(const std::string& identifier) {
  if (identifier.empty()) return nullptr;
  // The first match answers even if its image is null; the file is then not tried.
  for (const auto& entry : imageCache_) {
    if (entry->identifier == identifier) return entry->image;
  }
  const auto file = fileFor(identifier);
  std::error_code error;
  if (!file || !std::filesystem::is_regular_file(*file, error)) return nullptr;
  auto entry = std::make_shared<QImageDownloadTask>();
  entry->identifier = identifier;
  entry->image = Image::fromFile(*file);
  addToCache(entry);
  return entry->image;
}

bool QImageDownloadMgr::imageExistInDownloadTask(const std::string& identifier) const {
  return std::any_of(imageDownloadTaskList_.begin(), imageDownloadTaskList_.end(),
                     [&](const auto& task) { return task->identifier == identifier; });
}

// Order of arrival decides, not use: the 66th entry pushes out the one at the front, and a lookup
// moves nothing.
void QImageDownloadMgr::addToCache(std::shared_ptr<QImageDownloadTask> task) {
  imageCache_.push_back(std::move(task));
  if (imageCache_.size() > kMemoryCacheLimit) imageCache_.erase(imageCache_.begin());
}

void QImageDownloadMgr::cancelOperations() {
  for (const auto& operation : operations_) {
    if (operation->isCancelled()) continue;
    // Taken before clear(), after which context() is null and the task could not be found in the
    // pending list.
    removeFromList(operation->context());
    operation->clear();
    operation->cancel();
  }
  operations_.clear();
}

void QImageDownloadMgr::clear() {
  cancelOperations();
  imageDownloadTaskList_.clear();
}

void QImageDownloadMgr::removeFromList(const std::shared_ptr<QImageDownloadTask>& task) {
  if (!task) return;
  std::erase(imageDownloadTaskList_, task);
}

void QImageDownloadMgr::imageDownLoadDidFinishDownload(const std::shared_ptr<QImageDownloadTask>& task, std::shared_ptr<const Image> image) {
  if (!task) return;
  task->image = std::move(image);
  // During this call the task is still pending and not yet cached, so the image passed is the one
  // to use.
  if (auto delegate = delegate_.lock()) delegate->notifyImageDownloadMgr(*this, task->identifier, task->image);
  addToCache(task);
  removeFromList(task);
}

void QImageDownloadMgr::imageDownLoadDidFailWithError(const std::shared_ptr<QImageDownloadTask>& task, int32_t) {
  if (!task) return;
  task->image = nullptr;
  if (auto delegate = delegate_.lock()) delegate->notifyImageDownloadMgr(*this, task->identifier, nullptr);
  removeFromList(task);
}
