// Keyed archives: what we write is a keyed archive another reader takes (Python's plistlib reads
// the object table), records and plain values survive a round trip, and damaged archives are
// refused without a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/property_list.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// The class names the decoder may produce. The transparent std::less<> allows lookups by
// string_view or literal without building a std::string.
const std::set<std::string, std::less<>> kClasses = {"Greeting", "Base"};

// Builds a Base record that covers text, integer, real, bytes, list, dictionary and null fields,
// with a Greeting record nested in the list so that class handling is tested below the root too.
Value sampleObject() {
  Value inner = archivedObject("Greeting", {{"sText", "你好"}, {"nCount", 3}});
  // The class chain runs from the record's own class up to its most distant ancestor.
  inner.set("$classes", Value::array({"Greeting", "Base", "NSObject"}));
  return archivedObject("Base", {{"nVersion", 7},
                                 {"ratio", 0.5},
                                 {"sName", "name"},
                                 {"data", Value(Data{1, 2, 3})},
                                 {"list", Value::array({"a", 2, inner})},
                                 {"dict", Value::dictionary({{"k", "v"}, {"n", 1}})},
                                 {"missing", Value()}});
}

// Assembles an archive by hand, so a test can plant damage in the object table or the root
// references. `objects` becomes the table and `top` maps root names to references into it.
Data archiveOf(const Value& objects, const Value& top) {
  Value archive = Value::dictionary({{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$top", top}, {"$objects", objects}});
  return dataFromPropertyList(archive, PropertyListFormat::Binary).value();
}

// A reference to entry n of the $objects table, counted from 0. The hand-made tables below keep
// "$null" at 0, so their first real object is uid(1).
Value uid(int n) { return Value::dictionary({{"CF$UID", n}}); }

}  // namespace

// The key given when archiving must be given again when decoding; the second half leaves it out on
// both sides and relies on the default.
TEST(KeyedArchive, RecordsAndPlainValuesRoundTrip) {
  auto data = archivedDataWithRootObject(sampleObject(), "object");
  ASSERT_TRUE(data.ok());
  auto back = unarchiveObjectWithData(*data, kClasses, "object");
  ASSERT_TRUE(back.ok()) << back.error().description;
  EXPECT_EQ((*back)["$class"].asString(), "Base");
  EXPECT_EQ((*back)["nVersion"].asInt(), 7);
  EXPECT_EQ((*back)["ratio"].asDouble(), 0.5);
  EXPECT_EQ((*back)["sName"].asString(), "name");
  EXPECT_EQ((*back)["data"].asData(), (Data{1, 2, 3}));
  EXPECT_TRUE((*back)["missing"].isNull());
  EXPECT_EQ((*back)["dict"]["k"].asString(), "v");
  // Index 2 because the list is "a", 2, inner. The reference points into `back`, which must stay
  // alive while it is used.
  const Value& inner = (*back)["list"][2];
  EXPECT_EQ(inner["$class"].asString(), "Greeting");
  EXPECT_EQ(inner["sText"].asString(), "你好");
  EXPECT_EQ(inner["nCount"].asInt(), 3);
  // A plain dictionary at the root, under the archiver's default key.
  auto plain = archivedDataWithRootObject(Value::dictionary({{"scope", "all"}}));
  ASSERT_TRUE(plain.ok());
  // An empty class set is enough here, since a plain dictionary has to decode without any record
  // class being allowed.
  EXPECT_EQ(unarchiveObjectWithData(*plain, {})->asDictionary(), Value::dictionary({{"scope", "all"}}).asDictionary());
}

TEST(KeyedArchive, AnotherReaderFindsTheObjectTable) {
  VURN_REQUIRE_TOOL(testsupport::commandExists("python3"), "python3");
  testsupport::TemporaryFolder folder;
  auto data = archivedDataWithRootObject(sampleObject(), "object");
  ASSERT_TRUE(data.ok());
  { std::ofstream(folder / "a.archive", std::ios::binary).write(reinterpret_cast<const char*>(data->data()), data->size()); }
  // The script follows the references itself: $top gives the root's index, and the root's $class
  // gives the class description's index. nVersion is read straight from the record, while sName is
  // one more index into the table.
  const std::string script =
      "import plistlib,sys\n"
      "a=plistlib.load(open(sys.argv[1],'rb'))\n"
      "o=a['$objects']\n"
      "root=o[a['$top']['object'].data]\n"
      "cls=o[root['$class'].data]\n"
      "print(a['$archiver'], cls['$classname'], root['nVersion'], o[root['sName'].data])\n";
  { std::ofstream(folder / "read.py") << script; }
  // Both files were written through temporary streams, which are closed by now, so python3 sees
  // their full contents. The quotes keep a path with spaces as one argument.
  std::string command = "python3 '" + (folder / "read.py").string() + "' '" + (folder / "a.archive").string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  // pclose returns the exit status of the command, so a script that printed its line but then
  // failed is still caught.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(std::string(line), "NSKeyedArchiver Base 7 name\n");
}

// Shiny is not in kClasses, so decoding moves along its chain and settles on Base. With only
// "Other" allowed, no name in the chain matches and decoding must fail.
TEST(KeyedArchive, UnknownClassesDecodeAsTheirNearestKnownAncestorOrNotAtAll) {
  Value derived = archivedObject("Shiny", {{"sName", "x"}});
  derived.set("$classes", Value::array({"Shiny", "Base", "NSObject"}));
  auto data = archivedDataWithRootObject(derived);
  ASSERT_TRUE(data.ok());
  auto back = unarchiveObjectWithData(*data, kClasses);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ((*back)["$class"].asString(), "Base");
  EXPECT_FALSE(unarchiveObjectWithData(*data, {"Other"}).ok());
}

TEST(KeyedArchive, DamagedArchivesAreRefused) {
  // A well-formed description of an allowed class, so the self-containing case has to be refused
  // for its cycle and not for its class.
  const Value classDescription = Value::dictionary({{"$classname", "Base"}, {"$classes", Value::array({"Base"})}});
  struct Case {
    const char* what;
    Data data;
  };
  // In the table cases a single thing is wrong: uid(5) points into a table of one entry, entry 1
  // refers to itself, uid(9) is no class, one key has no matching object, or the root goes by
  // another name.
  const std::vector<Case> cases = {
      {"not a property list", Data{'x', 'y', 'z'}},
      {"no archive", dataFromPropertyList(Value::dictionary({{"a", 1}}), PropertyListFormat::Binary).value()},
      {"reference past the table", archiveOf(Value::array({"$null"}), Value::dictionary({{"root", uid(5)}}))},
      {"object that contains itself",
       archiveOf(Value::array({"$null", Value::dictionary({{"self", uid(1)}, {"$class", uid(2)}}), classDescription}),
                 Value::dictionary({{"root", uid(1)}}))},
      {"class reference past the table",
       archiveOf(Value::array({"$null", Value::dictionary({{"$class", uid(9)}})}), Value::dictionary({{"root", uid(1)}}))},
      {"dictionary keys and values differ",
       archiveOf(Value::array({"$null",
                               Value::dictionary({{"NS.keys", Value::array({uid(2)})}, {"NS.objects", Value::array()}, {"$class", uid(3)}}),
                               "k", Value::dictionary({{"$classname", "NSDictionary"}})}),
                 Value::dictionary({{"root", uid(1)}}))},
      {"no root", archiveOf(Value::array({"$null"}), Value::dictionary({{"other", uid(0)}}))},
  };
  for (const auto& c : cases) EXPECT_FALSE(unarchiveObjectWithData(c.data, kClasses).ok()) << c.what;
  // Nesting past the depth limit.
  Value deep = Value::array({"end"});
  // Forty wraps around the first array give 41 nested arrays. Archiving them must succeed, so the
  // failure expected below belongs to the decoder.
  for (int i = 0; i < 40; ++i) deep = Value::array({deep});
  auto data = archivedDataWithRootObject(deep);
  ASSERT_TRUE(data.ok());
  EXPECT_FALSE(unarchiveObjectWithData(*data, {}).ok());
}
