// Records, lists and maps: nesting, skipping what an older reader does not know, the error texts,
// and the whole-record conversions with each user's error policy.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/core/serialization/test_support.hpp"

namespace {

using namespace vsxtest;
using sample::Inner;
using sample::InnerV0;
using sample::Record;

template <class Copy>
class Records : public ::testing::Test {};
TYPED_TEST_SUITE(Records, Copies);

// The copy's own conversions, as its users call them.
template <class Copy, class Record>
void structToBytesOf(const Record& record, std::vector<char>& bytes, vsx::VsxErrorPolicy policy) {
  // Copy appears in no parameter, so it cannot be deduced and callers must name it. The choice is
  // made at compile time because each copy has its own conversion of the same name in its own
  // namespace.
  if constexpr (std::is_same_v<Copy, rul::CopyTraits>) {
    rul::structToBytes(record, bytes, policy);
  } else {
    analyticsrul::structToBytes(record, bytes, policy);
  }
}

template <class Copy, class Record>
void bytesToStructOf(Record& record, const std::vector<char>& bytes, vsx::VsxErrorPolicy policy) {
  // The record is filled in place, so after a failure under Catch a test can inspect what the
  // decoding left in it.
  if constexpr (std::is_same_v<Copy, rul::CopyTraits>) {
    rul::bytesToStruct(record, bytes, policy);
  } else {
    analyticsrul::bytesToStruct(record, bytes, policy);
  }
}

template <class Copy, class Value>
std::string encoded(const Value& value, uint8_t tag) {
  Out<Copy> out;
  out.write(value, tag);
  return hexOf(out.bytes());
}

// A count is itself written as a number with tag 0, so two strings start 09 00 02 and an empty
// list is 39 0C. List elements have tag 0; map keys have tag 0 and values tag 1. A vector of char
// takes the compact form 1D 00 00 01 61: one element head for the whole run, then the count and
// the raw bytes.
TYPED_TEST(Records, ContainerEncodings) {
  using C = TypeParam;
  EXPECT_EQ(encoded<C>(Inner<C>{{}, 5, "x"}, 2), "2A 00 05 16 01 78 0B");
  EXPECT_EQ(encoded<C>(std::vector<Inner<C>>{}, 3), "39 0C");
  EXPECT_EQ(encoded<C>(std::vector<std::string>{"a", "b"}, 0), "09 00 02 06 01 61 06 01 62");
  EXPECT_EQ(encoded<C>(std::vector<Inner<C>>{{{}, 1, ""}}, 1), "19 00 01 0A 00 01 16 00 0B");
  EXPECT_EQ(encoded<C>(std::map<int, std::vector<char>>{{2, {'b'}}, {1, {'a'}}}, 4),
            "48 00 02 00 01 1D 00 00 01 61 00 02 1D 00 00 01 62");
  EXPECT_EQ(encoded<C>(std::map<std::string, std::string>{{"k", "v"}}, 0), "08 00 01 06 01 6B 16 01 76");
}

TYPED_TEST(Records, AnOlderReaderSkipsUnknownFieldsAndTheStructEnd) {
  // InnerV0 takes 00 05 and knows nothing of 16 01 78. The stream has to pass over that string and
  // the closing 0B, or the read of tag 3 would not find 30 09.
  const std::vector<char> bytes = hex("2A 00 05 16 01 78 0B 30 09");
  In<TypeParam> in(bytes.data(), bytes.size());
  InnerV0<TypeParam> older;
  int after = 0;
  in.read(older, 2, true);
  in.read(after, 3, true);
  EXPECT_EQ(older.number, 5);
  EXPECT_EQ(after, 9);
}

// A record as a reader knows it: fields 1 and 2. A newer writer adds field 0.
template <class Copy>
struct LaterFields : Copy::StructBase {
  int number = 0;
  std::string text;
  void readFrom(In<Copy>& in) {
    // Both reads are required, so a skip that lands on the wrong byte tends to show up as an error
    // rather than as a default value.
    in.read(number, 1, true);
    in.read(text, 2, true);
  }
  void writeTo(Out<Copy>& out) const {
    out.write(number, 1);
    out.write(text, 2);
  }
};

TYPED_TEST(Records, AnUnknownShortBeforeTheKnownFieldsIsSkippedWhole) {
  // Field 0 is a Short whose bytes would read as heads if the skip moved one byte too few or
  // too many.
  const std::vector<char> bytes = hex("2A  01 7F 3C  12 00 00 01 C8  26 02 6F 6B  0B  30 09");
  In<TypeParam> in(bytes.data(), bytes.size());
  LaterFields<TypeParam> record;
  int after = 0;
  const Outcome outcome = outcomeOf<TypeParam>([&] {
    in.read(record, 2, true);
    in.read(after, 3, true);
  });
  EXPECT_EQ(outcome.raised, Raised::Nothing) << outcome.message;
  EXPECT_EQ(record.number, 456);
  EXPECT_EQ(record.text, "ok");
  EXPECT_EQ(after, 9);
}

TYPED_TEST(Records, ANewerReaderSeesMissingFieldsAsAbsent) {
  const std::vector<char> bytes = hex("2A 00 05 0B 30 09");  // the inner record has no text
  In<TypeParam> in(bytes.data(), bytes.size());
  // The old text shows that an absent optional field does not keep what a reused record held
  // before.
  Inner<TypeParam> newer{{}, 0, "stale"};
  int after = 0;
  in.read(newer, 2, true);
  in.read(after, 3, true);
  EXPECT_EQ(newer.number, 5);
  EXPECT_EQ(newer.text, "");  // reset by readFrom, then absent
  EXPECT_EQ(after, 9);
}

TYPED_TEST(Records, AnEmptyListReplacesOneThatHeldElements) {
  const std::vector<char> bytes = hex("39 0C");
  In<TypeParam> in(bytes.data(), bytes.size());
  // Three elements are there beforehand, so a read that returned early on a count of zero without
  // clearing the list would be caught.
  std::vector<Inner<TypeParam>> list(3);
  in.read(list, 3, true);
  EXPECT_TRUE(list.empty());
}

TYPED_TEST(Records, MapsAreWrittenInKeyOrderAndKeepTheFirstOfTwoEqualKeys) {
  // Keys 1 and 2, then key 1 again with another value.
  const std::vector<char> bytes = hex("08 00 03 00 01 16 01 61 00 02 16 01 62 00 01 16 01 63");
  In<TypeParam> in(bytes.data(), bytes.size());
  std::map<int, std::string> map{{9, "old"}};
  in.read(map, 0, true);
  EXPECT_EQ(map, (std::map<int, std::string>{{1, "a"}, {2, "b"}}));
}


template <class Copy>
std::vector<DecodeErrorCase<Copy>> containerErrorCases() {
  // The sample supplies only the type to read. Each run copies it into a fresh value, because the
  // captured sample is const inside the lambda and the read needs something it can modify.
  auto readAs = [](auto sample, uint8_t tag) {
    return [=](In<Copy>& in) {
      auto value = sample;
      in.read(value, tag, true);
    };
  };
  const Inner<Copy> record;
  const std::vector<Inner<Copy>> list;
  const std::map<std::string, std::string> map;
  // In 29 00 FF the count is the single byte FF, which is signed and gives -1. The "over" number
  // in the overflow texts is the length of the whole input: 9 bytes for the huge list count, 3 for
  // the cut record. A count of 2 followed by one element fits the remaining bytes, so that case
  // gets past the size check and fails on the absent second element instead.
  return {
      {"list count -1", "29 00 FF", readAs(list, 2), Raised::InvalidValue, "invalid size, tag: 2, type: 9, size: -1"},
      {"map count -1", "18 00 FF", readAs(map, 1), Raised::InvalidValue, "invalid map, tag: 1, size: -1"},
      {"struct where a list is written", "29 0C", readAs(record, 2), Raised::Mismatch,
       "read 'struct' type mismatch, tag: 2, get type: 9."},
      {"list where a map is written", "28 0C", readAs(list, 2), Raised::Mismatch,
       "read 'vector' type mismatch, tag: 2, get type: 8."},
      {"map where a struct is written", "2A 0B", readAs(map, 2), Raised::Mismatch,
       "read 'map' type mismatch, tag: 2, get type: 10."},
      {"required record absent", "30 01", readAs(record, 2), Raised::RequireNotExist,
       "require field not exist, tag: 2"},
      {"record without a required field", "2A 16 01 78 0B", readAs(record, 2), Raised::RequireNotExist,
       "require field not exist, tag: 0"},
      {"map entry without its value", "08 00 01 06 01 6B", readAs(map, 0), Raised::RequireNotExist,
       "require field not exist, tag: 1"},
      {"list element missing at the end", "09 00 02 0A 0C 0B", readAs(list, 0), Raised::RequireNotExist,
       "require field not exist, tag: 0"},
      // Counts the rest of the input cannot hold are refused before anything is sized by them.
      {"list count beyond the input", "09 02 7F FF FF FF 0A 0C 0B", readAs(list, 0), Raised::Decode,
       "buffer overflow when peekBuf, over 9."},
      {"map count beyond the input", "08 02 00 00 10 00 0C 1C", readAs(map, 0), Raised::Decode,
       "buffer overflow when peekBuf, over 8."},
      {"record cut before its end", "0A 00 05", readAs(record, 0), Raised::Decode,
       "buffer overflow when peekBuf, over 3."},
  };
}

TYPED_TEST(Records, ErrorsCarryTheirClassAndText) { expectDecodeErrors(containerErrorCases<TypeParam>()); }

TYPED_TEST(Records, RoundTripOfNestedRecordsListsAndMaps) {
  using C = TypeParam;
  sample::Batch<C> batch;
  // Twenty filled records give the list varied values; the lines that follow then replace single
  // fields to reach encodings that the filler does not produce.
  for (int i = 0; i < 20; ++i) batch.records.push_back(sample::filledRecord<C>(i));
  batch.records[4].name = std::string(70000, 'n');           // four-byte string length
  batch.records[5].blob = std::vector<char>(300, '\xff');     // long simple list
  batch.records[6] = Record<C>{};                             // every field at its default
  batch.records[7].labels.clear();
  batch.records[8].stamp = -9000000000000LL;

  std::vector<char> bytes;
  // Raise is used in both directions so that a failure reports its own error instead of appearing
  // as two unequal batches.
  structToBytesOf<C>(batch, bytes, vsx::VsxErrorPolicy::Raise);
  sample::Batch<C> decoded;
  bytesToStructOf<C>(decoded, bytes, vsx::VsxErrorPolicy::Raise);
  EXPECT_EQ(decoded, batch);
}

TYPED_TEST(Records, ATopLevelRecordIsJustItsFields) {
  using C = TypeParam;
  std::vector<char> bytes{'s', 't', 'a', 'l', 'e'};
  structToBytesOf<C>(Inner<C>{{}, 5, "x"}, bytes, vsx::VsxErrorPolicy::Catch);
  // The same record nested under tag 2 is 2A 00 05 16 01 78 0B. At the top level the opening and
  // closing bytes are left out, and the earlier contents of the buffer are replaced, not appended
  // to.
  EXPECT_EQ(hexOf(bytes), "00 05 16 01 78");
}

TYPED_TEST(Records, BytesToStructOverNothingResetsOnlyNumbersAndStrings) {
  using C = TypeParam;
  Record<C> record = sample::filledRecord<C>(1);
  const Record<C> before = record;
  // readFrom resets first and then fails on the required id, an error that Catch absorbs. Fields
  // that resetDefautlt leaves alone therefore keep their old values, and kind does too, because it
  // is assigned at the end of readFrom.
  bytesToStructOf<C>(record, std::vector<char>{}, vsx::VsxErrorPolicy::Catch);
  EXPECT_EQ(record.id, 0);
  EXPECT_EQ(record.stamp, 0);
  EXPECT_EQ(record.name, "");
  EXPECT_EQ(record.counter, 0u);
  EXPECT_EQ(record.blob, before.blob);
  EXPECT_EQ(record.inner, before.inner);
  EXPECT_EQ(record.items, before.items);
  EXPECT_EQ(record.labels, before.labels);
  EXPECT_EQ(record.kind, before.kind);
}

TYPED_TEST(Records, AFailedDecodeKeepsWhatWasReadBeforeTheError) {
  using C = TypeParam;
  // 00 05 is id and 10 07 is level; 56 starts name under tag 5. The failure comes before tag 8, so
  // the two items placed in the record beforehand survive.
  const std::vector<char> bytes = hex("00 05 10 07 56 09 61");  // name claims 9 bytes, has 1
  Record<C> record;
  record.items.resize(2);
  bytesToStructOf<C>(record, bytes, vsx::VsxErrorPolicy::Catch);
  EXPECT_EQ(record.id, 5);
  EXPECT_EQ(record.level, 7);
  EXPECT_EQ(record.name, "");
  EXPECT_EQ(record.items.size(), 2u);

  // The same bytes under Raise show the error that Catch absorbed. The 7 in its text is the length
  // of the input.
  const Outcome raised = outcomeOf<C>([&] { bytesToStructOf<C>(record, bytes, vsx::VsxErrorPolicy::Raise); });
  EXPECT_EQ(raised.raised, Raised::Decode);
  EXPECT_EQ(raised.message, "buffer overflow when peekBuf, over 7.");
}

TYPED_TEST(Records, AnOverlongStringFailsTheEncodingByPolicy) {
  using C = TypeParam;
  Record<C> record;
  record.name.assign(vsx::kVsxMaxStringSize + 1, 'x');
  std::vector<char> bytes{'o', 'l', 'd'};
  structToBytesOf<C>(record, bytes, vsx::VsxErrorPolicy::Catch);  // group-buy and taxi
  // Fields 0 to 4 come before the overlong name, yet no partial encoding is left, and neither are
  // the old contents. The same holds below when the error is raised.
  EXPECT_TRUE(bytes.empty());

  bytes = {'o', 'l', 'd'};
  const Outcome raised =
      outcomeOf<C>([&] { structToBytesOf<C>(record, bytes, vsx::VsxErrorPolicy::Raise); });  // statistics
  // The analytics copy has one class for its decoding errors, so expectedIn turns InvalidValue
  // into Decode for it. The text is the same in both copies, and 104857601 is the limit plus one.
  EXPECT_EQ(raised.raised, expectedIn<C>(Raised::InvalidValue));
  EXPECT_EQ(raised.message, "invalid string size, tag: 5, size: 104857601");
  EXPECT_TRUE(bytes.empty());
}

// A record that contains itself: its depth comes from the input, so it is bounded.
template <class Copy>
struct Node : Copy::StructBase {
  int value = 0;
  std::vector<Node> children;
  void readFrom(In<Copy>& in) {
    in.read(value, 0, true);
    // The list is optional on reading, so a chain can end on a node without one. writeTo does
    // write an empty list, which opens one more level at the deepest node.
    in.read(children, 1, false);
  }
  void writeTo(Out<Copy>& out) const {
    out.write(value, 0);
    out.write(children, 1);
  }
  bool operator==(const Node&) const = default;
};

// Depth counts nodes, root included, and each node's value is its distance from the root. The
// pointer to the last node stays valid because a node's list is resized once, before the walk
// moves into it.
template <class Copy>
Node<Copy> chain(int depth) {
  Node<Copy> root;
  Node<Copy>* last = &root;
  for (int i = 1; i < depth; ++i) {
    last->children.resize(1);
    last = &last->children[0];
    last->value = i;
  }
  return root;
}

TYPED_TEST(Records, NestingDeeperThanTheLimitIsRefused) {
  using C = TypeParam;
  // Each level of the chain opens a list and a record.
  for (const auto& [depth, accepted] : {std::pair{50, true}, std::pair{51, false}, std::pair{5000, false}}) {
    // Each node below the root opens two levels, and the empty list of the last node opens one
    // more. Depth 50 gives 49 x 2 + 1 = 99 levels and is accepted; depth 51 gives 101 and is
    // refused.
    const Node<C> tree = chain<C>(depth);
    std::vector<char> bytes;
    // The limit applies to reading. This call is outside outcomeOf, so even the chain of 5000
    // nodes has to encode without an error.
    structToBytesOf<C>(tree, bytes, vsx::VsxErrorPolicy::Raise);
    Node<C> decoded;
    const Outcome outcome = outcomeOf<C>([&] { bytesToStructOf<C>(decoded, bytes, vsx::VsxErrorPolicy::Raise); });
    if (accepted) {
      EXPECT_EQ(outcome.raised, Raised::Nothing) << depth << ": " << outcome.message;
      EXPECT_EQ(decoded, tree) << depth;
    } else {
      EXPECT_EQ(outcome.raised, Raised::Decode) << depth;
      EXPECT_EQ(outcome.message, "nesting too deep, depth: 100.") << depth;
    }
  }
}

// The chain of nested + 1 nodes written by hand, so that its deepest level can end on a record
// (2 x nested levels: a list and a record per node) or hold an empty list, one level more.
std::vector<char> handWrittenChain(int nested, bool deepestHoldsAnEmptyList) {
  // 0C is the root's value, zero. The root has no opening or closing byte, being the top-level
  // record.
  std::string text = "0C";
  for (int i = 1; i <= nested; ++i) {
    char node[32];
    // Each step is a list of one element under tag 1, then 0A to open the record and 00 with its
    // value. The value is written as one signed byte, so nested must not exceed 127.
    std::snprintf(node, sizeof node, " 19 00 01 0A 00 %02X", i);
    text += node;
  }
  if (deepestHoldsAnEmptyList) text += " 19 0C";
  // Each opened record needs its own 0B; lists have no end mark, since their count tells where
  // they stop.
  for (int i = 0; i < nested; ++i) text += " 0B";
  return hex(text);
}

TYPED_TEST(Records, NestingExactlyAtTheLimitDecodesAndOneLevelMoreIsRefused) {
  using C = TypeParam;
  // Half the limit, because each nested node uses two levels: with a limit of 100 that is 50
  // nodes, which fill it exactly.
  const int nested = vsx::kVsxMaxNestingDepth / 2;
  Node<C> atLimit;
  const Outcome accepted = outcomeOf<C>(
      [&] { bytesToStructOf<C>(atLimit, handWrittenChain(nested, false), vsx::VsxErrorPolicy::Raise); });
  EXPECT_EQ(accepted.raised, Raised::Nothing) << accepted.message;
  // This tree has 51 nodes, the size refused in the test above when the encoder wrote it. It
  // passes here because the hand-written form leaves out the empty list at the end.
  EXPECT_EQ(atLimit, chain<C>(nested + 1));

  Node<C> beyond;
  const Outcome refused = outcomeOf<C>(
      [&] { bytesToStructOf<C>(beyond, handWrittenChain(nested, true), vsx::VsxErrorPolicy::Raise); });
  EXPECT_EQ(refused.raised, Raised::Decode);
  EXPECT_EQ(refused.message, "nesting too deep, depth: 100.");
}

}  // namespace
