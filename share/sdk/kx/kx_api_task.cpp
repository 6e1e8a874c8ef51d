/*
 * Runs three network jobs on the main thread, one at a time: fetching a preview picture, uploading
 * one, and asking for account statuses. postOnMainThread leads to internalMain, which claims the
 * single slot and calls main; main starts a connection with the task as its delegate, and a
 * callback or timeout ends the job through finish. The two preview jobs change the URL object in
 * place and pass the message on even when the transfer fails, so a missing picture does not stop a
 * share.
 */
#include "share/sdk/kx/kx_api_task.hpp"

#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/graphics/image.hpp"
#include "share/sdk/kx/js_kx_api.hpp"
#include "share/sdk/kx/kx_api_interface.hpp"
#include "share/sdk/kx/kx_image_box.hpp"
#include "share/sdk/kx/kx_open_api_utility.hpp"

namespace {
// Does not own the task; the destructor has to clear it, or the slot would stay taken by a dead
// pointer.
std::atomic<KXApiTask*> runningTask{nullptr};
}  // namespace

KXApiTask::~KXApiTask() {
  // The slot is cleared just when it holds this very task, so a task that was turned away cannot
  // free another's slot. The local copy is needed because a failed exchange overwrites its first
  // argument.
  KXApiTask* self = this;
  runningTask.compare_exchange_strong(self, nullptr);
}

void KXApiTask::postOnMainThread(std::shared_ptr<KXApiTask> task) {
  // The lambda holds the task by shared pointer, which keeps it alive until internalMain runs.
  platform::performOnMainThread([task] { task->internalMain(); }, false);
}

void KXApiTask::internalMain() {
  KXApiTask* empty = nullptr;
  // A task that finds the slot taken returns without running main and is not queued; slotIsTaken
  // lets a caller ask beforehand.
  if (!runningTask.compare_exchange_strong(empty, this)) return;
  main();
}

bool KXApiTask::slotIsTaken() { return runningTask.load() != nullptr; }

void KXApiTask::resendMarked(std::shared_ptr<KXApiMessage>& message) {
  auto keep = shared_from_this();  // alive until the end of this call
  if (message && isKindOf<KXApiURLObject>(message->object.get())) {
    // The message is moved out before sending, so a second call, say a failure after a timeout,
    // finds null and sends nothing.
    auto resent = std::move(message);
    message.reset();
    resent->setAssociatedTask(keep);
    JSKXApi::js_sendMessageToKX(resent);
  }
  finish();
}

KXApiTaskDownloadURLObjectPreviewData::~KXApiTaskDownloadURLObjectPreviewData() { dropRequest(); }

// Can be called repeatedly, since both pointers are tested and then emptied; main, the resend and
// the destructor rely on that.
void KXApiTaskDownloadURLObjectPreviewData::dropRequest() {
  if (request_) request_->cancel();
  request_.reset();
  if (timeout_) timeout_->invalidate();
  timeout_.reset();
}

void KXApiTaskDownloadURLObjectPreviewData::main() {
  auto* url = urlMsg_ ? dynamic_cast<KXApiURLObject*>(urlMsg_->object.get()) : nullptr;
  // Without an address no request starts and no message is resent from here.
  if (!url || url->previewImageURL.empty()) return;
  dropRequest();
  keepAlive();
  received_.clear();
  platform::URLRequest request(url->previewImageURL);
  request.setHTTPMethod("GET");
  auto self = std::static_pointer_cast<KXApiTaskDownloadURLObjectPreviewData>(shared_from_this());
  request_ = platform::URLConnection::create(std::move(request), self);
  // The timer belongs to the task, so a strong capture would make the two keep each other alive.
  std::weak_ptr<KXApiTaskDownloadURLObjectPreviewData> weak = self;
  timeout_ = platform::Timer::scheduledTimer(kTimeoutSeconds, false, [weak](platform::Timer&) {
    if (auto task = weak.lock()) task->onTimeout();
  });
}

void KXApiTaskDownloadURLObjectPreviewData::connectionDidReceiveData(platform::URLConnection&, platform::ByteView data) {
  // The body may arrive in several pieces, so they are collected until loading finishes.
  received_.insert(received_.end(), data.begin(), data.end());
}

void KXApiTaskDownloadURLObjectPreviewData::connectionDidFinishLoading(platform::URLConnection&) {
  auto* url = urlMsg_ ? dynamic_cast<KXApiURLObject*>(urlMsg_->object.get()) : nullptr;
  // Stored as received, but just when the bytes decode as an image; otherwise the message goes on
  // with the preview it had.
  if (url && platform::Image::fromData(received_)) url->previewImageData = received_;
  resendShareMessage();
}

void KXApiTaskDownloadURLObjectPreviewData::connectionDidFailWithError(platform::URLConnection&, const platform::Error&) {
  resendShareMessage();
}

void KXApiTaskDownloadURLObjectPreviewData::onTimeout() { resendShareMessage(); }

void KXApiTaskDownloadURLObjectPreviewData::resendShareMessage() {
  // Stops the connection and the timer first, so neither reports to the task after the message has
  // gone.
  dropRequest();
  resendMarked(urlMsg_);
}

KXApiTaskUploadURLObjectPreviewData::~KXApiTaskUploadURLObjectPreviewData() { dropRequest(); }

std::string KXApiTaskUploadURLObjectPreviewData::uploadURL() {
  // The path starts with a slash, so the configured server should not end with one.
  return platform::Settings::shared().string("kx.uploadServer", "http://127.0.0.1:8620") +
         "/kxconnectopen/upload_share_image";
}

void KXApiTaskUploadURLObjectPreviewData::dropRequest() {
  if (request_) {
    // The delegate is cleared before the cancel, so the cancel cannot call back into this task.
    request_->setDelegate({});
    request_->cancel();
  }
  request_.reset();
  if (timeout_) timeout_->invalidate();
  timeout_.reset();
}

void KXApiTaskUploadURLObjectPreviewData::main() {
  auto* url = urlMsg_ ? dynamic_cast<KXApiURLObject*>(urlMsg_->object.get()) : nullptr;
  if (!url || !url->previewImageData) return;
  keepAlive();
  auto self = std::static_pointer_cast<KXApiTaskUploadURLObjectPreviewData>(shared_from_this());
  const std::weak_ptr<KXApiTaskUploadURLObjectPreviewData> weak = self;
  auto image = platform::Image::fromData(*url->previewImageData);
  auto boxed = kxImageScaledIntoBox(image, kPreviewBoxPixels, kPreviewBoxPixels);
  auto jpeg = boxed ? boxed->jpegData(kPreviewQuality) : std::nullopt;
  if (!jpeg) {
    // No picture to upload: the message goes on without a preview.
    url->previewImageData.reset();
    // The weak pointer turns this into a no-op if the task has gone by then.
    platform::performOnMainThread([weak] {
      if (auto task = weak.lock()) task->resendShareMessage();
    }, false);
    return;
  }
  CorvathParams params;
  params.set("share_image", std::move(*jpeg));
  request_ = CorvathRequest::getRequestWithParams(params, "POST", self, uploadURL());
  request_->connect();
  timeout_ = platform::Timer::scheduledTimer(kTimeoutSeconds, false, [weak](platform::Timer&) {
    if (auto task = weak.lock()) task->onTimeout();
  });
}

void KXApiTaskUploadURLObjectPreviewData::requestDidLoad(CorvathRequest&, const platform::Value& result, platform::ByteView) {
  auto* url = urlMsg_ ? dynamic_cast<KXApiURLObject*>(urlMsg_->object.get()) : nullptr;
  const platform::Value& address = result["result"]["url"];
  // An answer without a text at result.url leaves the address as it was. The preview bytes are
  // kept, so after a successful upload the object has both forms.
  if (url && address.isString()) url->previewImageURL = address.asString();
  resendShareMessage();
}

void KXApiTaskUploadURLObjectPreviewData::requestDidFailWithError(CorvathRequest&, const platform::Error&) {
  resendShareMessage();
}

void KXApiTaskUploadURLObjectPreviewData::onTimeout() { resendShareMessage(); }

void KXApiTaskUploadURLObjectPreviewData::resendShareMessage() {
  dropRequest();
  resendMarked(urlMsg_);
}

// Unlike the preview tasks this one has no timer; the time limit is set on the request.
void KXApiTaskGetKXUinOnlineStatues::main() {
  connection_.reset();
  received_.clear();
  received_.reserve(2048);
  platform::URLRequest request(KXOpenApiUtility::urlStringWithKXUinsArray(KXUins_));
  request.setTimeoutInterval(kTimeoutSeconds);
  keepAlive();
  connection_ = platform::URLConnection::create(
      std::move(request), std::static_pointer_cast<KXApiTaskGetKXUinOnlineStatues>(shared_from_this()));
}

void KXApiTaskGetKXUinOnlineStatues::connectionDidReceiveData(platform::URLConnection&, platform::ByteView data) {
  received_.insert(received_.end(), data.begin(), data.end());
}

void KXApiTaskGetKXUinOnlineStatues::connectionDidFinishLoading(platform::URLConnection&) {
  // Dropping the connection or finishing may release the last other reference, so this one keeps
  // the task alive to the end of the call.
  auto keep = shared_from_this();
  connection_.reset();
  const auto statuses =
      KXOpenApiUtility::dictionaryWithReturnString(std::string(platform::stringView(received_)), KXUins_);
  // If the delegate has gone, the statuses are discarded and the task still finishes.
  if (auto delegate = delegate_.lock()) delegate->isOnlineResponse(statuses);
  received_.clear();
  finish();
}

// The delegate is not told of a failure; the task just ends.
void KXApiTaskGetKXUinOnlineStatues::connectionDidFailWithError(platform::URLConnection&, const platform::Error&) {
  auto keep = shared_from_this();
  connection_.reset();
  finish();
}
