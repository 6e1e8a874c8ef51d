#pragma once
// Fetches the engine's downloads outside the engine: one TileDownloadOperation per URL on a queue
// of its own that runs at most three at a time, each result forwarded to the delegate (the map
// view, which hands it to the engine) on the operation's thread.
//
// start from any thread (the engine's download queue starts downloads from the thread that added
// or finished one). Destroying the downloader silences and cancels every operation and waits for
// the running ones.
#include <memory>
#include <mutex>
#include <vector>

#include "map/view/tile_download_operation.hpp"
#include "platform/foundation/operation_queue.hpp"

class GLMapTileDownloader : public TileDownloadOperationDelegate {
 public:
  static constexpr int kMaxConcurrentDownloads = 3;

  GLMapTileDownloader();
  ~GLMapTileDownloader() override;
  GLMapTileDownloader(const GLMapTileDownloader&) = delete;
  GLMapTileDownloader& operator=(const GLMapTileDownloader&) = delete;

  // Not retained. The owner of both destroys the downloader before its delegate (operations that
  // are running still forward their result until the destructor has waited for them).
  void setDelegate(TileDownloadOperationDelegate* delegate);
  void startDownload(const char* url);
  void addOperation(std::shared_ptr<TileDownloadOperation> operation);
  void operationDidFinishWithData(TileDownloadOperation& operation, const platform::Data* data) override;

  platform::OperationQueue& tileDownloadQueue() { return queue_; }

 private:
  std::mutex mutex_;
  TileDownloadOperationDelegate* delegate_ = nullptr;
  std::vector<std::weak_ptr<TileDownloadOperation>> operations_;
  platform::OperationQueue queue_;
};
