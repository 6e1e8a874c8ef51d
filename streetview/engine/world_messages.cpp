// The World's message table: what each numbered message of the view does in the engine.
#include <cstdlib>
#include <cstring>

#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/image_loading.hpp"
#include "streetview/engine/road_overlay.hpp"
#include "streetview/engine/world.hpp"

namespace {

// Copies a payload of a fixed record type; false when the view sent less than the record.
template <typename T>
bool readRecord(const void* data, int32_t length, T* out) {
  // A longer payload is accepted and its rest ignored. Copying with memcpy means the view's bytes
  // need no alignment, and on false the output is left as it was.
  if (!data || length < static_cast<int32_t>(sizeof(T))) return false;
  std::memcpy(out, data, sizeof(T));
  return true;
}

// Takes over the pixels, which must come from malloc: they are freed here even when the size or
// the icon id is out of range and nothing is uploaded.
void uploadIcon(World& world, int32_t iconId, uint8_t* pixels, int width, int height, int flag, int format) {
  if (!pixels) return;
  if (width > 0 && height > 0 && iconId >= 0 && iconId < TextureMgr::kSlotCount) {
    TextureMgr& textures = world.GetTextureMgr();
    const int texture = textures.Generate();
    UploadTexture(texture, pixels, width, height, flag, format);
    textures.SetSlot(iconId, texture, width, height);
  }
  std::free(pixels);
}

}  // namespace

// Payloads are copied out before use, except for messages 8 and 9, where data points to a record
// of the view that the engine fills in. A payload that is too short makes its message do nothing,
// apart from message 12.
_LibToAppTaskInfo* World::HandleMessage(int32_t code, const void* data, int32_t length) {
  switch (code) {
    case 0:
      if (loaded_) {
        ShowLoaded();
      } else {
        // Not loaded yet: a zero offset runs the walk state for a second without a captured
        // picture, after which Update shows the panorama or begins the wait.
        const float offset[2] = {0, 0};
        StartTip(offset, 1000);
      }
      break;
    case 1: {
      SVReplyRecord reply;
      if (readRecord(data, length, &reply) && reply.reply) reply.reply(reply.context, reply.status, reply.data, reply.length);
      break;
    }
    case 2: {
      SVIconRecord icon;
      if (readRecord(data, length, &icon)) uploadIcon(*this, icon.iconId, icon.pixels, icon.width, icon.height, esFlag_ ? 1 : 0, icon.pixelFormat);
      break;
    }
    case 3: footholds_->Retry(); break;
    case 4: {
      float angles[2];
      if (!data || length < static_cast<int32_t>(sizeof(angles))) break;
      std::memcpy(angles, data, sizeof(angles));
      // The pitch comes first in the payload and the yaw second, here and in message 5.
      camera_.SetYaw(angles[1]);
      camera_.SetPitch(angles[0]);
      camera_.SetChanged(true);
      break;
    }
    case 5: {
      double deltas[2];
      if (!data || length < static_cast<int32_t>(sizeof(deltas))) break;
      std::memcpy(deltas, data, sizeof(deltas));
      camera_.AddYaw(deltas[1]);
      camera_.AddPitch(deltas[0]);
      break;
    }
    case 6: {
      // The sender must use the same layout, including any padding the platform puts between the
      // int32_t and the first double.
      struct {
        int32_t screenOrientation;
        double a;
        double b;
        int32_t mode;
      } motion;
      if (!readRecord(data, length, &motion)) break;
      camera_.AddYaw(-motion.a);
      // Mode 2 carries an absolute pitch, other modes a change: at pitch 10 a value of 5 gives 5
      // in mode 2 and 15 otherwise.
      camera_.SetPitch(motion.mode == 2 ? motion.b : static_cast<double>(static_cast<float>(camera_.Pitch() + motion.b)));
      break;
    }
    case 7: {
      SVTargetPoiRecord target;
      if (readRecord(data, length, &target)) {
        // The view's bytes may fill the whole field, so the last one is overwritten to end the
        // string.
        target.name[sizeof(target.name) - 1] = '\0';
        target.svid[sizeof(target.svid) - 1] = '\0';
        footholds_->SetTarget(target);
      }
      break;
    }
    case 8: Snapshot(static_cast<SVSnapshotRecord*>(const_cast<void*>(data))); break;
    case 9:
      if (data) {
        // The request thread switches the current panorama under the draw lock.
        std::lock_guard lock(drawLock_);
        FillStreetViewInfo(static_cast<_StreetViewInfo*>(const_cast<void*>(data)));
      }
      break;
    case 11: {
      if (!data) break;
      int width = 0, height = 0;
      uint8_t* pixels = LoadImageFile(static_cast<const char*>(data), &width, &height);
      // For this message length carries the icon id, not a size.
      uploadIcon(*this, length, pixels, width, height, esFlag_ ? 1 : 0, 0);
      break;
    }
    case 12: {
      double frameTime = 0;
      if (data && length >= static_cast<int32_t>(sizeof(double))) std::memcpy(&frameTime, data, sizeof(double));
      // Update runs first so that tasks it posts can already be returned by this call. One
      // deferred callback runs per message, and the task returned stays queued until message 13
      // removes it.
      Update(frameTime);
      RunNextCallback();
      return PeekTask();
    }
    case 13: PopTask(); break;
    case 14: {
      SVLabelTextureRecord label;
      if (!readRecord(data, length, &label) || label.kind == 1) break;
      std::lock_guard lock(drawLock_);
      footholds_->OnLabelTexture(&label);
      break;
    }
    case 15: {
      SVRoadNameRecord name;
      if (!readRecord(data, length, &name)) break;
      name.name[sizeof(name.name) - 1] = '\0';
      std::lock_guard lock(drawLock_);
      footholds_->SetRoadNameTexture(&name);
      break;
    }
    case 16: {
      // Under the lock the request thread reports a loaded panorama under.
      std::lock_guard lock(drawLock_);
      ShowLoading();
      break;
    }
    case 17: {
      // The request thread changes the current foothold under the lock.
      std::lock_guard lock(drawLock_);
      // Only whether data is null counts; its content is not read.
      footholds_->SetNetworkType(data != nullptr);
      break;
    }
    case 18:
      // Kept for ApplyCamera, which reads it on each draw; a short record leaves the previous
      // motion in place.
      if (data) readRecord(data, length, &deviceMotion_);
      break;
    case 19: footholds_->Back(); break;
    default: break;
  }
  return nullptr;
}
