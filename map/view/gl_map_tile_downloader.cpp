/*
 * Turns each URL into an operation that reports back here, remembers it weakly and puts it on the
 * queue; its result is then passed to the current delegate. One mutex guards the delegate and the
 * list of weak references, through which the destructor reaches operations still alive.
 */
#include "map/view/gl_map_tile_downloader.hpp"

#include <algorithm>

GLMapTileDownloader::GLMapTileDownloader() {
  queue_.setName("GLMapTileDownloader");
  queue_.setMaxConcurrentOperationCount(kMaxConcurrentDownloads);
}

GLMapTileDownloader::~GLMapTileDownloader() {
  {
    std::lock_guard lock(mutex_);
    delegate_ = nullptr;
    for (const auto& weak : operations_) {
      if (auto operation = weak.lock()) operation->clearDelegate();
    }
  }
  queue_.cancelAllOperations();
  // Waiting comes before the members are destroyed, because a running operation may still call
  // back into them.
  queue_.waitUntilAllOperationsAreFinished();
}

void GLMapTileDownloader::setDelegate(TileDownloadOperationDelegate* delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = delegate;
}

void GLMapTileDownloader::startDownload(const char* url) {
  auto operation = std::make_shared<TileDownloadOperation>(url);
  operation->setDelegate(this);
  addOperation(std::move(operation));
}

void GLMapTileDownloader::addOperation(std::shared_ptr<TileDownloadOperation> operation) {
  {
    std::lock_guard lock(mutex_);
    // Entries of destroyed operations are dropped on each addition, so the list does not grow with
    // every download.
    std::erase_if(operations_, [](const auto& weak) { return weak.expired(); });
    operations_.push_back(operation);
  }
  queue_.addOperation(std::move(operation));
}

void GLMapTileDownloader::operationDidFinishWithData(TileDownloadOperation& operation, const platform::Data* data) {
  // No lock is held while forwarding: the delegate's answer may start further downloads here.
  TileDownloadOperationDelegate* delegate = nullptr;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_;
  }
  if (delegate) delegate->operationDidFinishWithData(operation, data);
}
