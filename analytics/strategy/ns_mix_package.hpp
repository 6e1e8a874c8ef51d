#pragma once
// The mixed body: a map from a number to a body of that number's class. Replies 304 and 305
// carry several strategies in it, keyed by reply type; requests carry several upload bodies,
// keyed by request type. On the wire one field, tag 0: a map from 32-bit integer to the bytes of
// each body. One thread at a time.
#include <map>
#include <memory>

#include "analytics/net/ana_body_protocols.hpp"

class NSMixPackage : public AnaNSObjTransToVsxBufferProtocol, public AnaLocalObjInitWithKibProtocol {
 public:
  struct Element {
    std::shared_ptr<AnaNSObjTransToVsxBufferProtocol> request;  // in a request
    std::shared_ptr<AnaLocalObjInitWithKibProtocol> reply;      // in a reply
  };

  bool setDataToBuffer(common::OutStream& out) const override;
  // Reads the map; each entry becomes an object of the reply class registered for its number
  // (entries without a class, or whose body does not read, are dropped). A malformed map logs
  // its error and leaves the package empty.
  bool initLocalObjWithKibBuffer(common::InStream& in) override;

  std::map<int, Element> mixMap;
};
