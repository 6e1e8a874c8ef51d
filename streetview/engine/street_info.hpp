#pragma once

#include <cstdint>

#include "map/engine/cq_array.hpp"

// The street information of one panorama position and its child records, as parsed from the
// information and photo documents (street_info_parser.hpp). Positions are the server's metres,
// angles degrees. Text fields are fixed arrays, cut at their size and always terminated.
// Every record starts zeroed. A StreetInfo owns everything in its lists.
// Not thread-safe: the foothold that owns it guards it with the World's drawLock.

struct Point {
  int32_t order = 0;  // the index on its road, or the `connected` value of a neighbour
  char svid[256] = {};
  double x = 0;
  double y = 0;
};

struct Link {
  char svid[256] = {};
  double x = 0;
  double y = 0;
  char rdid[256] = {};
};

struct Vpoint : Point {
  Vpoint() = default;
  Vpoint(const Vpoint&) = delete;
  Vpoint& operator=(const Vpoint&) = delete;
  virtual ~Vpoint();

  char id[256] = {};
  char rdid[256] = {};
  CQArray<Link*> links;
};

struct Road {
  Road() = default;
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;
  virtual ~Road();

  // The first point with exactly this svid; null when none.
  Point* FindPoint(const char* svid) const;
  // The neighbours n points back and forth along the road, by the point's `order`; see the
  // source for how the ends are treated.
  Point* PointBefore(const char* svid, int n) const;
  Point* PointAfter(const char* svid, int n) const;

  char id[256] = {};
  char name[256] = {};
  int32_t valid = 0;
  int32_t width = 0;
  CQArray<Point*> points;
};

struct Linkpoi {
  char svid[256] = {};
  double x = 0;
  double y = 0;
  char icon[64] = {};
  char name[256] = {};
};

struct Entrance {
  char reid[256] = {};
  double rex = 0;
  double rey = 0;
  char svid[256] = {};
  double svx = 0;
  double svy = 0;
  char name[256] = {};
  double h = 0;
  char icon[64] = {};
};

struct Photo {
  char name[256] = {};
  double dir = 0;
  double pitch = 0;
  char svid[256] = {};
  double x = 0;
  double y = 0;
};

class StreetInfo {
 public:
  StreetInfo() = default;
  StreetInfo(const StreetInfo&) = delete;
  StreetInfo& operator=(const StreetInfo&) = delete;
  virtual ~StreetInfo();

  // The first road (in list order) one of whose points has exactly this svid; null when none.
  Road* FindRoad(const char* svid) const;
  Road* CurrentRoad() const { return FindRoad(svid); }
  // The current road's width; 2 when the panorama lies on no road.
  float CurrentRoadWidth() const;
  void ClearPhotos();

  CQArray<Photo*> photos;
  CQArray<Linkpoi*> linkpois;
  CQArray<Point*> points;
  CQArray<Entrance*> entrances;
  CQArray<Road*> roads;
  CQArray<Vpoint*> vpoints;

  char svid[256] = {};
  float dir = 0;
  double x = 0;
  double y = 0;
  double orix = 0;
  double oriy = 0;
  char mlevel0[256] = {};
  char mlevel1[256] = {};
  char quit_name[256] = {};
  char quit_svid[256] = {};
  int32_t mln = 0;
  int32_t mcln = 0;
  char mclevel0[256] = {};
  char mclevel1[256] = {};
  char mode[256] = {};
  int32_t forward_step = 0;
  char append_addr[256] = {};
  char scenic_name[256] = {};
  char scenic_id[256] = {};
  double best_dir = 0;
  double best_pitch = 0;
};

// Deletes every element of an owning list of records, then empties it.
template <typename T>
void SVDeleteAll(CQArray<T*>& list) {
  for (int32_t i = 0; i < list.size(); ++i) delete list[i];
  list.SetSize(0);
}
