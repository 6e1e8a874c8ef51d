#pragma once

#include <cstdint>

#include "map/engine/cq_array.hpp"
#include "streetview/engine/sv_object.hpp"

namespace sv {

class OverlayItem;

using AnimationCompletion = void (*)(int finished, int argument);

// An animation stepped once a frame by the manager with the frame's time in seconds. The base
// lasts one step. Main thread.
class CAnimationObject : public CSVObject {
 public:
  CAnimationObject(World* world, int tag) : CSVObject(world), tag_(tag) {}

  virtual void OnStart() {}
  virtual void OnStop(int finished) { (void)finished; }
  // 1 when finished.
  virtual int Step(double time);
  // Sets the World's redraw flag.
  virtual void OnFrame();

  void SetCompletion(AnimationCompletion completion, int argument) {
    completion_ = completion;
    completionArgument_ = argument;
  }
  // OnStop, then the completion with (finished, argument), then OnFrame.
  void Finish(int finished);
  int Tag() const { return tag_; }
  double StartTime() const { return startTime_; }

 private:
  double startTime_ = 0;
  double lastTime_ = 0;
  int tag_;
  uint8_t firstStep_ = 1;
  AnimationCompletion completion_ = nullptr;
  int completionArgument_ = 0;
};

// Drops a marker into place: it falls from 600 units by 18 a step, squashes to 0.85 of its
// height and grows back by 0.025 a step. Holds a reference on the item.
class CDropDownAnimation : public CAnimationObject {
 public:
  CDropDownAnimation(World* world, OverlayItem* item);
  ~CDropDownAnimation() override;

  int Step(double time) override;
  void OnStop(int finished) override;
  OverlayItem* Item() const { return item_; }

 private:
  OverlayItem* item_;
};

// Owns the running animations. Main thread.
class CSvAnimationManager {
 public:
  CSvAnimationManager() = default;
  CSvAnimationManager(const CSvAnimationManager&) = delete;
  CSvAnimationManager& operator=(const CSvAnimationManager&) = delete;
  virtual ~CSvAnimationManager();

  void Add(CAnimationObject* animation);
  // Finishes (1), deletes and removes every animation whose step reports the end.
  void StepAll(double time);
  // Finishes (0) and deletes every animation.
  void Clear();
  int32_t Count() const { return animations_.size(); }

 private:
  CQArray<CAnimationObject*> animations_;
};

}  // namespace sv
