#pragma once
// The records exchanged with the guidance engine: fixed-layout structures copied by value. Texts
// are zero-terminated UTF-16 strings of at most 255 units in buffers of 256 units; positions are
// server units, distances whole metres.
#include <cstdint>

using RGChar = char16_t;  // one UTF-16 code unit
inline constexpr int kRouteGuidanceTextUnits = 256;

struct _RouteGuidanceMapPoint {
  int32_t x;
  int32_t y;
};

// Prompt flag bits of events and accessories: stages 1 to 4 in bits 0 to 3.
inline constexpr int32_t kRouteGuidanceApproachReported = 0x10;
inline constexpr int32_t kRouteGuidanceKeepStraightSpoken = 0x20;

struct _RouteGuidanceEventPoint {
  int32_t type;        // 1 manoeuvre; 0 in an output record: no event ahead
  int32_t action;      // junction action 0-62; 60-62 arrival
  int32_t pointIndex;  // route point of the junction
  int32_t grade;       // grade of the road leading to the junction
  RGChar roadName[kRouteGuidanceTextUnits];
  int32_t enterAction;    // 0 none, 1 onto a bridge, 2 off a bridge, 3 not onto the bridge
  int32_t formId;         // carried for the screen
  int32_t prevInterDist;  // non-zero: the close-range prompt waits until nearer than this
  int32_t distance;       // output: metres to the junction along the route
  int32_t remainDistance; // output: metres to the route end along the route
  RGChar nextName[kRouteGuidanceTextUnits];
  int32_t promptFlags;
  int32_t imageIndex;    // answer segment index, for junction images
  int32_t actionLength;  // carried for the screen
};

struct _RouteGuidanceAccessoryPoint {
  int32_t type;  // 0 none, 2 toll, 3 service area, 4 camera, 5 merging point, 6 tunnel, 8 free text
  int32_t pointIndex;
  int32_t grade;
  int32_t distance;  // output
  RGChar name[kRouteGuidanceTextUnits];
  _RouteGuidanceMapPoint point;
  int32_t cameraType;  // 1 red light, 2 monitoring, 3 fixed speed, 4 mobile speed
  int32_t value;       // camera: speed limit km/h; service area: metres to the next one
  int32_t promptFlags;
};

struct _RouteGuidanceGPSPoint {
  int32_t segmentIndex;  // output: matched segment, -1 none
  int32_t x;
  int32_t y;
  float course;  // degrees clockwise from north, -1 none
  int32_t accuracy;
  float speed;   // m/s
  int32_t time;  // seconds since 1970
};

// Callback codes.
enum : int32_t {
  kRouteGuidancePrompt = 1,
  kRouteGuidanceOffRoute = 2,
  kRouteGuidanceJunctionNear = 5,
  kRouteGuidanceJunctionPassed = 6,
  kRouteGuidanceArrival = 7,
};

using RouteGuidanceCallback = int32_t (*)(void* context, int32_t code, void* parameter);
