#pragma once
// The XML answers of the street-view information server for the sample panoramas: the street
// information of one panorama (root "kxsv") and the photo list of the street (root "photos"),
// in the forms the engine's parser reads.
//
// Pure functions; any thread.
#include <string>

#include "service/streetview/panorama_sites.hpp"

// The cube grids the sample panoramas are cut into: level 0 is 2 rows of 2 tiles per face
// (faces of 512 pixels), level 1 is 4 rows of 4 per face (1024 pixels); tiles are 256 pixels.
struct CubeGrid {
  int columnsPerFace;
  int rows;
  int faceSize;
};
inline constexpr CubeGrid kCubeGrids[2] = {{2, 2, 512}, {4, 4, 1024}};
inline constexpr int kTileSize = 256;
inline constexpr int kThumbnailFaceSize = 128;
// The id under which the street's photo list is asked for ("photos?id=…").
inline constexpr const char* kSampleScenicId = "hefei-changjiang";

// The scenic area among the sample panoramas: the last two of the walk (when there are at least
// five) lie inside it, and the one before them is its gate, whose information carries the
// entrance marker. Inside, each panorama names the gate as the way out ("quit_svid") and its
// address gives the scene's name after a comma; the photo list holds the area's scenes.
struct ScenicArea {
  std::string name;
  int gateIndex = -1;   // -1: the sample has no area
  int firstIndex = -1;  // the area's panoramas run from here to the end of the walk
  bool contains(int index) const { return firstIndex >= 0 && index >= firstIndex; }
};
ScenicArea scenicAreaOf(const PanoramaSites& sites);
// The scene's name of a panorama: its nearest named place, else the street's name.
std::string sceneName(const PanoramaSites& sites, const PanoramaSite& site);

std::string streetInfoDocument(const PanoramaSites& sites, const PanoramaSite& site);
std::string photosDocument(const PanoramaSites& sites);
