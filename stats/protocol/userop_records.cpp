/*
 * Maps each statistics and configuration record to and from numbered tags. Every writeTo has a
 * matching readFrom, and the two must agree on tag and type for each field, or the peer misreads
 * the record. Each readFrom resets the record before reading, so values from an earlier use cannot
 * survive where an optional field is absent. Nested records and lists go through the same stream
 * calls as plain fields.
 */
#include "stats/protocol/userop_records.hpp"

namespace userop {

void CityInfo::resetDefautlt() { *this = {}; }
void CityInfo::readFrom(Input& in) {
  resetDefautlt();
  in.read(strAreaCode, 0, false);
  in.read(strCityName, 1, false);
  in.read(strCityId, 2, false);
}
void CityInfo::writeTo(Output& out) const {
  out.write(strAreaCode, 0);
  out.write(strCityName, 1);
  out.write(strCityId, 2);
}

void UserActionRequest::resetDefautlt() { *this = {}; }
// No field is required, so a request lacking some tags still decodes, with the defaults in their
// place.
void UserActionRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(iCanWrite, 0, false);
  in.read(iReserved, 1, false);
  in.read(strAppVersion, 2, false);
  in.read(vUaLog, 3, false);
  in.read(stCity, 4, false);
  in.read(strModel, 5, false);
  in.read(strScreen, 6, false);
  // Read through the unsigned call to match writeUInt32 below; a version such as 3000000000 does
  // not fit a signed 32-bit int.
  in.readUInt32(uAdvSplashVersion, 7, false);
  in.read(strUvLog, 8, false);
}
void UserActionRequest::writeTo(Output& out) const {
  out.write(iCanWrite, 0);
  out.write(iReserved, 1);
  out.write(strAppVersion, 2);
  out.write(vUaLog, 3);
  out.write(stCity, 4);
  out.write(strModel, 5);
  out.write(strScreen, 6);
  out.writeUInt32(uAdvSplashVersion, 7);
  out.write(strUvLog, 8);
}

void AdvSplashInfo::resetDefautlt() { *this = {}; }
// The address and both hours are required because a picture without them could be neither fetched
// nor scheduled; only the reserved bytes may be missing.
void AdvSplashInfo::readFrom(Input& in) {
  resetDefautlt();
  in.read(strPicUrl, 0, true);
  in.read(lStartHour, 1, true);
  in.read(lEndHour, 2, true);
  in.read(vReserved, 3, false);
}
void AdvSplashInfo::writeTo(Output& out) const {
  out.write(strPicUrl, 0);
  out.write(lStartHour, 1);
  out.write(lEndHour, 2);
  out.write(vReserved, 3);
}

void UserActionResponse::resetDefautlt() { *this = {}; }
void UserActionResponse::readFrom(Input& in) {
  resetDefautlt();
  in.read(iResult, 0, true);
  in.read(iCanWrite, 1, true);
  in.read(iHasSplash, 2, true);
  // The list is optional even when iHasSplash is 1, so that flag does not prove the list has
  // entries.
  in.read(vSplash, 3, false);
  in.readUInt32(uAdvSplashVersion, 4, false);
}
void UserActionResponse::writeTo(Output& out) const {
  out.write(iResult, 0);
  out.write(iCanWrite, 1);
  out.write(iHasSplash, 2);
  out.write(vSplash, 3);
  out.writeUInt32(uAdvSplashVersion, 4);
}

void ConfCheckItem::resetDefautlt() { *this = {}; }
void ConfCheckItem::readFrom(Input& in) {
  resetDefautlt();
  in.read(strName, 0, false);
  in.read(iVersion, 1, false);
  in.read(iNeedData, 2, false);
}
void ConfCheckItem::writeTo(Output& out) const {
  out.write(strName, 0);
  out.write(iVersion, 1);
  out.write(iNeedData, 2);
}

// Clearing the list is a full reset, as it is the only field declared here.
void ConfCheckRequest::resetDefautlt() { vItems.clear(); }
void ConfCheckRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(vItems, 0, false);
}
void ConfCheckRequest::writeTo(Output& out) const { out.write(vItems, 0); }

void ConfData::resetDefautlt() { *this = {}; }
// An answer with just the name and result decodes, leaving iUpdate at 0, which means nothing
// newer, and vData empty.
void ConfData::readFrom(Input& in) {
  resetDefautlt();
  in.read(strName, 0, true);
  in.read(iResult, 1, true);
  in.read(iUpdate, 2, false);
  in.read(iVersion, 3, false);
  in.read(iCompressed, 4, false);
  in.read(vData, 5, false);
}
void ConfData::writeTo(Output& out) const {
  out.write(strName, 0);
  out.write(iResult, 1);
  out.write(iUpdate, 2);
  out.write(iVersion, 3);
  out.write(iCompressed, 4);
  out.write(vData, 5);
}

void ConfCheckResponse::resetDefautlt() { *this = {}; }
// Only the result is required, so a refusal can come without any entries.
void ConfCheckResponse::readFrom(Input& in) {
  resetDefautlt();
  in.read(iResult, 0, true);
  in.read(vData, 1, false);
}
void ConfCheckResponse::writeTo(Output& out) const {
  out.write(iResult, 0);
  out.write(vData, 1);
}

}  // namespace userop
