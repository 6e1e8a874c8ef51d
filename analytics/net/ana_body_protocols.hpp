#pragma once
// What module bodies do inside the envelope: a request body writes its record's fields into an
// output stream of the SDK's serialisation; a reply body reads its fields from an input stream over
// the reply body.
#include "analytics/net/common_packages.hpp"

class AnaNSObjTransToVsxBufferProtocol {
 public:
  virtual ~AnaNSObjTransToVsxBufferProtocol() = default;
  // Writes the body's fields; false when the body writes nothing (the request then goes out
  // with an empty body).
  virtual bool setDataToBuffer(common::OutStream& out) const = 0;
};

class AnaLocalObjInitWithKibProtocol {
 public:
  virtual ~AnaLocalObjInitWithKibProtocol() = default;
  // Reads the object's fields (the cursor at the body's start); false when the object cannot
  // take a body. May raise the serialisation's exceptions on malformed input.
  virtual bool initLocalObjWithKibBuffer(common::InStream& in) = 0;
};
