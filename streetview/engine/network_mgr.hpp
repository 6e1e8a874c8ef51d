#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "streetview/engine/payload_records.hpp"
#include "streetview/engine/sv_object.hpp"

// The three base addresses of the street-view servers, each ending with "/". They are settings
// of the application, which hands them to the engine at start.
struct SVEndpoints {
  std::string tile;         // thumbnails and tile batches
  std::string information;  // street information and park photo lists
  std::string image;        // park photo images
};

// The engine's only source of network traffic. It sends nothing itself: each request becomes
// task 0 with an SVRequestRecord (the URL cut at 255 characters, the reply function, its context
// and whether the answer is compressed); the view sends it and answers with message 1.
//
// Identifiers from the server are percent-escaped into the query, so that a svid can never add
// parameters or change the path. Any thread (requests queue under the task lock).
class NetworkMgr : public sv::CSVObject {
 public:
  NetworkMgr(World* world, SVEndpoints endpoints);
  // Cancels every running request (task 3).
  ~NetworkMgr() override;

  // mtype "mobile-cube" for a cube panorama, "mobile" for a sphere.
  void RequestThumb(const char* svid, const char* mtype, int level, SVReplyFunction reply, void* context);
  void RequestTiles(const char* svid, const char* mtype, const char* tiles, SVReplyFunction reply, void* context);
  void RequestStreetInfo(const char* svid, SVReplyFunction reply, void* context, int fm);
  void RequestPhotos(const char* id, SVReplyFunction reply, void* context, int fm);
  // Writes the URL of a park photo image into the buffer of 256 bytes.
  void PhotoImageUrl(const char* svid, char buffer[256]) const;
  void CancelAll();
  void SetEndpoints(SVEndpoints endpoints) { endpoints_ = std::move(endpoints); }

  static std::string EscapeQueryValue(const char* value);

 private:
  void Queue(const std::string& url, SVReplyFunction reply, void* context, uint8_t zipFlag);

  SVEndpoints endpoints_;
};
