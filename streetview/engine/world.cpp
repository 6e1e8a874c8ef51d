/*
 * Runs the scene by a small state machine that Update and Draw share. StartTip enters state 1 or
 * 2, Draw turns 1 into 2 once the old picture is captured, and Update ends 2 in state 0 when the
 * panorama has loaded, or else in the wait of state 5. A wait that runs out leads through
 * ShowLoading to state 3, SetLoaded makes that 4, and the next Draw returns to 0. Gestures change
 * the camera directly or leave a tween for Update to step. drawLock_ is not recursive, so the
 * helpers called under it must not take it again.
 */
#include "streetview/engine/world.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/gl/gles.hpp"
#include "streetview/engine/animation.hpp"
#include "streetview/engine/es_renderer.hpp"
#include "streetview/engine/foothold.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/loading_overlay.hpp"
#include "streetview/engine/model_adapter.hpp"
#include "streetview/engine/overlay_manager.hpp"
#include "streetview/engine/pic_file_mgr.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/engine/tip_model.hpp"
#include "streetview/engine/tweens.hpp"

namespace {
constexpr double kFrameInterval = 1.0 / 60;
constexpr int32_t kWaitFrames = 180;
}  // namespace

// Members are built in the order of their declaration, so the parts that get this here are
// constructed before camera_, textureMgr_, tasks_ and drawLock_. Their constructors may keep the
// pointer but must not use those members through it.
World::World(bool retina, bool esFlag)
    : renderer_(std::make_unique<ESRenderer>(this)),
      picFiles_(std::make_unique<PicFileMgr>()),
      overlays_(std::make_unique<sv::OverlayManager>()),
      network_(std::make_unique<NetworkMgr>(this, SVEndpoints{})),
      footholds_(std::make_unique<FootholdMgr>(this, esFlag ? 1 : 0)),
      animations_(std::make_unique<sv::CSvAnimationManager>()),
      esFlag_(esFlag) {
  camera_.SetRetina(retina);
}

// In the order that keeps every part's references valid: animated objects and tweens first,
// then the footholds (which take their overlays out of the manager), the cache (which writes
// its index), the requests (task 3 on the way) and finally the textures.
World::~World() {
  delete tip_;
  DeleteFling();
  DeleteZoomTween();
  delete loading_;
  loading_ = nullptr;
  // Reset by hand because members otherwise go in reverse order of declaration, which would
  // destroy tasks_ and textureMgr_ before the footholds and overlays.
  footholds_.reset();
  overlays_.reset();
  picFiles_.reset();
  renderer_.reset();
  animations_.reset();
  network_.reset();
}

void World::DeleteFling() {
  delete fling_;
  fling_ = nullptr;
}

void World::DeleteZoomTween() {
  delete zoomTween_;
  zoomTween_ = nullptr;
}

// The common end of a walk, a wait or message 0 with a loaded panorama. Clearing firstShow_ lets
// later walks draw the current panorama behind the panel.
void World::ShowLoaded() {
  camera_.ResetZoom();
  SetNeedsRedraw(true);
  state_ = 0;
  firstShow_ = false;
}

void World::AddDropAnimation(sv::OverlayItem* item, void (*completion)(int, int), int argument) {
  auto* animation = new sv::CDropDownAnimation(this, item);
  animation->SetCompletion(completion, argument);
  animations_->Add(animation);
}

// frameTime reaches the animation manager only; the panel, the tweens and the wait count calls of
// Update instead, so they slow down when frames are dropped.
void World::Update(double frameTime) {
  animations_->StepAll(frameTime);
  if (state_ == 5) {
    // kWaitFrames / 60 is the integer 3, so the wait ends once waitFrames_ is 181 (181 / 60.0 =
    // 3.02); 180 gives exactly 3 and still waits.
    if (waitFrames_ / 60.0 > kWaitFrames / 60) {
      std::lock_guard lock(drawLock_);
      if (loaded_) {
        ShowLoaded();
      } else {
        // A loading scene kept from an earlier wait is shown at once. Otherwise the view is asked
        // for it and answers with message 16, which builds it in ShowLoading.
        if (loading_) {
          ShowLoading();
          PostTask(SVTaskLoadingWaitEnded);
        } else {
          PostTask(SVTaskShowLoadingWanted);
        }
        SetNeedsRedraw(true);
      }
    } else {
      ++waitFrames_;
    }
  } else if (state_ == 2) {
    if (tip_ && tip_->Step() == 1) {
      PostTask(SVTaskAnimationEnded);
      // Hide allows the next walk to capture a fresh picture, since Capture works once until Hide.
      tip_->Hide();
      std::lock_guard lock(drawLock_);
      if (loaded_) {
        ShowLoaded();
      } else {
        state_ = 5;
        waitFrames_ = 0;
        SetNeedsRedraw(true);
      }
    }
    // Fling and zoom stand still during the walk and go on from the same frame count afterwards.
    return;
  }
  if (fling_ && fling_->Step() == 1) {
    DeleteFling();
    PostTask(SVTaskAnimationEnded);
  }
  if (zoomTween_ && zoomTween_->Step() == 1) {
    PostTask(SVTaskNetworkTypeWanted);
    DeleteZoomTween();
    PostTask(SVTaskAnimationEnded);
  }
}

// Returns 0 and changes nothing while another walk runs. A non-zero offset starts in state 1, so
// that the next Draw captures the old picture first; a zero offset goes straight to state 2 with
// nothing to capture and only lets the duration pass.
int World::StartTip(const float offset[2], int32_t durationMilliseconds) {
  if (GesturesBlocked()) return 0;
  if (!tip_) {
    tip_ = new TIPModel(this);
    tip_->Build();
  }
  if (offset[0] != 0 || offset[1] != 0) {
    float width = 5.0f;
    {
      // The request thread changes the foothold cache under drawLock.
      std::lock_guard lock(drawLock_);
      Foothold* newest = footholds_->Newest();
      if (newest && newest->Info()) width = newest->Info()->CurrentRoadWidth();
    }
    (void)width;  // the panel keeps its own shape; the width only tells the road apart
    tip_->SetTarget(offset[0], offset[1], static_cast<float>(camera_.ClampPitch(camera_.Pitch())));
    state_ = 1;
  } else {
    state_ = 2;
  }
  PostTask(SVTaskAnimationStarted);
  tip_->SetInterval(kFrameInterval);
  tip_->SetDuration(durationMilliseconds);
  return 1;
}

// The caller holds drawLock_, as Update and message 16 do. The scene is built on first use and
// kept until low memory or the end of the World; without a model it is still created.
void World::ShowLoading() {
  if (!loading_) {
    StreetInfo info;
    std::strcpy(info.mlevel0, "4*8");
    ModelAdapter* model = footholds_->GetModel(0, 0, 80, info);
    loading_ = new LoadingOverlay(this);
    if (model) loading_->SetModel(*model);
    loading_->ApplyTextures();
  }
  state_ = 3;
  firstShow_ = false;
  SetNeedsRedraw(true);
  const SVEventRecord event{4, 0};
  PostTask(SVTaskEvent, &event, sizeof(event));
  // The view asks for the loading screen a moment after the wait ran out; a panorama that loaded
  // in between reported itself before there was a loading screen to end, and would never again.
  if (loaded_) SetLoaded(true);
}

// Outside state 3 only the flag is stored, and Update or message 0 looks at it later. In state 3
// the change to 4 leaves the camera reset to the next Draw.
void World::SetLoaded(bool loaded) {
  loaded_ = loaded;
  if (loaded && state_ == 3) {
    state_ = 4;
    SetNeedsRedraw(true);
    PostTask(SVTaskLoadedAfterLoading);
    const SVEventRecord event{5, 0};
    PostTask(SVTaskEvent, &event, sizeof(event));
  }
}

void World::SendTitle(const Foothold* foothold) {
  if (!foothold || !foothold->Info()) return;
  const StreetInfo* info = foothold->Info();
  const Road* road = info->CurrentRoad();
  // A missing road or one named "na" in any letter case gives way to the scenic name. If the
  // chosen title is empty, the task goes out with null data and length 0.
  const char* title = road && strcasecmp(road->name, "na") != 0 ? road->name : info->scenic_name;
  const auto length = static_cast<int32_t>(std::strlen(title));
  PostTask(SVTaskTitle, length > 0 ? title : nullptr, length);
}

void World::SetBlending(bool on) {
  if (on) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
}

void World::Draw(void* frame) {
  glMatrixMode(GL_MODELVIEW);
  Camera::LoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Narrowed to float before the comparison, because the last values are floats; a double such as
  // 0.1 would differ from its stored copy on every frame.
  const auto yaw = static_cast<float>(camera_.Yaw());
  const auto pitch = static_cast<float>(camera_.Pitch());
  if (yaw != lastYaw_ || pitch != lastPitch_) {
    // This lock ends with the block, before the one for the drawing below is taken.
    std::lock_guard lock(drawLock_);
    SendTitle(footholds_->Newest());
    lastYaw_ = yaw;
    lastPitch_ = pitch;
  }
  std::lock_guard lock(drawLock_);
  // Each part is drawn inside its own matrix push and pop; the camera is applied from the
  // identity each time, so that after the frame the model-view holds the camera, which the hit
  // tests of taps and presses read.
  auto drawn = [&](auto draw) {
    Camera::PushMatrix();
    draw();
    Camera::PopMatrix();
  };
  auto applyCamera = [&] {
    Camera::LoadIdentity();
    ApplyCamera();
  };
  switch (state_.load()) {
    case 1:
      applyCamera();
      drawn([&] { footholds_->DrawCurrent(frame); });
      // Captured before the app POI overlay is drawn, so the moving picture holds the panorama
      // without it.
      if (tip_) tip_->Capture();
      state_ = 2;
      drawn([&] { footholds_->DrawAppPoiOverlay(frame); });
      break;
    case 2:
      if (!firstShow_) {
        applyCamera();
        drawn([&] { footholds_->DrawCurrent(frame); });
      }
      // The panel is drawn from the identity so that it stays in front of the eye whatever way the
      // camera looks.
      Camera::LoadIdentity();
      if (tip_) drawn([&] { tip_->Draw(frame); });
      applyCamera();
      drawn([&] { footholds_->DrawAppPoiOverlay(frame); });
      break;
    case 3:
      applyCamera();
      drawn([&] {
        if (loading_) loading_->Draw(frame);
      });
      drawn([&] { footholds_->DrawRoadOverlay(frame); });
      drawn([&] { overlays_->DrawAll(frame); });
      break;
    case 4:
      // This frame shows just the cleared background; the redraw request brings the panorama with
      // the next one.
      camera_.ResetZoom();
      SetNeedsRedraw(true);
      state_ = 0;
      break;
    default:
      applyCamera();
      drawn([&] { footholds_->DrawCurrent(frame); });
      drawn([&] { overlays_->DrawAll(frame); });
      break;
  }
}

// Does more than set the matrix: with sensor state 2 it may start a pitch tween or change the
// camera's pitch. In the other states the device's pitch is added for drawing only and the camera
// keeps its own.
void World::ApplyCamera() {
  const double pitch = camera_.Pitch();
  const double yaw = camera_.Yaw();
  const double dYaw = deviceMotion_.yaw;
  const double dPitch = deviceMotion_.pitch;
  double used = pitch;
  if (deviceMotion_.trueSensorState != 2) {
    turnCount_ = 0;
    used = camera_.ClampPitch(pitch + dPitch);
  } else if (!fling_) {
    const auto target = static_cast<float>(camera_.ClampPitch(static_cast<float>(dPitch)));
    // The first two tweens start at a difference above 1, later ones above 5. With the pitch at 10
    // and a target of 13, turnCount_ 0 starts a tween, while turnCount_ 2 sets 13 directly.
    const double limit = turnCount_ < 2 ? 1.0 : 5.0;
    if (std::fabs(target - pitch) > limit) {
      fling_ = new sv::FlingTweenParam(this, static_cast<float>(pitch), target);
      PostTask(SVTaskAnimationStarted);
      fling_->SetInterval(kFrameInterval);
      ++turnCount_;
    } else {
      camera_.SetPitch(target);
      used = target;
    }
  }
  Camera::Rotate(used, 1, 0, 0);
  Camera::Rotate(yaw - dYaw, 0, 1, 0);
  Camera::Translate(0, -2, 0);
}

void World::Drag(float dx, float dy) {
  if (GesturesBlocked()) return;
  const int points = camera_.Viewport()[3] / (camera_.IsRetina() ? 2 : 1);
  if (points <= 0) return;
  // Field of view per point of height: 60 over 600 points is 0.1, so a drag of 20 points turns by
  // 2. Steps up to 0.1, such as half a point here, are dropped as jitter.
  const float k = camera_.FieldOfView() / static_cast<float>(points);
  const float pitchStep = dy * k;
  const float yawStep = dx * k;
  camera_.AddPitch(std::fabs(pitchStep) <= 0.1f ? 0 : pitchStep);
  camera_.AddYaw(std::fabs(yawStep) <= 0.1f ? 0 : yawStep);
  SetNeedsRedraw(true);
}

void World::Fling(float vx, float vy) {
  if (GesturesBlocked()) return;
  // The replaced tween reports its end first, so each started task keeps its ended one.
  if (fling_) {
    DeleteFling();
    PostTask(SVTaskAnimationEnded);
  }
  fling_ = new sv::FlingTweenParam(this, vx, vy, camera_.FieldOfView(), static_cast<float>(camera_.Viewport()[2]),
                                   static_cast<float>(camera_.Viewport()[3]));
  PostTask(SVTaskAnimationStarted);
  fling_->SetInterval(kFrameInterval);
}

void World::Pinch(float x, float y, float scale) {
  if (GesturesBlocked()) return;
  if (scale != 1.0f) {
    const int divisor = camera_.IsRetina() ? 2 : 1;
    const double w = camera_.Viewport()[2] / divisor;
    const double h = camera_.Viewport()[3] / divisor;
    const double a = camera_.Aspect();
    const double side = a <= 1 ? w * a : (a != 0 ? h / a : h);
    // A scale above 1 gives a negative amount: with a side of 200, a scale of 1.5 makes -0.5 x 200
    // x 0.3 = -30.
    const auto amount = static_cast<float>((1 - scale) * side * static_cast<double>(0.3f));
    if (x != 0 || y != 0) {
      camera_.ZoomAt(amount, x, y);
    } else {
      camera_.ZoomBy(amount);
    }
    SetNeedsRedraw(true);
  }
  PostTask(SVTaskNetworkTypeWanted);
}

void World::DoubleTap(float x, float y) {
  if (GesturesBlocked()) return;
  const float amount = camera_.IsMaxZoom() ? camera_.ZoomOutStep() : camera_.ZoomInStep();
  if (amount == 0) return;
  if (zoomTween_) {
    DeleteZoomTween();
    PostTask(SVTaskAnimationEnded);
  }
  // An amount of -20 becomes steps built from -2 and a total of 20; the total must be positive
  // because the tween sums absolute steps.
  zoomTween_ = new sv::ZoomTweenParam(this, amount / 10, 0, std::fabs(amount), x, y);
  PostTask(SVTaskAnimationStarted);
  zoomTween_->SetInterval(kFrameInterval);
}

// The request thread replaces overlays under drawLock, so the taps look under it too; the hit
// item is clicked after the lock is given back (an arrow walks, which starts a position under
// the lock), holding a reference in case its overlay is replaced meanwhile.
int World::Tap(float x, float y) {
  if (GesturesBlocked()) return 0;
  sv::OverlayItem* item = nullptr;
  {
    std::lock_guard lock(drawLock_);
    item = overlays_->ItemAt(x, y);
    if (item) item->Retain();
  }
  if (!item) return 0;
  item->OnClick(x, y);
  item->Release();
  return 1;
}

int World::Press(float x, float y) {
  if (GesturesBlocked()) return 0;
  std::lock_guard lock(drawLock_);
  return overlays_->Press(x, y);
}

void World::Release() {
  if (GesturesBlocked()) return;
  std::lock_guard lock(drawLock_);
  overlays_->ResetStates();
}

// Also stops a pitch tween begun by ApplyCamera, which uses the same pointer; a zoom runs on.
void World::StopFling() {
  if (!fling_) return;
  DeleteFling();
  PostTask(SVTaskAnimationEnded);
}

// On an early return the record stays untouched, so ready tells whether there is a picture. The
// pixels come from malloc and pass to the holder of the record.
void World::Snapshot(SVSnapshotRecord* record) {
  if (!record) return;
  const int w = camera_.Viewport()[2];
  // GL reads from the bottom row up, so the 20 points left out are at the top. A retina viewport
  // of 640 x 960 gives 640 x 920.
  const int h = camera_.Viewport()[3] - (camera_.IsRetina() ? 40 : 20);
  if (w <= 0 || h <= 0) return;
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
  if (!pixels) return;
  {
    std::lock_guard lock(drawLock_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  record->pixels = pixels;
  record->width = w;
  record->height = h;
  record->ready = 1;
  record->byteSize = static_cast<int32_t>(bytes);
}

void World::OnLowMemory() {
  std::lock_guard lock(drawLock_);
  footholds_->OnLowMemory();
  // In state 3 Draw still needs the loading scene; in other states ShowLoading can build it again.
  if (state_ != 3) {
    delete loading_;
    loading_ = nullptr;
  }
}

// The caller holds drawLock_, since the current foothold may be switched meanwhile. Without a
// loaded one the requested position is reported, and roadName stays as the caller set it.
void World::FillStreetViewInfo(_StreetViewInfo* info) {
  info->heading = static_cast<float>(camera_.Yaw());
  info->pitch = static_cast<float>(camera_.Pitch());
  info->zoom = camera_.ZoomLevel();
  const Foothold* current = footholds_->Current();
  if (current && current->Info()) {
    const StreetInfo* street = current->Info();
    info->svid = street->svid;
    info->pointX = street->x;
    info->pointY = street->y;
    info->parkViewName = street->append_addr;
    const Road* road = street->CurrentRoad();
    if (road && road->name[0] != '\0' && strcasecmp(road->name, "na") != 0) info->roadName = road->name;
  } else {
    info->svid = footholds_->RequestedSvid();
    info->pointX = footholds_->RequestedX();
    info->pointY = footholds_->RequestedY();
  }
}

void SVWorldPostTask(World* world, int32_t code, const void* data, int32_t length) {
  if (world) world->PostTask(code, data, length);
}
