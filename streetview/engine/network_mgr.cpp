/*
 * Turns requests for thumbnails, tiles, street information and photos into URLs and posts each as
 * a World task. The request methods differ in their address and zip flag and share Queue; string
 * values from callers pass through EscapeQueryValue first. PhotoImageUrl only writes a URL and
 * queues nothing.
 */
#include "streetview/engine/network_mgr.hpp"

#include <cstdio>

#include "streetview/engine/sv_string.hpp"
#include "streetview/engine/world.hpp"

NetworkMgr::NetworkMgr(World* world, SVEndpoints endpoints) : sv::CSVObject(world), endpoints_(std::move(endpoints)) {}

// The cancel is itself a posted task, so world_ must still take tasks when this runs.
NetworkMgr::~NetworkMgr() { CancelAll(); }

// Unreserved characters pass; everything else (including "&", "=", "#", "/", "?" and bytes
// beyond ASCII) becomes %XX.
std::string NetworkMgr::EscapeQueryValue(const char* value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = value ? value : ""; *p; ++p) {
    // Plain char may be signed; unsigned keeps the shift below within 0 to 15, so byte 0xE4
    // becomes %E4.
    const auto c = static_cast<unsigned char>(*p);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == '*' || c == ',') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void NetworkMgr::Queue(const std::string& url, SVReplyFunction reply, void* context, uint8_t zipFlag) {
  SVRequestRecord record;
  SVCopyField(record.url, url.c_str());
  record.reply = reply;
  // Passed on as a bare pointer: the object behind it has to live until the reply has run or the
  // request is cancelled.
  record.context = context;
  record.zipFlag = zipFlag;
  SVWorldPostTask(world_, SVTaskRequest, &record, sizeof(record));
}

void NetworkMgr::RequestThumb(const char* svid, const char* mtype, int level, SVReplyFunction reply, void* context) {
  Queue(endpoints_.tile + "mthumb?svid=" + EscapeQueryValue(svid) + "&x=0&y=0&level=" + std::to_string(level) +
            "&size=0&mtype=" + EscapeQueryValue(mtype),
        reply, context, 0);
}

void NetworkMgr::RequestTiles(const char* svid, const char* mtype, const char* tiles, SVReplyFunction reply,
                              void* context) {
  Queue(endpoints_.tile + "multile?svid=" + EscapeQueryValue(svid) + "&tiles=" + EscapeQueryValue(tiles) +
            "&mtype=" + EscapeQueryValue(mtype),
        reply, context, 0);
}

void NetworkMgr::RequestStreetInfo(const char* svid, SVReplyFunction reply, void* context, int fm) {
  // fm is used twice, in the query and as the zip flag that says whether the answer is compressed,
  // so it must be 0 or 1 to keep the two in step.
  Queue(endpoints_.information + "sv?svid=" + EscapeQueryValue(svid) + (fm == 1 ? "&fm=1" : "&fm=0"), reply, context,
        static_cast<uint8_t>(fm));
}

void NetworkMgr::RequestPhotos(const char* id, SVReplyFunction reply, void* context, int fm) {
  Queue(endpoints_.information + "photos?id=" + EscapeQueryValue(id) + (fm == 1 ? "&fm=1" : "&fm=0") + "&output=xml",
        reply, context, static_cast<uint8_t>(fm));
}

void NetworkMgr::PhotoImageUrl(const char* svid, char buffer[256]) const {
  const std::string url = endpoints_.image + "image?svid=" + EscapeQueryValue(svid) + "&source=vurn&type=exhibit";
  SVStrlcpy(buffer, url.c_str(), 256);
}

void NetworkMgr::CancelAll() { SVWorldPostTask(world_, SVTaskCancelAll, nullptr, 0); }
