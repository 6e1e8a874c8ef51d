/*
 * Runs street-view animations frame by frame and disposes of them when they end. The manager's
 * step loop calls Step on each one; a return of 1 takes it off the list, runs Finish and deletes
 * it. Clearing the manager ends the rest the same way but with 0, so OnStop and the completion
 * also run for animations cut short.
 */
#include "streetview/engine/animation.hpp"

#include "streetview/engine/overlay.hpp"
#include "streetview/engine/world.hpp"

namespace sv {

int CAnimationObject::Step(double time) {
  if (startTime_ == 0) startTime_ = time;
  lastTime_ = time;
  if (firstStep_) {
    OnStart();
    firstStep_ = 0;
  }
  OnFrame();
  return 1;
}

void CAnimationObject::OnFrame() {
  if (world_) world_->SetNeedsRedraw(true);
}

void CAnimationObject::Finish(int finished) {
  OnStop(finished);
  if (completion_) completion_(finished, completionArgument_);
  OnFrame();
}

CDropDownAnimation::CDropDownAnimation(World* world, OverlayItem* item) : CAnimationObject(world, 0), item_(item) {
  if (!item_) return;
  // Keeps the marker alive while it drops; the destructor gives this reference back.
  item_->Retain();
  item_->dropOffset = 600.0f;
  item_->dropPhase = 1;
}

CDropDownAnimation::~CDropDownAnimation() {
  if (item_) item_->Release();
}

int CDropDownAnimation::Step(double time) {
  CAnimationObject::Step(time);
  if (!item_) return 1;
  switch (item_->dropPhase) {
    case 0:
      return 1;
    case 1:
      item_->dropOffset -= 18;
      // From 600, 33 steps of 18 leave 6; the 34th goes below zero, is set to 0 and starts the
      // squash.
      if (item_->dropOffset < 0) {
        item_->dropOffset = 0;
        item_->dropPhase = 2;
      }
      break;
    case 2:
      if (item_->heightScale > 0.85f) {
        item_->heightScale -= 0.025f;
      } else {
        item_->dropPhase = 3;
      }
      break;
    case 3:
      if (item_->heightScale < 1.0f) {
        item_->heightScale += 0.025f;
      } else {
        // This step still returns 0; the next one finds phase 0 and reports the end.
        item_->dropPhase = 0;
        item_->heightScale = 1.0f;
      }
      break;
    default:
      return 1;
  }
  return 0;
}

// Puts the marker in its resting place at full height, even when the drop is cut short.
void CDropDownAnimation::OnStop(int finished) {
  if (item_) {
    item_->dropOffset = 0;
    item_->heightScale = 1.0f;
  }
  CAnimationObject::OnStop(finished);
}

CSvAnimationManager::~CSvAnimationManager() { Clear(); }

// Takes ownership: the manager deletes the animation when it ends or is cleared.
void CSvAnimationManager::Add(CAnimationObject* animation) {
  if (animation) animations_.SetAtGrow(animations_.size(), animation);
}

void CSvAnimationManager::StepAll(double time) {
  // Runs backwards so that a removal does not shift entries still to be stepped.
  for (int32_t i = animations_.size() - 1; i >= 0; --i) {
    CAnimationObject* animation = animations_[i];
    if (animation->Step(time) == 1) {
      animations_.RemoveAt(i);
      animation->Finish(1);
      delete animation;
    }
  }
}

// Loops until the list is empty, so an animation added by a completion is finished and deleted
// too.
void CSvAnimationManager::Clear() {
  // Taken out first, so a completion that adds an animation does not see a half-cleared list.
  while (animations_.size() > 0) {
    CAnimationObject* animation = animations_[0];
    animations_.RemoveAt(0);
    animation->Finish(0);
    delete animation;
  }
  animations_.SetSize(0);
}

}  // namespace sv
