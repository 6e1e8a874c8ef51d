/*
 * Tests GVZipFile from name handling to whole archives, some built byte by byte with buildZip and
 * some written by Python and the zip command. An extraction flattens each entry to its last path
 * component, writes the entries that pass their checks and returns false if one failed, so most
 * tests check both the result and the files that landed. Some faults refuse more than one entry:
 * overlapping records reject the whole archive, and reaching the output cap stops what follows.
 * Files already in the folder must survive a failed replacement, and no staging files may remain.
 */
#include "core/gv_zip_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>

#include <zlib.h>

#include "test_support.hpp"
#include "zip_builder.hpp"
#include "tests/support/required_tool.hpp"

using namespace core_test;
namespace fs = std::filesystem;

namespace {

// Every seventh byte is pseudo-random and the others stay the same over runs of 64, so the data
// shrinks when deflated but isn't a single repeated byte. The same size and seed give the same
// bytes.
std::vector<uint8_t> cityBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = uint8_t((i % 7 == 0) ? (state >> 16) : (i / 64));  // compressible, not trivial
  }
  return bytes;
}

// Contents that the Python archives hold for an entry name.
std::vector<uint8_t> pythonContents(const std::string& name) {
  // The full entry name, folders included, is repeated on 200 lines. The script that writes the
  // archives must use the same text.
  std::string text;
  for (int i = 0; i < 200; ++i) text += name + "\n";
  return bytesOf(text);
}

ZipEntrySpec entry(std::string name, std::vector<uint8_t> contents) {
  return {.name = std::move(name), .contents = std::move(contents)};
}

// Result and files are kept together because a false result can still come with extracted files.
struct Extraction {
  bool result;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

// The archive lies beside the output folder, not in it, so filesIn returns only what the
// extraction produced. A test that needs a clean start must pass a new folder, since out is not
// emptied here.
Extraction extractBytes(const TemporaryFolder& folder, const std::vector<uint8_t>& archive,
                        uint64_t cap = GVZipFile::kDefaultMaxTotalOutputBytes) {
  const fs::path archivePath = folder / "archive.zip";
  const fs::path out = folder / "out";
  fs::create_directories(out);
  writeFile(archivePath, archive);
  GVZipFile zip(archivePath.string());
  zip.setMaxTotalOutputBytes(cap);
  const bool result = zip.extract(out.string());
  return {result, filesIn(out)};
}

}  // namespace

TEST(GVZipFileNames, LastComponentOrRefusal) {
  struct Case {
    std::string name;
    std::optional<std::string> expected;
  };
  // Only the last component counts, so "../escape.txt" is accepted as "escape.txt" and not
  // refused. One trailing slash is dropped first: "folder/" gives "folder", but "sub/../" ends in
  // ".." and is refused. Backslashes and NULs are refused, and the length 8 keeps the NUL inside
  // that name. Names in UTF-8 pass unchanged.
  const std::vector<Case> cases = {
      {"plain.dat", "plain.dat"},
      {"data/v2/beijing.dat", "beijing.dat"},
      {"../escape.txt", "escape.txt"},
      {"/abs/rooted.txt", "rooted.txt"},
      {"folder/", "folder"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"sub/.", std::nullopt},
      {"sub/../", std::nullopt},
      {"dir\\back.txt", std::nullopt},
      {std::string("nul\0name", 8), std::nullopt},
      {"城市.dat", "城市.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GVZipFile::outputNameForEntry(c.name), c.expected) << c.name;
  }
}

TEST(GVZipFile, CraftedArchivesExtractOrFailPerEntry) {
  // Inflates to 300000 bytes, far more than the 1000 that the bomb.dat case declares.
  const auto big = cityBytes(300000, 7);
  struct Case {
    const char* what;
    // Fields named "declared", "local" or "raw" override what the builder would write, which is
    // how one record is made to contradict its own data or header.
    std::vector<ZipEntrySpec> entries;
    std::string comment;
    // One failed entry makes the result false even when the rest were extracted.
    bool result;
    // Names expected in the output folder, in sorted order. A failed entry must not appear, not
    // even as a partial file.
    std::vector<std::string> files;
  };
  // Stored entries (method 0) fail, so the folder entry and s.txt do too. Flag bit 0 marks
  // encryption and bit 6 strong encryption, so 0x0041 sets both. Mode 0120777 is octal for a
  // symbolic link with full permissions. Most faults cost just their own entry, but two central
  // records that share one local file refuse the whole archive, so b.dat is missing there although
  // nothing is wrong with it.
  const std::vector<Case> cases = {
      {"deflated entries in folders land flat",
       {entry("data/v2/a.dat", bytesOf("alpha")), entry("b.dat", big)}, "", true, {"a.dat", "b.dat"}},
      {"no entries", {}, "", true, {}},
      {"comment after the end record", {entry("a.dat", bytesOf("alpha"))}, std::string(70000, 'c'), true, {"a.dat"}},
      {"folder entry fails, others extracted",
       {{.name = "dir/", .method = 0}, entry("dir/a.dat", bytesOf("alpha"))}, "", false, {"a.dat"}},
      {"stored entry fails and leaves no file",
       {{.name = "s.txt", .contents = bytesOf("stored text"), .method = 0}, entry("d.txt", bytesOf("deflated"))}, "", false, {"d.txt"}},
      {"sizes in a data descriptor",
       {{.name = "a.dat", .contents = big, .sizesInDataDescriptor = true}}, "", true, {"a.dat"}},
      {"later entry of the same name replaces the earlier",
       {entry("one/x.dat", bytesOf("first")), entry("two/x.dat", bytesOf("second"))}, "", true, {"x.dat"}},
      {"entry larger than it declares",
       {{.name = "bomb.dat", .contents = big, .declaredUncompressedSize = 1000}, entry("ok.dat", bytesOf("fine"))}, "", false, {"ok.dat"}},
      {"wrong CRC", {{.name = "bad.dat", .contents = big, .declaredCrc32 = 0x12345678}}, "", false, {}},
      {"local header offset past the end", {{.name = "far.dat", .contents = big, .localHeaderOffset = 0x7fffffff}}, "", false, {}},
      {"local header offset at the central directory", {{.name = "mid.dat", .contents = bytesOf("x"), .localHeaderOffset = 10}}, "", false, {}},
      {"corrupt deflate data",
       {{.name = "corrupt.dat", .contents = bytesOf("payload"), .rawData = std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}}},
       "", false, {}},
      {"local header names another file than the central directory",
       {{.name = "city.dat", .contents = bytesOf("forged"), .localName = "other.dat"}, entry("ok.dat", bytesOf("fine"))},
       "", false, {"ok.dat"}},
      {"local header name longer than the central one",
       {{.name = "a.dat", .contents = bytesOf("forged"), .localName = "a.dat" + std::string(300, 'x')}}, "", false, {}},
      {"encrypted flag", {{.name = "secret.dat", .contents = bytesOf("plain after all"), .extraFlags = 0x0001}}, "", false, {}},
      {"strong encryption flag", {{.name = "strong.dat", .contents = bytesOf("plain"), .extraFlags = 0x0041}}, "", false, {}},
      {"symbolic link is refused, not written as a file",
       {{.name = "link.dat", .contents = bytesOf("/etc/passwd"), .unixMode = 0120777}, entry("ok.dat", bytesOf("fine"))},
       "", false, {"ok.dat"}},
      {"two records pointing into one local file refuse the archive",
       {entry("a.dat", bytesOf("alpha")), {.name = "a.dat", .contents = bytesOf("alpha"), .localHeaderOffset = 0},
        entry("b.dat", bytesOf("beta"))},
       "", false, {}},
      {"hostile names stay inside the folder",
       {entry("../up.dat", bytesOf("u")), entry("a\\b.dat", bytesOf("b")), entry("..", bytesOf("d"))}, "", false, {"up.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so files from one archive can't hide a failure in the next.
    TemporaryFolder folder;
    const Extraction extraction = extractBytes(folder, buildZip(c.entries, c.comment));
    EXPECT_EQ(extraction.result, c.result);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : extraction.files) names.push_back(name);
    EXPECT_EQ(names, c.files);
    // Nothing may appear beside the output folder, and no temporary file may stay in it.
    std::vector<std::string> besides;
    for (const auto& entry : fs::directory_iterator(folder.path())) besides.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(besides.begin(), besides.end());
    // An entry such as ../up.dat that escaped the output folder would show up here as a third
    // name.
    EXPECT_EQ(besides, (std::vector<std::string>{"archive.zip", "out"}));
  }
}

TEST(GVZipFile, ExtractedBytesMatchAndLaterEntryWins) {
  TemporaryFolder folder;
  const auto big = cityBytes(500000, 3);
  const Extraction extraction = extractBytes(
      folder, buildZip({entry("one/x.dat", bytesOf("first")), entry("two/x.dat", big), entry("y.dat", bytesOf("why"))}));
  ASSERT_TRUE(extraction.result);
  ASSERT_EQ(extraction.files.size(), 2u);
  // Files come sorted by name, so index 0 is x.dat. It must hold the bytes of two/x.dat, the later
  // of the two entries that flatten to that name.
  EXPECT_EQ(extraction.files[0].second, big);
  EXPECT_EQ(extraction.files[1].second, bytesOf("why"));
}

// An archive large enough to be inflated by several threads: the same files as one at a time,
// a later entry of a name still wins, and a bad entry fails alone, keeping the file it would replace.
TEST(GVZipFile, ThreadedExtractionGivesTheSameFiles) {
  std::vector<ZipEntrySpec> entries;
  std::map<std::string, std::vector<uint8_t>> expected;
  uint32_t seed = 1;
  // Random bytes hardly shrink, so the archive stays about as large as its contents, roughly 5.4
  // MB, and reaches the threshold for threads checked below.
  const auto noise = [&seed](size_t size) {
    std::vector<uint8_t> bytes(size);
    // The seed is advanced inside the expression, so each call continues the sequence. The top 8
    // bits are used because the low bits of such a generator repeat quickly.
    for (auto& byte : bytes) byte = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
  };
  for (int i = 0; i < 24; ++i) {
    const std::string name = "city" + std::to_string(i % 20) + ".dat";  // the last four names twice
    entries.push_back({.name = "data/" + name, .contents = noise(200000 + size_t(i) * 1000)});
    // Overwrites the earlier contents of a repeated name, as the extraction should: city0.dat ends
    // with the 220000 bytes of entry 20, not the 200000 of entry 0.
    expected[name] = entries.back().contents;
  }
  // The wrong checksum makes this entry fail, so the overall result is false with either number of
  // threads.
  entries.push_back({.name = "kept.dat", .contents = noise(300000), .declaredCrc32 = 0xdeadbeef});
  const std::vector<uint8_t> archive = buildZip(entries);
  ASSERT_GE(archive.size(), GVZipFile::kThreadedArchiveBytes);

  // One thread sets the reference behaviour, and four must give exactly the same files.
  for (const int threads : {1, 4}) {
    TemporaryFolder folder;
    fs::create_directories(folder / "out");
    // The file that the bad entry would replace exists beforehand and must keep its contents.
    writeFile(folder / "out" / "kept.dat", std::string("the good one"));
    writeFile(folder / "archive.zip", archive);
    GVZipFile zip((folder / "archive.zip").string());
    zip.setMaxThreads(threads);
    EXPECT_FALSE(zip.extract((folder / "out").string())) << threads;
    auto files = expected;
    // 20 city files and this one make 21, and the count of folder entries below must match that.
    files["kept.dat"] = bytesOf("the good one");
    EXPECT_EQ(filesIn(folder / "out"), (std::vector<std::pair<std::string, std::vector<uint8_t>>>(files.begin(), files.end())))
        << threads << " threads";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "out"), fs::directory_iterator()), std::ptrdiff_t(files.size()))
        << "the staging folder stayed";
  }
}

TEST(GVZipFile, FailedEntryKeepsTheFileThatWasThere) {
  TemporaryFolder folder;
  fs::create_directories(folder / "out");
  writeFile(folder / "out" / "city.dat", std::string("the good city"));
  // A wrong checksum can only be noticed once all the data is inflated, so the new bytes must not
  // touch the existing file before that check.
  const auto archive = buildZip({{.name = "city.dat", .contents = cityBytes(100000, 1), .declaredCrc32 = 0xdeadbeef}});
  const Extraction extraction = extractBytes(folder, archive);
  EXPECT_FALSE(extraction.result);
  ASSERT_EQ(extraction.files.size(), 1u);
  EXPECT_EQ(extraction.files[0].second, bytesOf("the good city"));
}

TEST(GVZipFile, TotalOutputCapStopsABomb) {
  TemporaryFolder folder;
  // Each block of zeros is 4 MiB and deflates to almost nothing, so the archive stays below 50000
  // bytes.
  const std::vector<uint8_t> zeros(4 << 20, 0);
  const auto archive = buildZip({entry("a.dat", zeros), entry("b.dat", zeros), entry("c.dat", bytesOf("small"))});
  ASSERT_LT(archive.size(), 50000u);
  // With a cap of 6 MiB, a.dat uses 4 and b.dat would bring the sum to 8, so b.dat fails. The
  // small c.dat after it is not extracted either: the cap ends the extraction and doesn't just
  // skip one entry.
  const Extraction extraction = extractBytes(folder, archive, 6 << 20);
  EXPECT_FALSE(extraction.result);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : extraction.files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.dat"}));
}

// Thousands of central records over one small local file of zeros: read one by one, each would
// inflate the whole file again.
TEST(GVZipFile, OverlappingRecordsAreRefusedBeforeWriting) {
  TemporaryFolder folder;
  const std::vector<uint8_t> zeros(8 << 20, 0);
  // The 8 MiB are deflated once and shared as raw data by all records. Size and checksum are set
  // by hand because the entry carries no contents to derive them from.
  const ZipEntrySpec packed{.name = "zeros.dat",
                            .declaredUncompressedSize = uint32_t(zeros.size()),
                            .declaredCrc32 = uint32_t(crc32(0, zeros.data(), uInt(zeros.size()))),
                            .rawData = rawDeflate(zeros)};
  std::vector<ZipEntrySpec> entries{packed};
  for (int i = 0; i < 2000; ++i) {
    entries.push_back(packed);
    // Offset 0 is the local file of the first entry, so all 2001 central records describe the same
    // data. Inflating it for each one would produce over 15 GiB from an archive of less than
    // 200000 bytes.
    entries.back().localHeaderOffset = 0;
    entries.back().declaredCompressedSize = uint32_t(packed.rawData->size());
    entries.back().rawData = std::vector<uint8_t>{};  // only the central record counts
  }
  const std::vector<uint8_t> archive = buildZip(entries);
  ASSERT_LT(archive.size(), 200000u);
  const Extraction extraction = extractBytes(folder, archive);
  EXPECT_FALSE(extraction.result);
  // Not even the first record, valid when taken alone, is extracted: the overlap is found before
  // the writing starts.
  EXPECT_TRUE(extraction.files.empty());
}

TEST(GVZipFile, OutputOfExactlyTheCapIsAccepted) {
  const auto first = cityBytes(30000, 8), second = cityBytes(20000, 9);
  const auto archive = buildZip({entry("a.dat", first), entry("b.dat", second)});
  // The sum is 50000 bytes.
  const uint64_t total = first.size() + second.size();
  struct Case {
    uint64_t cap;
    bool result;
    std::vector<std::string> files;
  };
  // At 50000 both files fit exactly. At 49999, a.dat takes 30000 and leaves 19999, one byte too
  // few for b.dat, which fails while a.dat stays.
  for (const Case& c : {Case{total, true, {"a.dat", "b.dat"}}, Case{total - 1, false, {"a.dat"}}}) {
    SCOPED_TRACE(c.cap);
    TemporaryFolder folder;
    const Extraction extraction = extractBytes(folder, archive, c.cap);
    EXPECT_EQ(extraction.result, c.result);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : extraction.files) names.push_back(name);
    EXPECT_EQ(names, c.files);
  }
}

TEST(GVZipFile, UnreadableArchivesFailCleanly) {
  TemporaryFolder folder;
  fs::create_directories(folder / "out");
  // The output folder exists, so the failure can only come from the missing archive.
  GVZipFile missing((folder / "missing.zip").string());
  EXPECT_FALSE(missing.extract((folder / "out").string()));

  writeFile(folder / "empty.zip", std::vector<uint8_t>{});
  EXPECT_FALSE(GVZipFile((folder / "empty.zip").string()).extract((folder / "out").string()));

  writeFile(folder / "text.zip", std::string("no end record in here at all"));
  EXPECT_FALSE(GVZipFile((folder / "text.zip").string()).extract((folder / "out").string()));

  // Every truncation of a real archive fails or succeeds without crashing and leaves no temporary.
  const auto archive = buildZip({entry("a.dat", cityBytes(20000, 5)), entry("b.dat", cityBytes(3000, 6))});
  // Cuts at 0, 37, 74 and so on land in headers, compressed data and the central directory. The
  // result is ignored because only a crash or a leftover temporary would count.
  for (size_t cut = 0; cut < archive.size(); cut += 37) {
    writeFile(folder / "cut.zip", std::vector<uint8_t>(archive.begin(), archive.begin() + cut));
    GVZipFile(((folder / "cut.zip").string())).extract((folder / "out").string());
  }
  // A staging folder has ".tmp-" in its name, so finding that text means an extraction didn't
  // clean up.
  for (const auto& entry : fs::directory_iterator(folder / "out")) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
  EXPECT_FALSE(GVZipFile((folder / "text.zip").string()).extract((folder / "no-such-folder").string()));
}

// Archives written by Python's zipfile and by the zip command, checked against unzip.
class GVZipFileOutsideTools : public ::testing::Test {
 protected:
  void SetUp() override {
    VURN_REQUIRE_TOOL(hasTool("python3"), "python3");
    const std::string script = (sourceDir() / "tests/core/python/make_zips.py").string();
    // The script writes its archives into folder_. A fatal failure in SetUp keeps the test body
    // from running, so no test works on missing archives.
    ASSERT_TRUE(runCommand("python3 " + shellQuote(script) + " " + shellQuote(folder_.path().string())));
  }
  Extraction extractFile(const std::string& archiveName) {
    // Each archive gets its own output folder, so results don't mix when one test extracts
    // several.
    const fs::path out = folder_ / ("out-" + archiveName);
    fs::create_directories(out);
    GVZipFile zip((folder_ / archiveName).string());
    const bool result = zip.extract(out.string());
    return {result, filesIn(out)};
  }
  TemporaryFolder folder_;
};

TEST_F(GVZipFileOutsideTools, PythonArchives) {
  struct Case {
    std::string archive;
    bool result;
    std::vector<std::string> entries;  // full entry names whose last component must be extracted
  };
  // A false result still comes with files: the plain entries of py_stored.zip and py_hostile.zip
  // must land although the archive as a whole reports a failure.
  const std::vector<Case> cases = {
      {"py_deflated.zip", true, {"data/v2/beijing.dat", "data/v2/mapconfig.dat", "top.txt"}},
      {"py_stored.zip", false, {"first.txt", "last.txt"}},
      {"py_descriptor.zip", true, {"one.dat", "two.dat"}},
      {"py_comment.zip", true, {"commented.txt"}},
      {"py_hostile.zip", false, {"/abs/rooted.txt", "../escape.txt", "ok.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const Extraction extraction = extractFile(c.archive);
    EXPECT_EQ(extraction.result, c.result);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> expected;
    for (const std::string& entry : c.entries) {
      // The file is named after the last component, but its text repeats the full entry name. So
      // beijing.dat must hold lines reading data/v2/beijing.dat.
      expected.emplace_back(fs::path(entry).filename().string(), pythonContents(entry));
    }
    // Sorted by name, to match the order in which filesIn lists the folder.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(extraction.files, expected);
  }
  // The output folder is a direct child of folder_, so this is where ../escape.txt would land if
  // the path were followed.
  EXPECT_FALSE(fs::exists(folder_ / "escape.txt"));
  EXPECT_FALSE(fs::exists("/abs/rooted.txt"));
}

TEST_F(GVZipFileOutsideTools, ZipCommandArchivesExtractAsUnzipDoes) {
  VURN_REQUIRE_TOOL(hasTool("zip") && hasTool("unzip"), "zip or unzip");
  const fs::path tree = folder_ / "tree";
  fs::create_directories(tree / "data/v2");
  writeFile(tree / "data/v2/shanghai.dat", cityBytes(400000, 11));
  writeFile(tree / "data/v2/mapconfig.dat", cityBytes(5000, 12));
  // Large enough that zip deflates it; small files are stored and fail on their own below.
  std::string readme;
  for (int line = 0; line < 100; ++line) readme += "city package, line " + std::to_string(line) + "\n";
  writeFile(tree / "readme.txt", readme);
  const std::string treeArg = shellQuote(tree.string());
  // The first zip packs the tree and the second adds an archive comment, which -z reads from its
  // input. Of the options passed in, -D leaves out folder entries and -0 stores files without
  // compression.
  const auto zipTo = [&](const std::string& name, const std::string& options) {
    return runCommand("cd " + treeArg + " && zip -q " + options + " " + shellQuote((folder_ / name).string()) +
                      " -r . && printf 'package comment' | zip -q -z " + shellQuote((folder_ / name).string()));
  };
  ASSERT_TRUE(zipTo("plain.zip", "-D"));
  ASSERT_TRUE(zipTo("with_folders.zip", ""));
  ASSERT_TRUE(zipTo("stored.zip", "-0 -D"));

  const fs::path byUnzip = folder_ / "by-unzip";
  fs::create_directories(byUnzip);
  // With -j, unzip drops the folders as GVZipFile does, so both outputs can be compared directly.
  ASSERT_TRUE(runCommand("unzip -q -o -j " + shellQuote((folder_ / "plain.zip").string()) + " -d " +
                         shellQuote(byUnzip.string())));
  const auto expected = filesIn(byUnzip);
  // Guards the comparison: an empty reference would match an extraction that wrote nothing.
  ASSERT_EQ(expected.size(), 3u);

  const Extraction plain = extractFile("plain.zip");
  EXPECT_TRUE(plain.result);
  EXPECT_EQ(plain.files, expected);

  // Folder entries fail on their own; every file still lands.
  const Extraction withFolders = extractFile("with_folders.zip");
  EXPECT_FALSE(withFolders.result);
  EXPECT_EQ(withFolders.files, expected);

  const Extraction stored = extractFile("stored.zip");
  EXPECT_FALSE(stored.result);
  // With -0 each entry is stored, and stored entries fail one by one, so nothing lands.
  EXPECT_TRUE(stored.files.empty());
}

// zip stores links and encrypts with its own scheme: neither may reach the folder, while the plain
// entries beside them do.
TEST_F(GVZipFileOutsideTools, ZipCommandLinksAndEncryptedEntriesAreNotWritten) {
  VURN_REQUIRE_TOOL(hasTool("zip"), "zip");
  const fs::path tree = folder_ / "tree";
  fs::create_directories(tree);
  std::string readme;
  // Long and repetitive, so that zip deflates it. A stored readme would fail for its method, and
  // the test would say nothing about links.
  for (int line = 0; line < 100; ++line) readme += "city package, line " + std::to_string(line) + "\n";
  writeFile(tree / "readme.txt", readme);
  fs::create_symlink("/etc/hostname", tree / "link.dat");
  const std::string treeArg = shellQuote(tree.string());
  // With -y, zip stores the link itself. Without it, zip would pack the contents of the linked
  // file as an ordinary entry.
  ASSERT_TRUE(runCommand("cd " + treeArg + " && zip -q -y " + shellQuote((folder_ / "links.zip").string()) +
                         " readme.txt link.dat"));
  // The same readme that extracts from links.zip is encrypted here, so the encryption is what
  // makes it fail.
  ASSERT_TRUE(runCommand("cd " + treeArg + " && zip -q -P secret " + shellQuote((folder_ / "encrypted.zip").string()) +
                         " readme.txt"));

  const Extraction links = extractFile("links.zip");
  EXPECT_FALSE(links.result);
  ASSERT_EQ(links.files.size(), 1u);
  EXPECT_EQ(links.files[0].first, "readme.txt");
  EXPECT_EQ(links.files[0].second, bytesOf(readme));
  // is_symlink looks at the entry itself and doesn't follow it, so even a link with a missing
  // target would be noticed.
  EXPECT_FALSE(fs::is_symlink(folder_ / "out-links.zip" / "link.dat"));

  const Extraction encrypted = extractFile("encrypted.zip");
  EXPECT_FALSE(encrypted.result);
  EXPECT_TRUE(encrypted.files.empty());
}

// Entry comments sit between central directory records: every record after one must still be found.
TEST(GVZipFileZipCommand, EntriesWithCommentsAllExtract) {
  VURN_REQUIRE_TOOL(hasTool("zip"), "zip");
  TemporaryFolder folder;
  const fs::path tree = folder / "tree";
  fs::create_directories(tree);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"beijing.dat", cityBytes(40000, 21)}, {"mapconfig.dat", cityBytes(9000, 22)}, {"shanghai.dat", cityBytes(30000, 23)}};
  std::string names;
  for (const auto& [name, bytes] : files) {
    writeFile(tree / name, bytes);
    // The names are passed in this order, which pairs each comment line below with its file.
    names += " " + name;
  }
  // zip -c reads one comment line per entry from its input.
  const std::string archive = shellQuote((folder / "commented.zip").string());
  // The doubled backslashes reach the shell as \n, which printf turns into line ends, giving one
  // comment for each of the three entries.
  ASSERT_TRUE(runCommand("cd " + shellQuote(tree.string()) + " && printf 'city data, first\\nconfiguration\\nlast one\\n' | zip -q -c " +
                         archive + names));
  const auto bytes = readFile(folder / "commented.zip");
  const std::string_view comment = "configuration";
  // Comments are kept uncompressed in the central directory, so a plain byte search finds them.
  // Without this check the test could pass on an archive that has none.
  ASSERT_NE(std::search(bytes.begin(), bytes.end(), comment.begin(), comment.end()), bytes.end())
      << "the entries carry no comments";

  const fs::path out = folder / "out";
  fs::create_directories(out);
  EXPECT_TRUE(GVZipFile((folder / "commented.zip").string()).extract(out.string()));
  // The list above is already in name order, so it can be compared as it stands. A reader that
  // didn't skip a comment would lose the records after it.
  EXPECT_EQ(filesIn(out), files);
}
