#pragma once
// Builders of small track texts for the tests.
#include <cstdio>
#include <string>
#include <string_view>

namespace testsupport {

// "$body*hh\r\n" with the right checksum.
inline std::string nmea(std::string_view body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + std::string(body) + tail;
}

// A GPX 1.1 document around the given track points.
inline std::string gpx(std::string_view points) {
  return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n<trk><trkseg>\n" + std::string(points) +
         "\n</trkseg></trk>\n</gpx>\n";
}

}  // namespace testsupport
