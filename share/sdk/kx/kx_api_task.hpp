#pragma once
// One piece of network work of the share flow, run on the main loop. One process-wide running-task
// slot: a task takes it when it starts and frees it when it is destroyed; a task that finds it
// taken never runs. The slot changes only by compare-and-swap.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "openplatform/http/corvath_request.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/net/url_connection.hpp"
#include "share/sdk/kx/kx_api_object.hpp"

class KXApiInterfaceDelegate;

class KXApiTask : public std::enable_shared_from_this<KXApiTask> {
 public:
  virtual ~KXApiTask();
  // Schedules internalMain on the main thread without waiting; the loop keeps the task alive
  // until then, and the task itself while its work runs.
  static void postOnMainThread(std::shared_ptr<KXApiTask> task);
  // Takes the slot when it is empty and runs main; otherwise does nothing.
  void internalMain();
  virtual void cancel() {}
  static bool slotIsTaken();

 protected:
  virtual void main() = 0;
  // Keeps the task alive while its request or timer runs; finish() lets it go.
  void keepAlive() { self_ = shared_from_this(); }
  void finish() { self_.reset(); }
  // Sends a URL message to the script again, marked with this task, and drops it, so that a
  // second call does nothing; then lets the task go (finish).
  void resendMarked(std::shared_ptr<KXApiMessage>& message);

 private:
  std::shared_ptr<KXApiTask> self_;
};

// Fetches the preview image of a URL message, then sends the message to the script again,
// marking it; a failure or 5 seconds without an answer sends it without the preview.
class KXApiTaskDownloadURLObjectPreviewData : public KXApiTask, public platform::URLConnectionDelegate {
 public:
  explicit KXApiTaskDownloadURLObjectPreviewData(std::shared_ptr<KXApiMessage> message) : urlMsg_(std::move(message)) {}
  ~KXApiTaskDownloadURLObjectPreviewData() override;
  static constexpr double kTimeoutSeconds = 5;

 protected:
  void main() override;
  void connectionDidReceiveData(platform::URLConnection&, platform::ByteView data) override;
  void connectionDidFinishLoading(platform::URLConnection&) override;
  void connectionDidFailWithError(platform::URLConnection&, const platform::Error&) override;

 private:
  void onTimeout();
  void resendShareMessage();
  void dropRequest();

  std::shared_ptr<KXApiMessage> urlMsg_;
  std::shared_ptr<platform::URLConnection> request_;
  std::shared_ptr<platform::Timer> timeout_;
  platform::Data received_;
};

// Uploads the preview of a URL message to the open platform (scaled into 140 by 140 pixels, JPEG
// of quality 0.8, as "share_image"), takes the address it answers as the preview's URL, then sends
// the message to the script again, marking it; a failure, an answer without an address or 5
// seconds without an answer send it as it is. The upload address is the setting
// "kx.uploadServer" with the path "/kxconnectopen/upload_share_image".
class KXApiTaskUploadURLObjectPreviewData : public KXApiTask, public CorvathRequestDelegate {
 public:
  explicit KXApiTaskUploadURLObjectPreviewData(std::shared_ptr<KXApiMessage> message) : urlMsg_(std::move(message)) {}
  ~KXApiTaskUploadURLObjectPreviewData() override;
  static constexpr double kTimeoutSeconds = 5;
  static constexpr double kPreviewBoxPixels = 140;
  static constexpr double kPreviewQuality = 0.8;
  static std::string uploadURL();

  bool respondsTo(CorvathRequestMessage message) const override {
    return message == CorvathRequestMessage::DidLoad || message == CorvathRequestMessage::DidFailWithError;
  }
  void requestDidLoad(CorvathRequest& request, const platform::Value& result, platform::ByteView raw) override;
  void requestDidFailWithError(CorvathRequest& request, const platform::Error& error) override;

 protected:
  void main() override;

 private:
  void onTimeout();
  void resendShareMessage();
  void dropRequest();
  std::shared_ptr<KXApiMessage> urlMsg_;
  std::shared_ptr<CorvathRequest> request_;
  std::shared_ptr<platform::Timer> timeout_;
};

// Asks the web-presence service whether accounts are online; the delegate's isOnlineResponse
// gets the answer, a failure reports nothing.
class KXApiTaskGetKXUinOnlineStatues : public KXApiTask, public platform::URLConnectionDelegate {
 public:
  KXApiTaskGetKXUinOnlineStatues(std::vector<std::string> uins, std::weak_ptr<KXApiInterfaceDelegate> delegate)
      : KXUins_(std::move(uins)), delegate_(std::move(delegate)) {}
  static constexpr double kTimeoutSeconds = 60;

 protected:
  void main() override;
  void connectionDidReceiveData(platform::URLConnection&, platform::ByteView data) override;
  void connectionDidFinishLoading(platform::URLConnection&) override;
  void connectionDidFailWithError(platform::URLConnection&, const platform::Error&) override;

 private:
  std::vector<std::string> KXUins_;
  std::weak_ptr<KXApiInterfaceDelegate> delegate_;
  std::shared_ptr<platform::URLConnection> connection_;
  platform::Data received_;
};
