#pragma once
// Track files the reader must refuse, whatever their format: each names the line (0: none) and
// a piece of the message. The one test over them is in track_refusal_test.cpp; each format's file
// instantiates it with its cases.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testsupport {

struct RefusedTrack {
  const char* name;
  std::string text;
  int line;
  const char* message;
};

// Shown by name in test listings rather than as raw bytes.
inline void PrintTo(const RefusedTrack& track, std::ostream* out) { *out << track.name; }

class TrackRefusal : public testing::TestWithParam<RefusedTrack> {};

}  // namespace testsupport
