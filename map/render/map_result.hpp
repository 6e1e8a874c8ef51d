#pragma once
// Result codes shared by the map data manager and the renderer's flat interface.
enum MapRenderResult : int {
  MapRenderOK = 0,
  MapRenderBadArgument = -1,     // bad argument, rejected block packet, no data level
  MapRenderNoConfig = -9,        // "mapconfig.dat" or its style table missing or unreadable
  MapRenderBlockMissing = -18,   // block not available yet: to be downloaded
  MapRenderNoCity = -19,         // no city covers the rectangle's centre
};
