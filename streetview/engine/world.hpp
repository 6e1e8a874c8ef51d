#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "streetview/engine/camera.hpp"
#include "streetview/engine/notification_center.hpp"
#include "streetview/engine/task_queue.hpp"
#include "streetview/engine/texture_mgr.hpp"

namespace sv {
class CSvAnimationManager;
}

// The scene root of the panorama engine, with the services every engine object reaches through
// it: the camera, the texture manager, the engine notification centre, the task queue with its
// deferred callbacks, the drop-down animation manager, the redraw flag and the two locks.
// drawLock guards drawing and the panorama data; the task queue's own lock may be taken while
// drawLock is held, never the reverse. Main thread, except where a member says otherwise.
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
  std::mutex& DrawLock() { return drawLock_; }
  bool EsFlag() const { return esFlag_; }

  // Any thread.
  void SetNeedsRedraw(bool value) { needsRedraw_.store(value); }
  bool NeedsRedraw() const { return needsRedraw_.load(); }

  // The task queue (any thread) and the deferred callbacks (main thread).
  void PostTask(int32_t code, const void* data = nullptr, int32_t length = 0) { tasks_.PostTask(code, data, length); }
  _LibToAppTaskInfo* PeekTask() { return tasks_.PeekTask(); }
  void PopTask() { tasks_.PopTask(); }
  void PostCallback(void (*function)(void*), void* argument) { tasks_.PostCallback(function, argument); }
  void RunNextCallback() { tasks_.RunNextCallback(&notifications_); }

 private:
  Camera camera_;
  TextureMgr textureMgr_;
  sv::CNotificationCenter notifications_;
  SVTaskQueue tasks_;
  std::unique_ptr<sv::CSvAnimationManager> animations_;
  std::mutex drawLock_;
  std::atomic<bool> needsRedraw_{false};
  bool esFlag_;
};

// Queues a task; nothing for a null World.
void SVWorldPostTask(World* world, int32_t code, const void* data, int32_t length);
