/*
 * Reads and writes each strategy record field by field under fixed tags. Each readFrom first
 * restores the defaults, then takes the required fields, which must be present, and the optional
 * ones, which may be missing. Each writeTo writes every field, optional ones included, under the
 * same tags, so a change to one side needs the same change to the other.
 */
#include "analytics/strategy/strategy_records.hpp"

namespace strategy {
namespace {

// Booleans travel as 8-bit numbers; an absent optional one keeps the record's default.
void readBool(common::InStream& in, bool& value, uint8_t tag, bool required) {
  // The byte starts from the current value, so a missing optional field changes nothing:
  // needDetail is true after the reset, the byte is 1 and the result is true again.
  char byte = value ? 1 : 0;
  in.read(byte, tag, required);
  value = byte != 0;
}

void writeBool(common::OutStream& out, bool value, uint8_t tag) { out.write(static_cast<char>(value ? 1 : 0), tag); }

}  // namespace

void ModuleStrategy::readFrom(common::InStream& in) {
  // Without the reset, a reused record would show the previous input's value for an optional field
  // that this input lacks.
  resetDefautlt();
  in.read(moduleKey, 0, true);
  in.read(uploadUrl, 1, true);
  readBool(in, needDetail, 2, false);
}

void ModuleStrategy::writeTo(common::OutStream& out) const {
  out.write(moduleKey, 0);
  out.write(uploadUrl, 1);
  writeBool(out, needDetail, 2);
}

void SecurityStrategy::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(encKey, 0, true);
  in.read(encPubKey, 1, true);
  in.read(encAlg, 2, true);
  in.read(zipAlg, 3, true);
}

void SecurityStrategy::writeTo(common::OutStream& out) const {
  out.write(encKey, 0);
  out.write(encPubKey, 1);
  out.write(encAlg, 2);
  out.write(zipAlg, 3);
}

void CommonStrategy::readFrom(common::InStream& in) {
  resetDefautlt();
  // Nested records number their own tags from 0, independently of the tags here.
  in.read(moduleStrategy, 0, true);
  in.read(security, 1, true);
  in.read(uploadStrategy, 2, true);
  in.read(queryInterval, 3, true);
  in.read(url, 4, true);
  readBool(in, enforceQuery, 5, false);
  readBool(in, useServer, 6, false);
}

void CommonStrategy::writeTo(common::OutStream& out) const {
  out.write(moduleStrategy, 0);
  out.write(security, 1);
  out.write(uploadStrategy, 2);
  out.write(queryInterval, 3);
  out.write(url, 4);
  writeBool(out, enforceQuery, 5);
  writeBool(out, useServer, 6);
}

void EventStrategy::readFrom(common::InStream& in) {
  // If a later read throws, the fields read before it stay set, so a record is usable only after
  // readFrom returns.
  resetDefautlt();
  in.read(maxSize, 0, true);
  in.read(realDelay, 1, true);
  in.read(realMax, 2, true);
  in.read(valueMap, 3, false);
}

void EventStrategy::writeTo(common::OutStream& out) const {
  out.write(maxSize, 0);
  out.write(realDelay, 1);
  out.write(realMax, 2);
  out.write(valueMap, 3);
}

void CrashStrategy::readFrom(common::InStream& in) {
  resetDefautlt();
  // The one required field of this record; the four below may be missing.
  readBool(in, isMerge, 0, true);
  in.read(valueMap, 1, false);
  readBool(in, useAssert, 2, false);
  in.read(assertUploadTime, 3, false);
  in.read(assertUploadCount, 4, false);
}

void CrashStrategy::writeTo(common::OutStream& out) const {
  writeBool(out, isMerge, 0);
  out.write(valueMap, 1);
  writeBool(out, useAssert, 2);
  out.write(assertUploadTime, 3);
  out.write(assertUploadCount, 4);
}

}  // namespace strategy
