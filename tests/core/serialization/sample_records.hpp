/*
 * Defines sample records that can be read and written through either copy of the format, the copy
 * being a template parameter that supplies the base class and the stream types. A record's
 * readFrom and writeTo name the same tags in ascending order; the two must stay in step, because
 * the reader searches forward and does not return to a tag it has passed. Nested records and lists
 * go through the same pair of methods, called by the stream. The fill functions derive field
 * values from a seed, so equal seeds give equal records and a decoded record can be compared with
 * its source.
 */
#pragma once
// Records of every field kind, declared once for either copy of the format, as the subsystems
// declare theirs. Used by the tests, the fuzz target and the benchmarks.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/serialization/analyticsrul.hpp"
#include "core/serialization/rul.hpp"

namespace sample {

// The stream is shared code; the reader type ties it to one copy and so determines which error
// classes a failed read raises.
template <class Copy>
using In = vsx::VsxInputStream<vsx::BufferReader<Copy>>;
template <class Copy>
using Out = vsx::VsxOutputStream<vsx::BufferWriter<Copy>>;

enum SampleKind : int { SampleKindNone = 0, SampleKindShop = 3, SampleKindPark = 7 };

// The record is an aggregate with an empty base, so a braced initialiser starts with {} for the
// base: {{}, 5, "x"} sets number to 5 and text to "x".
template <class Copy>
struct Inner : Copy::StructBase {
  int number = 0;    // 0, required
  std::string text;  // 1

  void resetDefautlt() {
    number = 0;
    text.clear();
  }
  // The reset comes first because an absent optional field leaves its variable untouched; without
  // it a reused record would keep its old text.
  void readFrom(In<Copy>& in) {
    resetDefautlt();
    in.read(number, 0, true);
    in.read(text, 1, false);
  }
  // Both fields are written even at their defaults: number 0 becomes 0C and an empty text becomes
  // 16 00.
  void writeTo(Out<Copy>& out) const {
    out.write(number, 0);
    out.write(text, 1);
  }
  bool operator==(const Inner&) const = default;
};

// The same record as an older reader knows it: field 0 only.
template <class Copy>
struct InnerV0 : Copy::StructBase {
  int number = 0;
  // Nothing here deals with fields of a newer writer; the stream passes over them up to the end of
  // the record.
  void readFrom(In<Copy>& in) {
    number = 0;
    in.read(number, 0, true);
  }
  void writeTo(Out<Copy>& out) const { out.write(number, 0); }
};

template <class Copy>
struct Record : Copy::StructBase {
  int id = 0;                                   // 0, required
  short level = 0;                              // 1
  char flag = 0;                                // 2
  long long stamp = 0;                          // 3
  float ratio = 0.0f;                           // 4
  std::string name;                             // 5
  std::vector<char> blob;                       // 6
  Inner<Copy> inner;                            // 7
  std::vector<Inner<Copy>> items;               // 8
  std::vector<std::string> words;               // 9
  std::map<std::string, std::string> labels;    // 10
  std::map<int, std::vector<char>> chunks;      // 11
  uint32_t counter = 0;                         // 12, unsigned carried as Int64
  SampleKind kind = SampleKindShop;             // 20, enumerated

  // Numbers and strings only: containers, nested records and the enumeration keep their values.
  void resetDefautlt() {
    id = 0;
    level = 0;
    flag = 0;
    stamp = 0;
    ratio = 0.0f;
    name.clear();
    counter = 0;
  }
  // id is the one required field, so input without it fails after the reset and before any other
  // field is read. Absent containers keep what they held, since the reset leaves them alone.
  void readFrom(In<Copy>& in) {
    resetDefautlt();
    in.read(id, 0, true);
    in.read(level, 1, false);
    in.read(flag, 2, false);
    in.read(stamp, 3, false);
    in.read(ratio, 4, false);
    in.read(name, 5, false);
    in.read(blob, 6, false);
    in.read(inner, 7, false);
    in.read(items, 8, false);
    in.read(words, 9, false);
    in.read(labels, 10, false);
    in.read(chunks, 11, false);
    in.readUInt32(counter, 12, false);
    // The stream reads an int, not the enumeration. The local starts from the default and not from
    // the current kind, so a record that held SampleKindPark becomes SampleKindShop when field 20
    // is absent. The cast does not check the range, and an unknown number is kept as it is.
    int kindValue = SampleKindShop;
    in.read(kindValue, 20, false);
    kind = static_cast<SampleKind>(kindValue);
  }
  void writeTo(Out<Copy>& out) const {
    out.write(id, 0);
    out.write(level, 1);
    out.write(flag, 2);
    out.write(stamp, 3);
    out.write(ratio, 4);
    out.write(name, 5);
    out.write(blob, 6);
    out.write(inner, 7);
    out.write(items, 8);
    out.write(words, 9);
    out.write(labels, 10);
    out.write(chunks, 11);
    out.writeUInt32(counter, 12);
    out.write(static_cast<int>(kind), 20);
  }
  bool operator==(const Record&) const = default;
};

// A typical result record: numbers, short and longer strings and one nested record.
template <class Copy>
struct Place : Copy::StructBase {
  int id = 0;               // 0, required
  std::string name;         // 1
  std::string address;      // 2
  int x = 0;                // 3
  int y = 0;                // 4
  long long updated = 0;    // 5
  short rating = 0;         // 6
  Inner<Copy> detail;       // 7
  float distance = 0.0f;    // 8

  // The resets leave out detail. Inner clears itself when field 7 is present; when the field is
  // absent, detail keeps its old contents.
  void readFrom(In<Copy>& in) {
    id = 0;
    name.clear();
    address.clear();
    x = y = 0;
    updated = 0;
    rating = 0;
    distance = 0.0f;
    in.read(id, 0, true);
    in.read(name, 1, false);
    in.read(address, 2, false);
    in.read(x, 3, false);
    in.read(y, 4, false);
    in.read(updated, 5, false);
    in.read(rating, 6, false);
    in.read(detail, 7, false);
    in.read(distance, 8, false);
  }
  void writeTo(Out<Copy>& out) const {
    out.write(id, 0);
    out.write(name, 1);
    out.write(address, 2);
    out.write(x, 3);
    out.write(y, 4);
    out.write(updated, 5);
    out.write(rating, 6);
    out.write(detail, 7);
    out.write(distance, 8);
  }
  bool operator==(const Place&) const = default;
};

template <class Copy>
Place<Copy> filledPlace(int seed) {
  Place<Copy> place;
  place.id = 2000000 + seed;
  place.name = "Station " + std::to_string(seed);
  place.address = "No. " + std::to_string(seed) + " East Third Ring Road, Chaoyang";
  place.x = 12958000 + seed * 13;
  place.y = 4825000 - seed * 7;
  place.updated = 1386000000LL + seed;
  // The remainder keeps the rating below 500, within a short for any seed.
  place.rating = static_cast<short>(seed % 500);
  place.detail = {{}, seed, "open 24h"};
  place.distance = 12.5f * static_cast<float>(seed);
  return place;
}

// A packet of many records, as the protocols send lists of results.
template <class Copy, class Element = Record<Copy>>
struct Batch : Copy::StructBase {
  std::vector<Element> records;  // 0, required

  // The list is required, so input without tag 0 is an error and not an empty batch. An empty list
  // passes, because writeTo still writes it, as 09 0C.
  void readFrom(In<Copy>& in) { in.read(records, 0, true); }
  void writeTo(Out<Copy>& out) const { out.write(records, 0); }
  bool operator==(const Batch&) const = default;
};

// A record filled with every kind of field; seed varies the values.
template <class Copy>
Record<Copy> filledRecord(int seed) {
  Record<Copy> record;
  // The seed must not be negative: for -3 the blob size below would be -3 + 1 = -2, which becomes
  // a huge size_t.
  record.id = 100000 + seed;
  // Values from -300 down do not fit one byte, so the two-byte form is used.
  record.level = static_cast<short>(-300 - seed);
  record.flag = static_cast<char>('a' + seed % 26);
  record.stamp = 1386000000000LL + seed;
  record.ratio = 0.5f * static_cast<float>(seed);
  record.name = "place " + std::to_string(seed);
  record.blob = std::vector<char>(static_cast<size_t>(seed % 7 + 1), static_cast<char>(seed));
  record.inner = {{}, seed * 3, "inner"};
  // The second item covers a negative number and an empty text.
  record.items = {{{}, seed, "first"}, {{}, -seed, ""}};
  record.words = {"north", "gate"};
  record.labels = {{"zone", "east"}, {"city", std::to_string(seed)}};
  record.chunks = {{2, {'b'}}, {1, {'a', 'c'}}};
  // Close to the top of the unsigned range, these values do not fit a signed 32-bit integer, which
  // is why the field travels as Int64.
  record.counter = 0xFFFFFFF0u - static_cast<uint32_t>(seed);
  record.kind = SampleKindPark;
  return record;
}

}  // namespace sample
