/*
 * Moves the two envelope records to and from the tagged stream, one line per field. A field's
 * number must be the same in its read and its write, because the tag is how the two sides agree on
 * it. Reading starts by resetting the record, so a reused object carries nothing over from an
 * earlier message.
 */
#include "analytics/net/common_packages.hpp"

namespace common {

void RequestPackage::resetDefautlt() { *this = RequestPackage(); }

void RequestPackage::readFrom(InStream& in) {
  resetDefautlt();
  in.read(platformId, 0, true);
  in.read(productId, 1, true);
  in.read(productVersion, 2, true);
  in.read(sdkId, 3, true);
  in.read(sdkVersion, 4, true);
  in.read(cmd, 5, true);
  in.read(sBuffer, 6, true);
  in.read(hardwareOs, 7, true);
  in.read(vop, 8, true);
  in.read(encryType, 9, true);
  in.read(zipType, 10, true);
  in.read(appVerBuild, 11, true);
  in.read(reserved, 12, true);
  in.read(bundleId, 13, true);
}

void RequestPackage::writeTo(OutStream& out) const {
  out.write(platformId, 0);
  out.write(productId, 1);
  out.write(productVersion, 2);
  out.write(sdkId, 3);
  out.write(sdkVersion, 4);
  out.write(cmd, 5);
  out.write(sBuffer, 6);
  out.write(hardwareOs, 7);
  out.write(vop, 8);
  out.write(encryType, 9);
  out.write(zipType, 10);
  out.write(appVerBuild, 11);
  out.write(reserved, 12);
  out.write(bundleId, 13);
}

void ResponsePackage::resetDefautlt() { *this = ResponsePackage(); }

void ResponsePackage::readFrom(InStream& in) {
  // Tags 4 to 6 are optional, and one that is absent keeps the value set here. A reply without
  // serverTime therefore reads as 0, not as the time of the previous reply.
  resetDefautlt();
  in.read(result, 0, true);
  in.read(cmd, 1, true);
  in.read(sBuffer, 2, true);
  in.read(gateWayIp, 3, true);
  in.read(encryType, 4, false);
  in.read(zipType, 5, false);
  in.read(serverTime, 6, false);
}

void ResponsePackage::writeTo(OutStream& out) const {
  out.write(result, 0);
  out.write(cmd, 1);
  out.write(sBuffer, 2);
  out.write(gateWayIp, 3);
  out.write(encryType, 4);
  out.write(zipType, 5);
  out.write(serverTime, 6);
}

}  // namespace common
