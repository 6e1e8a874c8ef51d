#pragma once
// Helpers for driving the World by hand in tests: a decoder of made-up images ("IMG w h"), street
// information documents built from a few facts, and the task queue drained into readable lines
// ("14 {2}", "0 sv?svid=A&fm=1") with the requests kept to be answered, and a world laid out on a
// view of a given size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "streetview/engine/es_renderer.hpp"
#include "streetview/engine/sv_world.hpp"
#include "streetview/engine/world.hpp"

namespace svtest {

// The camera fitted to a width x height view and the renderer's fixed state set up for it (needs
// a current GL context).
inline void layOutWorld(World& world, int width, int height) {
  world.GetCamera().SetViewport(0, 0, width, height);
  world.GetCamera().FitViewport();
  ESRenderer(&world).Setup(0, 0, width, height);
}

// "IMG w h" decodes to w x h opaque grey pixels; anything else does not decode.
inline uint8_t* fakeDecoder(const uint8_t* bytes, size_t length, int* width, int* height) {
  const std::string text(reinterpret_cast<const char*>(bytes), length);
  int w = 0, h = 0;
  if (std::sscanf(text.c_str(), "IMG %d %d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 4096 || h > 4096) return nullptr;
  auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4));
  std::memset(pixels, 128, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  *width = w;
  *height = h;
  return pixels;
}

inline std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A panorama on a straight road of svids "P0".."P<n-1>" 40 m apart eastwards, standing at
// index `at`; extra XML goes into <kxsv>.
inline std::string streetInfo(int at, int n = 3, const std::string& basicExtra = "", const std::string& extra = "") {
  std::string xml = "<kxsv><basic svid=\"P" + std::to_string(at) + "\" dir=\"0\" x=\"" + std::to_string(1000 + 40 * at) +
                    "\" y=\"2000\" orix=\"" + std::to_string(1000 + 40 * at) +
                    "\" oriy=\"2000\" forward_step=\"1\" mclevel0=\"2*12\" mclevel1=\"4*24\" " + basicExtra +
                    "/><roads><road id=\"r1\" name=\"Main\" width=\"12\"><points>";
  for (int i = 0; i < n; ++i) {
    xml += "<point order=\"" + std::to_string(i) + "\" svid=\"P" + std::to_string(i) + "\" x=\"" +
           std::to_string(1000 + 40 * i) + "\" y=\"2000\"/>";
  }
  return xml + "</points></road></roads>" + extra + "</kxsv>";
}

struct Drained {
  std::vector<std::string> lines;
  std::vector<SVRequestRecord> requests;
  std::vector<std::string> titles;  // the texts of the title tasks, in order
};

inline std::string pathOf(const char* url) {
  std::string s(url);
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

inline Drained drain(World* world) {
  Drained out;
  while (_LibToAppTaskInfo* task = world->PeekTask()) {
    std::string line = std::to_string(task->code);
    if (task->code == SVTaskRequest) {
      SVRequestRecord request;
      std::memcpy(&request, task->data, sizeof(request));
      out.requests.push_back(request);
      line += " " + pathOf(request.url);
    } else if (task->code == SVTaskEvent) {
      SVEventRecord event;
      std::memcpy(&event, task->data, sizeof(event));
      line += " {" + std::to_string(event.event) + "}";
    } else if (task->code == SVTaskTitle) {
      out.titles.emplace_back(task->data ? reinterpret_cast<const char*>(task->data) : "", task->data ? task->length : 0);
    }
    out.lines.push_back(line);
    world->PopTask();
  }
  return out;
}

inline void answer(World* world, const SVRequestRecord& request, int32_t status, const std::vector<uint8_t>& body) {
  SVReplyRecord reply;
  reply.url = request.url;
  reply.status = status;
  reply.data = body.empty() ? nullptr : body.data();
  reply.length = static_cast<int32_t>(body.size());
  reply.reply = request.reply;
  reply.context = request.context;
  SVWorldSendMessage(world, 1, &reply, sizeof(reply));
}

inline _LibToAppTaskInfo* frame(World* world) {
  double t = 0;
  return SVWorldSendMessage(world, 12, &t, sizeof(t));
}

}  // namespace svtest
