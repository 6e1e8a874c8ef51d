#pragma once

// The scene root of the panorama engine. It owns every engine component (notification centre,
// renderer, disk cache, overlay manager, requests, footholds, camera, textures, animations),
// keeps the engine state (0 shown, 1 walk starting, 2 drop or walk animation, 3 loading scene,
// 4 loaded while loading, 5 waiting after the animation), runs the per-frame update and the
// drawing, and talks to the view through messages (HandleMessage) and queued tasks.
//
// drawLock guards drawing and the panorama data; the task queue's own lock may be taken while
// drawLock is held, never the reverse. Main thread, except message 1 (the view's request thread)
// and what a member says otherwise. The flat interface is sv_world.hpp.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "streetview/engine/camera.hpp"
#include "streetview/engine/network_mgr.hpp"
#include "streetview/engine/notification_center.hpp"
#include "streetview/engine/payload_records.hpp"
#include "streetview/engine/task_queue.hpp"
#include "streetview/engine/texture_mgr.hpp"

class ESRenderer;
class Foothold;
class FootholdMgr;
class LoadingOverlay;
class PicFileMgr;
class TIPModel;
namespace sv {
class CSvAnimationManager;
class FlingTweenParam;
class OverlayItem;
class OverlayManager;
class ZoomTweenParam;
}  // namespace sv

class World {
 public:
  // retina: two pixels per point; esFlag: the GL takes textures of any size.
  World(bool retina, bool esFlag);
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  virtual ~World();

  Camera& GetCamera() { return camera_; }
  TextureMgr& GetTextureMgr() { return textureMgr_; }
  sv::CNotificationCenter& GetNotificationCenter() { return notifications_; }
  sv::CSvAnimationManager& GetAnimationManager() { return *animations_; }
  PicFileMgr& GetPicFileMgr() { return *picFiles_; }
  NetworkMgr& GetNetworkMgr() { return *network_; }
  FootholdMgr& GetFootholdMgr() { return *footholds_; }
  sv::OverlayManager& GetOverlayManager() { return *overlays_; }
  ESRenderer& GetRenderer() { return *renderer_; }
  std::mutex& DrawLock() { return drawLock_; }
  bool EsFlag() const { return esFlag_; }

  // Any thread.
  void SetNeedsRedraw(bool value) { needsRedraw_.store(value); }
  bool NeedsRedraw() const { return needsRedraw_.load(); }
  int32_t State() const { return state_.load(); }
  bool Loaded() const { return loaded_.load(); }
  bool FirstShow() const { return firstShow_; }
  int32_t WaitFrames() const { return waitFrames_; }
  void SetOrigin(int32_t x, int32_t y) {
    originX_ = x;
    originY_ = y;
  }
  void GetOrigin(int32_t* x, int32_t* y) const {
    *x = originX_;
    *y = originY_;
  }
  void SetEndpoints(SVEndpoints endpoints) { network_->SetEndpoints(std::move(endpoints)); }

  // The task queue (any thread) and the deferred callbacks (posted from any thread, run on the
  // main thread).
  void PostTask(int32_t code, const void* data = nullptr, int32_t length = 0) { tasks_.PostTask(code, data, length); }
  _LibToAppTaskInfo* PeekTask() { return tasks_.PeekTask(); }
  void PopTask() { tasks_.PopTask(); }
  int32_t TaskCount() { return tasks_.TaskCount(); }
  void PostCallback(void (*function)(void*), void* argument) { tasks_.PostCallback(function, argument); }
  void RunNextCallback() { tasks_.RunNextCallback(&notifications_); }

  // Messages from the view (codes 0 to 19); returns the first task for message 12.
  _LibToAppTaskInfo* HandleMessage(int32_t code, const void* data, int32_t length);
  void Update(double frameTime);
  void Draw(void* frame);
  void ApplyCamera();
  int StartTip(const float offset[2], int32_t durationMilliseconds);
  void ShowLoading();
  void SetLoaded(bool loaded);
  void SendTitle(const Foothold* foothold);
  void Snapshot(SVSnapshotRecord* record);
  void OnLowMemory();
  void AddDropAnimation(sv::OverlayItem* item, void (*completion)(int, int), int argument);
  void SetBlending(bool on);
  void FillStreetViewInfo(_StreetViewInfo* info);

  // Gestures (ignored while a walk or drop animation runs).
  void Drag(float dx, float dy);
  void Fling(float vx, float vy);
  void Pinch(float x, float y, float scale);
  void DoubleTap(float x, float y);
  int Tap(float x, float y);
  int Press(float x, float y);
  void Release();
  void StopFling();

  bool HasFling() const { return fling_ != nullptr; }
  bool HasZoomTween() const { return zoomTween_ != nullptr; }
  LoadingOverlay* Loading() const { return loading_; }
  const SVDeviceMotionRecord& DeviceMotion() const { return deviceMotion_; }
  int32_t TurnCount() const { return turnCount_; }

 private:
  bool GesturesBlocked() const { return state_ == 1 || state_ == 2; }
  void ShowLoaded();
  void DeleteFling();
  void DeleteZoomTween();

  sv::CNotificationCenter notifications_;
  std::unique_ptr<ESRenderer> renderer_;
  std::unique_ptr<PicFileMgr> picFiles_;
  std::unique_ptr<sv::OverlayManager> overlays_;
  std::unique_ptr<NetworkMgr> network_;
  std::unique_ptr<FootholdMgr> footholds_;
  Camera camera_;
  TextureMgr textureMgr_;
  std::unique_ptr<sv::CSvAnimationManager> animations_;
  SVTaskQueue tasks_;

  std::atomic<bool> loaded_{false};
  bool firstShow_ = true;
  TIPModel* tip_ = nullptr;
  sv::FlingTweenParam* fling_ = nullptr;
  sv::ZoomTweenParam* zoomTween_ = nullptr;
  LoadingOverlay* loading_ = nullptr;
  std::atomic<int32_t> state_{0};
  SVDeviceMotionRecord deviceMotion_;
  float lastYaw_ = 0;
  float lastPitch_ = 0;
  int32_t originX_ = 0;
  int32_t originY_ = 0;
  std::mutex drawLock_;
  std::atomic<bool> needsRedraw_{false};
  int32_t waitFrames_ = 0;
  int32_t turnCount_ = 0;
  bool esFlag_;
};

// Queues a task; nothing for a null World.
void SVWorldPostTask(World* world, int32_t code, const void* data, int32_t length);
