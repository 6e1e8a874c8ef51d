#pragma once
// The sample city's panoramas as tools/streetview_panoramas/make_panoramas.py chose them: each
// position on the map (server metres) with the roads through it and the named places around it.
//
// Plain values, read once; any thread afterwards.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PanoramaRoad {
  std::string name;
  int widthMeters = 0;
  double bearingDegrees = 0;  // of the road's direction, 0 to 180
  double eastMeters = 0;      // the road's nearest point relative to the panorama
  double northMeters = 0;
};

struct PanoramaPlace {
  std::string name;
  double bearingDegrees = 0;
  double distanceMeters = 0;
};

struct PanoramaSite {
  std::string svid;
  double x = 0;
  double y = 0;
  std::vector<PanoramaRoad> roads;
  std::vector<PanoramaPlace> places;
};

struct PanoramaSites {
  std::string roadName;  // the street the panoramas follow, in order
  std::vector<PanoramaSite> sites;

  // From the JSON file; nothing (with the reason) when it is missing or malformed.
  static std::optional<PanoramaSites> load(const std::string& path, std::string& error);
  static std::optional<PanoramaSites> parse(std::string_view json, std::string& error);

  const PanoramaSite* find(std::string_view svid) const;
  // The index of the site in the walk along the street; -1 when unknown.
  int indexOf(std::string_view svid) const;
};
