#pragma once
// Draws the six cube faces of a sample panorama as a simple synthetic scene seen from 2 m above
// the street: a sky that lightens towards the horizon, the pavement, each road through the
// position as an asphalt band with its markings along its true bearing, and each named place as
// a block of a height and colour of its own at its true bearing and distance, nearer ones in
// front. Faces are in the engine's order: front (north), right (east), back (south), left
// (west), top, bottom; seen from the centre each runs left to right and top to bottom, the top
// face continuing upwards from the front face's top edge and the bottom face downwards from its
// bottom edge.
//
// Pure functions of the site; any thread.
#include <cstdint>
#include <vector>

#include "service/streetview/panorama_sites.hpp"

enum class CubeFace : int { Front = 0, Right = 1, Back = 2, Left = 3, Top = 4, Bottom = 5 };

// Opaque RGBA, size x size pixels, top row first.
std::vector<uint8_t> renderCubeFace(const PanoramaSite& site, CubeFace face, int size);
// The six faces side by side in face order: 6 size x size pixels, one row of faces.
std::vector<uint8_t> renderCubeStrip(const PanoramaSite& site, int faceSize);
