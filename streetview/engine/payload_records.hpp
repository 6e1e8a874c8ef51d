#pragma once

#include <cstdint>

// The records that cross between the engine and the view, as flat zero-filled structures with
// fixed text fields. The engine copies each whole by its size.

struct Photo;
struct StreetInfo;

// The reply function of a request: (context, status, data, length); status 0 success with the
// answer's bytes (inflated when the request's zip flag was 1), 1 failure, 2 cancelled.
using SVReplyFunction = void (*)(void* context, int32_t status, const uint8_t* data, int32_t length);

enum SVReplyStatus : int32_t { SVReplySuccess = 0, SVReplyFailure = 1, SVReplyCancelled = 2 };

// Task 0: a request for the view to send.
struct SVRequestRecord {
  char url[256] = {};
  SVReplyFunction reply = nullptr;
  void* context = nullptr;
  uint8_t zipFlag = 0;
};

// Message 1, filled by the view.
struct SVReplyRecord {
  const char* url = nullptr;
  int32_t status = 0;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  SVReplyFunction reply = nullptr;
  void* context = nullptr;
};

// Message 2: an icon bitmap for a texture slot; the engine frees the pixels.
struct SVIconRecord {
  int32_t iconId = 0;
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t flag = 0;
  int32_t pixelFormat = 0;
};

// Message 8, filled by the engine: RGBA rows bottom-up, owned by the caller afterwards.
struct SVSnapshotRecord {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t ready = 0;
  int32_t byteSize = 0;
};

// Message 9, filled by the engine; the pointers point into engine memory and stay valid until
// the panorama changes.
struct _StreetViewInfo {
  float heading = 0;
  float pitch = 0;
  int32_t zoom = 0;
  const char* svid = nullptr;
  const char* roadName = nullptr;
  double pointX = 0;
  double pointY = 0;
  const char* parkViewName = nullptr;
};

// Task 17 and message 14: a label that needs a bitmap of its text.
struct SVLabelTextureRecord {
  const char* text = nullptr;
  int32_t textLength = 0;
  StreetInfo* info = nullptr;
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  void* item = nullptr;
  int32_t kind = 0;  // 0 the target POI, 2 an entrance, 3 a link POI
  const char* icon = nullptr;
};

// Message 18.
struct SVDeviceMotionRecord {
  bool bDeviceMotion = false;
  double yaw = 0;
  double pitch = 0;
  double roll = 0;
  int32_t screenOrientation = 0;
  int32_t trueSensorState = 0;  // 2: the sensor gives an absolute pitch
  int32_t nChangeTimes = 0;
};

// Task 22 carries count of these one after the other.
struct SVParkPhotoRecord {
  double dir = 0;
  const Photo* photo = nullptr;
  double pitch = 0;
  const char* svid = nullptr;
  double x = 0;
  double y = 0;
  int32_t zoom = 0;
  char imageUrl[256] = {};
};

// The payload of the engine notification "SVNotificationStartStreetViewBySvid".
struct SVStartNotificationRecord {
  const char* svid = nullptr;
  double x = 0;
  double y = 0;
  uint8_t animate = 0;
  int32_t kind = 0;  // 2 an entrance marker, 3 a link POI marker
};

// Task 14.
struct SVEventRecord {
  int32_t event = 0;
  int32_t value = 0;
};

// Engine-to-app task codes.
enum SVTaskCode : int32_t {
  SVTaskRequest = 0,
  SVTaskRequestFailed = 1,
  SVTaskDataFailed = 2,
  SVTaskCancelAll = 3,
  SVTaskAnimationStarted = 4,
  SVTaskAnimationEnded = 5,
  SVTaskLoadingWaitEnded = 6,
  SVTaskLoadedAfterLoading = 7,
  SVTaskShowLoadingWanted = 9,
  SVTaskTitle = 10,
  SVTaskTileFailed = 13,
  SVTaskEvent = 14,
  SVTaskNetworkTypeWanted = 15,
  SVTaskLabelBitmap = 17,
  SVTaskRoadNameBitmap = 18,
  SVTaskMarkerClicked = 19,
  SVTaskShowQuit = 20,
  SVTaskHideQuit = 21,
  SVTaskParkPhotos = 22,
};
