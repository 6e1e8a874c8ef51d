#pragma once
// One download of the engine (a satellite tile or a map block) as an operation of the tile
// downloader's queue: a blocking request with the map's User-Agent and a 15 s time-out. A reply
// to a "dt=tile" URL holds four 256-pixel images (u32 count 4, four u32 lengths, the images;
// little-endian), which become one 512 × 512 JPEG; a plain satellite tile must decode as an
// image. Whatever fails (transport, status, an empty or malformed reply) is delivered as no data.
//
// The delegate is not retained and is called on the operation's thread; clearDelegate (from any
// thread) makes sure it hears nothing more.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/foundation/operation_queue.hpp"

class TileDownloadOperation;

class TileDownloadOperationDelegate {
 public:
  virtual ~TileDownloadOperationDelegate() = default;
  // data is null when the download failed.
  virtual void operationDidFinishWithData(TileDownloadOperation& operation, const platform::Data* data) = 0;
};

class TileDownloadOperation : public platform::Operation {
 public:
  static constexpr const char* kUserAgent = "DA Rod Irazoz";
  static constexpr double kTimeoutSeconds = 15;

  explicit TileDownloadOperation(const char* urlString);

  const std::string& urlString() const { return urlString_; }
  void setDelegate(TileDownloadOperationDelegate* delegate) { delegate_.store(delegate); }
  void clearDelegate() { delegate_.store(nullptr); }

  // The checked "dt=tile" reply composed into one JPEG, or nothing when the reply is malformed.
  static std::optional<platform::Data> composeQuarterTiles(platform::ByteView reply);
  // What a reply to the URL delivers: the reply itself, checked or composed as its kind wants;
  // nothing for a reply that must not be kept.
  static std::optional<platform::Data> acceptReply(const std::string& url, platform::Data reply);

 protected:
  void main() override;

 private:
  void deliver(const platform::Data* data);

  std::string urlString_;
  std::atomic<TileDownloadOperationDelegate*> delegate_{nullptr};
};
