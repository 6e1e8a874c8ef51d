// The street-view view's frame: device motion, at most one engine task, the draw; the task
// switch, the user-interface events some tasks raise, the network retry and the requests.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/net_state.hpp"
#include "core/nsdata_gzip.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/value.hpp"
#include "platform/gl/gl_driver_lock.hpp"
#include "platform/ui/screen.hpp"
#include "streetview/view/q_street_view.hpp"
#include "streetview/view/sv_label_bitmaps.hpp"

using namespace platform;

namespace {

constexpr double kRetrySeconds = 15.0;

// Accepts a payload longer than T but not a shorter one, and leaves out untouched on failure. The
// copy also spares the engine's buffer any alignment demand.
template <typename T>
bool readPayload(const _LibToAppTaskInfo& task, T* out) {
  if (!task.hasData || !task.data || task.length < static_cast<int32_t>(sizeof(T))) return false;
  std::memcpy(out, task.data, sizeof(T));
  return true;
}

}  // namespace

void QStreetView::animationLoop() {
  // A delegate called from a task may let the view go: it stays until the frame is done.
  auto self = shared_from_this();
  if (context_ && !context_->isCurrent()) context_->makeCurrent();
  // Motion goes first so that the task and the draw see this frame's attitude. The pause countdown
  // below runs once per frame, which is why pauses are given in frames.
  motion_.loopHandleDeviceMotion();
  handleLibToAppTask();
  motion_.handlePauseDeviceMotion();
  drawView();
  ++m_nDrawTimes;
}

// Message 12 passes the current time and returns the next task or null; message 13 ends the task.
// Only the task's header is copied here, so its data pointer must not be used after message 13.
bool QStreetView::handleLibToAppTask() {
  double now = Clock::current()->monotonicTime();
  const _LibToAppTaskInfo* task = send(12, &now, sizeof(now));
  if (!task) return false;
  // The payload stays the engine's until message 13.
  const _LibToAppTaskInfo copy = *task;
  handleLibToAppTaskDetail(copy);
  send(13, nullptr, 0);
  return true;
}

void QStreetView::handleLibToAppTaskDetail(const _LibToAppTaskInfo& task) {
  switch (task.code) {
    case SVTaskRequest: {
      SVRequestRecord request;
      if (!readPayload(task, &request)) break;
      // Forces an end inside the array, because sendRequest reads the address as a C string.
      request.url[sizeof(request.url) - 1] = '\0';
      sendRequest(request.url, reinterpret_cast<uintptr_t>(request.reply), reinterpret_cast<uintptr_t>(request.context),
                  static_cast<int8_t>(request.zipFlag));
      break;
    }
    case SVTaskRequestFailed: processUIEvent(1); break;
    case SVTaskDataFailed: processUIEvent(2); break;
    case SVTaskCancelAll:
      if (backgroundThread_) backgroundThread_->cancelAllRequest(false);
      break;
    case SVTaskAnimationStarted: startAnimation(); break;
    case SVTaskAnimationEnded: stopAnimation(); break;
    case SVTaskLoadingWaitEnded: processUIEvent(6); break;
    case SVTaskLoadedAfterLoading: processUIEvent(7); break;
    // processUIEvent only queues its event, so message 16 reaches the engine before the waiting
    // notification is posted.
    case SVTaskShowLoadingWanted:
      initLoading();
      processUIEvent(6);
      send(16, nullptr, 0);
      break;
    case SVTaskTitle:
      // The text may fill the payload without a terminator, so the length bounds the search: 8
      // bytes holding "Main" and four zeros give 4 characters.
      title_ = task.hasData && task.data && task.length > 0
                   ? std::string(reinterpret_cast<const char*>(task.data), strnlen(reinterpret_cast<const char*>(task.data), static_cast<size_t>(task.length)))
                   : std::string();
      processUIEvent(10);
      refreshStreetViewInfo(2, true);
      {
        // The name label follows every panorama, so it empties once the area is left. Inside
        // the area the bar's selection follows too (the scenes may have arrived while the walk
        // into the area still showed the panorama before).
        const _StreetViewInfo info = streetviewInfo();
        // Only an empty selection (-1) is filled in, so a scene that is already selected stays
        // selected.
        if (streetViewBar_ && !streetViewBar_->isHidden() && streetViewBarSelectIndex_ == -1 && info.svid) selectScene(info.svid);
        updateParkViewName(&info);
      }
      break;
    // A failed tile only schedules a retry; the delegate hears of no error.
    case SVTaskTileFailed: processUIEvent(13); break;
    case SVTaskEvent: {
      int32_t status = 0;
      if (readPayload(task, &status)) handleStatus(status);
      break;
    }
    case SVTaskNetworkTypeWanted:
      // The answer is the data pointer itself: non-null on a cellular network.
      send(17, NetStateIsCellular() ? reinterpret_cast<const void*>(1) : nullptr, 0);
      break;
    case SVTaskLabelBitmap: {
      SVLabelTextureRecord record;
      if (!readPayload(task, &record)) break;
      handlePoiTextureOverlay(record);
      // The draw later in this same frame then happens even if the engine itself asks for none.
      dirty_ = true;
      break;
    }
    case SVTaskRoadNameBitmap: {
      SVRoadNameRecord record;
      if (!readPayload(task, &record)) break;
      handleRoadNameTexture(record);
      break;
    }
    case SVTaskMarkerClicked: {
      SVMarkerRecord record;
      if (readPayload(task, &record)) handlePoiClick(&record);
      break;
    }
    case SVTaskShowQuit: showQuitBtnOfParkview(true); break;
    case SVTaskHideQuit: showQuitBtnOfParkview(false); break;
    case SVTaskParkPhotos: handlePhotosInParkView(task); break;
    default: break;  // 8, 11, 12, 16 are never posted
  }
}

// Translates engine statuses into the delegate's own numbers, which differ: status 1 is reported
// as show state 2, and status 4 as show state 1. Statuses without a case, such as 5, are dropped.
void QStreetView::handleStatus(int32_t status) {
  switch (status) {
    case 0: refreshStreetViewInfo(1, true); break;
    case 1: withDelegate([&](QStreetViewDelegate& d) { d.streetViewStreetViewShowState(*this, 2); }); break;
    case 2:
      // Refreshed without a report, but before the state call, so a delegate that reads
      // streetViewInfoObject() there gets the new position.
      refreshStreetViewInfo(1, false);
      withDelegate([&](QStreetViewDelegate& d) { d.streetViewStreetViewShowState(*this, 3); });
      break;
    case 3: withDelegate([&](QStreetViewDelegate& d) { d.streetViewStreetViewShowState(*this, 4); }); break;
    case 4: withDelegate([&](QStreetViewDelegate& d) { d.streetViewStreetViewShowState(*this, 1); }); break;
    case 6: withDelegate([&](QStreetViewDelegate& d) { d.streetViewDidNofifyActionEvent(*this, 0); }); break;
    case 7: withDelegate([&](QStreetViewDelegate& d) { d.streetViewDidNofifyActionEvent(*this, 2); }); break;
    case 8: withDelegate([&](QStreetViewDelegate& d) { d.streetViewDidNofifyActionEvent(*this, 3); }); break;
    default: break;
  }
}

// Rewrites the one streetViewInfo_ in place and hands the delegate a reference to it; a delegate
// that wants to keep these values must copy them, as the next refresh replaces them.
void QStreetView::refreshStreetViewInfo(int32_t type, bool report) {
  const _StreetViewInfo info = streetviewInfo();
  streetViewInfo_.streetViewInfoType = type;
  longitudeLatitudeFromMercator(info.pointX, info.pointY, &streetViewInfo_.longitude, &streetViewInfo_.latitude);
  streetViewInfo_.pitchAngle = info.pitch;
  streetViewInfo_.yawAngle = info.heading;
  if (report) withDelegate([&](QStreetViewDelegate& d) { d.streetViewStreetViewInfo(*this, streetViewInfo_); });
}

void QStreetView::handlePoiClick(const SVMarkerRecord* record) {
  if (!record) return;
  const auto overlay = overlayForTag(record->tag);
  // The strong pointer keeps the delegate alive across all three calls, even if one of them drops
  // its last other owner.
  const auto delegate = delegate_.lock();
  if (!delegate) return;
  delegate->streetViewDidSelectStreetViewOverlay(*this, overlay);
  delegate->streetViewDidSelectStreetViewRelationData(*this, *record);
  // A tap at (130, 220) on a marker spanning 100 to 180 across and 200 to 260 down gives the click
  // (30, 20) and the frame (100, 200, 80, 60).
  const Point click{static_cast<double>(record->clickX - record->frameLeft), static_cast<double>(record->clickY - record->frameTop)};
  const Rect frame{static_cast<double>(record->frameLeft), static_cast<double>(record->frameTop),
                   static_cast<double>(record->frameRight - record->frameLeft), static_cast<double>(record->frameBottom - record->frameTop)};
  delegate->streetViewDidSelectStreetViewOverlayClickPosition(*this, overlay, click, frame);
}

// Draws only when the engine, this view or a running animation asks for it. The requests are
// cleared before drawing, so one raised during the draw is kept for the next frame.
void QStreetView::drawView() {
  if (!(SVWorldNeedsRedraw(pWorld) || dirty_ || isAnimationDrawing_)) return;
  dirty_ = false;
  SVWorldSetNeedsRedraw(pWorld, false);
  if (!isLayoutView_) return;
  // A call made from inside a draw does not nest; the outer draw turns it into dirty_ at its end,
  // and the next frame serves it.
  if (isDrawingLock_) {
    isAfterDrawAgain_ = true;
    return;
  }
  isDrawingLock_ = true;
  bool drawn = false;
  {
    // Queueing the frame's drawing must not overlap the request thread's texture writes;
    // waiting for it to be drawn (the present) may.
    GLDriverLock driver;
    if (context_ && (context_->isCurrent() || context_->makeCurrent()) && bindDrawable(context_)) {
      if (pWorld) {
        // Converts points to pixels with a whole scale of at least 1: a scale of 2.6 counts as 2,
        // so a width of 375 gives a viewport 750 wide.
        const double s = std::max(1.0, std::trunc(Screen::mainScreen().scale()));
        SVWorldUpdateViewport(pWorld, 0, 0, static_cast<int>(std::trunc(m_fWdith * s)), static_cast<int>(std::trunc(m_fHeight * s)));
        SVWorldDraw(pWorld, nullptr);
        ++framesDrawn_;
      }
      drawn = true;
    }
  }
  if (drawn) presentFramebuffer();
  isDrawingLock_ = false;
  if (isAfterDrawAgain_) {
    isAfterDrawAgain_ = false;
    dirty_ = true;
  }
}

// Defers the event to the main run loop, so that the delegate calls and notifications it leads to
// do not run in the middle of an engine task. The block holds a bare this, so alive_ is checked
// first, and the event is dropped when the view has gone.
void QStreetView::processUIEvent(int32_t event) {
  std::weak_ptr<bool> alive = alive_;
  RunLoop::main().perform([this, alive, event] {
    if (alive.lock() && *alive.lock()) mainProcessUIEvent(event);
  });
}

void QStreetView::mainProcessUIEvent(int32_t event) {
  switch (event) {
    case 1:
      netError();
      reTryNetLater();
      break;
    case 2:
      dataError();
      reTryNetLater();
      break;
    case 6: showProgressBar(true); break;
    case 7: showProgressBar(false); break;
    // Posts the title as it is when the event runs; if it changed twice in between, both posts
    // carry the later text.
    case 10: post(GVUpdateStreetViewTile, Value(title_)); break;
    case 13: reTryNetLater(); break;
    default: break;
  }
}

// Errors are reported for the first failure but not for those of an automatic retry. The flag is
// set by deLayReTryNetLater and cleared by the next response that arrives, so a lasting outage
// does not repeat the error every 15 seconds.
void QStreetView::netError() {
  if (!isTryAgainNet_) withDelegate([&](QStreetViewDelegate& d) { d.streetViewStreetViewShowState(*this, 5); });
}

void QStreetView::dataError() {
  if (!isTryAgainNet_) withDelegate([&](QStreetViewDelegate& d) { d.streetViewStreetViewShowState(*this, 6); });
}

void QStreetView::reTryNetLater() {
  // Cancelling first leaves at most one retry pending, timed from the latest failure: failures at
  // 0 and 10 seconds give a single retry at 25. Without a network, the old retry is dropped and no
  // new one is set.
  retryPerform_.cancel();
  if (NetStateIsNotReachable()) return;
  std::weak_ptr<bool> alive = alive_;
  retryPerform_ = RunLoop::main().performAfterDelay(this, kRetrySeconds, [this, alive] {
    if (alive.lock() && *alive.lock()) deLayReTryNetLater();
  });
}

// The network may have gone during the wait, so it is checked again. The flag is set before the
// requests restart, so that their failures already count as those of a retry.
void QStreetView::deLayReTryNetLater() {
  if (NetStateIsNotReachable()) return;
  isTryAgainNet_ = true;
  onNetAvailible();
}

void QStreetView::showProgressBar(bool show) { post(GVShowStreetViewWaitingView, Value(show)); }

void QStreetView::showNoWifiInfo() {
  std::weak_ptr<bool> alive = alive_;
  // Even with no delay this goes through the run loop, and the kept handle lets cancelWifiInfo
  // withdraw the notice before it is posted.
  noWifiPerform_ = RunLoop::main().performAfterDelay(this, 0, [this, alive] {
    if (alive.lock() && *alive.lock()) delayshowNoWifiInfo();
  });
}

void QStreetView::delayshowNoWifiInfo() { post(GVStreetViewNoWifiAlertView); }

void QStreetView::cancelWifiInfo() { noWifiPerform_.cancel(); }

void QStreetView::cancelDelayedSelectors() {
  retryPerform_.cancel();
  noWifiPerform_.cancel();
  RunLoop::main().cancelPerforms(this);
}

// The address is copied into the task because the caller's record is gone by the time the deferred
// block runs. The two callback values are carried as plain integers and handed back unchanged in
// the reply. Only a zipFlag of exactly 1 marks the body as compressed.
void QStreetView::sendRequest(const char* url, uintptr_t funCallBack, uintptr_t objectCallBack, int8_t zipFlag) {
  auto task = std::make_shared<SvThreadTask>(url ? std::string(url) : std::string(), funCallBack, objectCallBack, zipFlag == 1);
  std::weak_ptr<bool> alive = alive_;
  RunLoop::main().perform([this, alive, task = std::move(task)]() mutable {
    if (alive.lock() && *alive.lock()) delaySendRequest(std::move(task));
  });
}

void QStreetView::delaySendRequest(std::shared_ptr<SvThreadTask> task) {
  // The notice does not hold the request back; it is queued below either way.
  if (NetStateIsCellular() && !NetStateIsStreetViewCellularPermitted()) showNoWifiInfo();
  // The request thread is made on the first request, with its timeout and delegate set before it
  // gets a task.
  if (!backgroundThread_) {
    backgroundThread_ = std::make_unique<BackgroundThread>();
    backgroundThread_->setTimeoutInterval(requestTimeout_);
    backgroundThread_->setDelegate(this);
  }
  backgroundThread_->addDownloadTask(std::move(task));
}

void QStreetView::handleNetResponse(SvThreadTask& task) {
  // Declared outside the branch because the reply points into this buffer, which must last until
  // message 1 has been sent.
  std::optional<Data> inflated;
  const Data* body = &task.data();
  if (task.zipFlag()) {
    inflated = inflateValue(task.data());
    // A body that does not inflate reaches the engine empty, which judges it as bad data.
    if (!inflated) inflated.emplace();
    body = &*inflated;
  }
  SVReplyRecord reply;
  reply.url = task.url().c_str();
  reply.status = SVReplySuccess;
  reply.data = body->empty() ? nullptr : body->data();
  reply.length = static_cast<int32_t>(body->size());
  reply.reply = reinterpret_cast<SVReplyFunction>(task.funCallBack());
  reply.context = reinterpret_cast<void*>(task.objectCallBack());
  {
    // The engine makes the reply's textures here, on the request thread.
    GLDriverLock driver;
    send(1, &reply, sizeof(reply));
  }
  // Cleared for any response, whether or not its body was usable, so the next failure is reported
  // to the delegate again.
  isTryAgainNet_ = false;
}

void QStreetView::handleNetFailWithError(SvThreadTask& task) { handleNetCancelOrError(task, SVReplyFailure); }

void QStreetView::handleNetCancel(SvThreadTask& task) { handleNetCancelOrError(task, SVReplyCancelled); }

// Failures and cancellations answer the engine through the same message 1 as a response, so the
// callback still gets its context back. isTryAgainNet_ is left alone here, which keeps a failed
// retry quiet.
void QStreetView::handleNetCancelOrError(SvThreadTask& task, int32_t resCode) {
  SVReplyRecord reply;
  reply.url = task.url().c_str();
  reply.status = resCode;
  reply.reply = reinterpret_cast<SVReplyFunction>(task.funCallBack());
  reply.context = reinterpret_cast<void*>(task.objectCallBack());
  GLDriverLock driver;
  send(1, &reply, sizeof(reply));
}
