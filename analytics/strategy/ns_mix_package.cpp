/*
 * Packs several numbered bodies into one map of bytes, and unpacks such a map into reply objects
 * through the factories of AnaProtocolDataRegister. Each body has a stream of its own, so an
 * element that cannot be handled is left out without disturbing its neighbours.
 */
#include "analytics/strategy/ns_mix_package.hpp"

#include <exception>
#include <string>
#include <vector>

#include "analytics/ana_log.hpp"
#include "analytics/net/ana_protocol_data_register.hpp"

bool NSMixPackage::setDataToBuffer(common::OutStream& out) const {
  std::map<int, std::vector<char>> map;
  for (const auto& [number, element] : mixMap) {
    if (!element.request) {
      AnaLog::line("ERROR: mix data element did not implement protocol AnaNSObjTransToVsxBufferProtocol");
      continue;
    }
    common::OutStream body;
    element.request->setDataToBuffer(body);
    map[number] = body.release();
  }
  out.write(map, 0);
  return true;
}

bool NSMixPackage::initLocalObjWithKibBuffer(common::InStream& in) {
  // Cleared before reading, so a reused package keeps nothing from its last body even if this one
  // fails.
  mixMap.clear();
  std::map<int, std::vector<char>> map;
  try {
    in.read(map, 0, true);
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: got AnaCommonStrategyProcesser processResponse exception ") + exception.what());
    // A malformed map still answers true; callers see the failure only as an empty mixMap.
    return true;
  }
  for (const auto& [number, bytes] : map) {
    const auto factory = AnaProtocolDataRegister::sharedInstance().getResponseObjectType(number);
    if (!factory) continue;
    auto body = factory();
    common::InStream element(bytes.data(), bytes.size());
    bool read = false;
    try {
      read = body && body->initLocalObjWithKibBuffer(element);
    } catch (const std::exception&) {
      // A decode exception is caught per element, so the loop goes on with the next number.
      read = false;
    }
    if (!read) {
      AnaLog::line("ERROR: mix data element did not implement protocol AnaLocalObjInitWithKibProtocol");
      continue;
    }
    mixMap[number].reply = std::move(body);
  }
  return true;
}
