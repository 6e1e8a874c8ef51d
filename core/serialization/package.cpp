/*
 * Moves the packet records between memory and tagged bytes, each field under the same tag number
 * in both directions. Every readFrom resets its record and then reads in ascending tag order,
 * because the reader's cursor only moves forward. PackageHead nests its result as a record, while
 * Package carries head and body as ready-made bytes, so it can be decoded without knowing what the
 * body holds.
 */
#include "core/serialization/package.hpp"

namespace vurnmap {

// vValue keeps its old bytes here; readFrom then reads it as a required field.
void Tag::resetDefautlt() { strKey.clear(); }

void Tag::readFrom(rul::VsxInputStream<rul::BufferReader>& stream) {
  resetDefautlt();
  stream.read(strKey, 0, true);
  stream.read(vValue, 1, true);
}

void Tag::writeTo(rul::VsxOutputStream<rul::BufferWriter>& stream) const {
  stream.write(strKey, 0);
  stream.write(vValue, 1);
}

}  // namespace vurnmap

void PackageHeadResult::resetDefautlt() {
  iCode = 0;
  strMessage.clear();
  reservedTag2 = 0;
}

void PackageHeadResult::readFrom(rul::VsxInputStream<rul::BufferReader>& stream) {
  resetDefautlt();
  stream.read(iCode, 0, true);
  stream.read(strMessage, 1, true);
  stream.read(reservedTag2, 2, false);
}

void PackageHeadResult::writeTo(rul::VsxOutputStream<rul::BufferWriter>& stream) const {
  stream.write(iCode, 0);
  stream.write(strMessage, 1);
  stream.write(reservedTag2, 2);
}

// The nested result is not reset: a value the caller preset stays when the reply lacks it.
void PackageHead::resetDefautlt() {
  lTime = 0;
  reservedTag2 = 0;
  // A new string field must join this list, or a reused record would show its old text when the
  // input lacks the tag.
  for (std::string* text : {&reservedTag3, &reservedTag4, &reservedTag5, &strCity, &strPlatform,
                            &strDeviceId, &strAppVersion, &reservedTag10}) {
    text->clear();
  }
}

void PackageHead::readFrom(rul::VsxInputStream<rul::BufferReader>& stream) {
  resetDefautlt();
  stream.read(lTime, 0, true);
  // With iCode preset to -1, a head without tag 1 still shows -1 afterwards.
  stream.read(stResult, 1, false);
  // This must stay paired with writeUInt32: a value such as 3000000000 does not fit a signed
  // 32-bit int.
  stream.readUInt32(reservedTag2, 2, false);
  stream.read(reservedTag3, 3, false);
  stream.read(reservedTag4, 4, false);
  stream.read(reservedTag5, 5, false);
  stream.read(strCity, 6, false);
  stream.read(strPlatform, 7, false);
  stream.read(strDeviceId, 8, false);
  stream.read(strAppVersion, 9, false);
  stream.read(reservedTag10, 10, false);
}

void PackageHead::writeTo(rul::VsxOutputStream<rul::BufferWriter>& stream) const {
  stream.write(lTime, 0);
  stream.write(stResult, 1);
  stream.writeUInt32(reservedTag2, 2);
  stream.write(reservedTag3, 3);
  stream.write(reservedTag4, 4);
  stream.write(reservedTag5, 5);
  stream.write(strCity, 6);
  stream.write(strPlatform, 7);
  stream.write(strDeviceId, 8);
  stream.write(strAppVersion, 9);
  stream.write(reservedTag10, 10);
}

// The protocol number (an enumerated field) and the byte vectors and list are not reset: an
// absent optional field keeps what the record held before.
void Package::resetDefautlt() {
  // When one Package is decoded into twice, a second input without tag 7 leaves the first one's
  // vHead in place, so a fresh record is needed wherever stale bytes would matter.
  reservedTag0 = 0;
  strCmd.clear();
  reservedTag3 = 0;
  reservedTag4 = 0;
  strSource.clear();
  strUserId.clear();
}

void Package::readFrom(rul::VsxInputStream<rul::BufferReader>& stream) {
  resetDefautlt();
  stream.read(reservedTag0, 0, true);
  // If this read raises an error, the assignment after it is skipped and iProtocol keeps its
  // earlier value, 1 in a fresh record.
  int protocol = 1;
  stream.read(protocol, 1, true);
  iProtocol = protocol;
  stream.read(strCmd, 2, true);
  stream.read(reservedTag3, 3, false);
  stream.read(reservedTag4, 4, false);
  stream.read(strSource, 5, false);
  stream.read(strUserId, 6, false);
  stream.read(vHead, 7, false);
  stream.read(vBody, 8, false);
  stream.read(vTags, 9, false);
}

void Package::writeTo(rul::VsxOutputStream<rul::BufferWriter>& stream) const {
  stream.write(reservedTag0, 0);
  stream.write(iProtocol, 1);
  stream.write(strCmd, 2);
  stream.write(reservedTag3, 3);
  stream.write(reservedTag4, 4);
  stream.write(strSource, 5);
  stream.write(strUserId, 6);
  stream.write(vHead, 7);
  stream.write(vBody, 8);
  stream.write(vTags, 9);
}
