// The offline packages of the service: finding a package by the app's paths, byte ranges (also
// written the app's way, with a blank after "="), the faults for tests, the update information,
// and the package host on 127.0.0.1 answering raw requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"
#include "service/offline_package_handler.hpp"
#include "service/package_http_server.hpp"
#include "tests/support/loopback_exchange.hpp"

namespace {

// Loads the packages on the first call and keeps them for the whole run. The tests can share the
// store because it is const and faults are handed over with each call.
const OfflinePackageStore& store() {
  static const auto loaded = [] {
    std::string error;
    auto store = OfflinePackageStore::load(VURN_OFFLINE_PACKAGES, error);
    EXPECT_TRUE(store) << error;
    return store;
  }();
  return *loaded;
}

// Read from the file itself, so the expected ranges below follow the package when it is built anew
// with another size.
uint64_t hefeiSize() { return std::filesystem::file_size(std::string(VURN_OFFLINE_PACKAGES) + "/hefeishi3.zip"); }

TEST(OfflinePackageStore, FindsPackagesByThePathsOfBothHosts) {
  struct Case {
    const char* path;
    const char* spelling;  // nullptr: none
  };
  // The digit before ".zip" is the package's version: hefeishi is at 3 and wuhushi at 2, so
  // hefeishi2 is not found. Without a digit the current package is meant. The folder in front of
  // the name has to match as well.
  for (const Case c : {Case{"vurn_map/20130130m/hefeishi3.zip", "hefeishi"}, Case{"20130130m/hefeishi3.zip", "hefeishi"},
                       Case{"20130130m/hefeishi.zip", "hefeishi"}, Case{"20130130m/wuhushi2.zip", "wuhushi"},
                       Case{"20130130m/hefeishi2.zip", nullptr}, Case{"20991231m/hefeishi3.zip", nullptr},
                       Case{"vurn_map/20130130m/../hefeishi3.zip", nullptr}, Case{"20130130m/hefeishi3.dat", nullptr},
                       Case{"20130130mhefeishi3.zip", nullptr}, Case{"", nullptr}}) {
    const auto* package = store().find(c.path);
    if (c.spelling) {
      ASSERT_TRUE(package) << c.path;
      EXPECT_EQ(package->spelling, c.spelling) << c.path;
    } else {
      EXPECT_FALSE(package) << c.path;
    }
  }
}

TEST(OfflinePackageHandler, AnswersRangesAsTheAppWritesThem) {
  const uint64_t size = hefeiSize();
  const std::string total = "/" + std::to_string(size);
  struct Case {
    std::optional<std::string> range;
    int status;
    std::string contentRange;
    uint64_t bodyBytes;
  };
  // Both ends of a range are inclusive, so 0-24 is 25 bytes. An end beyond the package is cut to
  // size - 1, and "-10" means the last ten bytes. A start equal to the size lies just past the
  // last byte and gives 416. A range that cannot be read is ignored and the whole package is sent
  // with 200.
  const Case cases[] = {
      {std::nullopt, 200, "", size},
      {"bytes= 0-24", 206, "bytes 0-24" + total, 25},
      {"bytes=0-24", 206, "bytes 0-24" + total, 25},
      {"bytes= 100-", 206, "bytes 100-" + std::to_string(size - 1) + total, size - 100},
      {"bytes= 204803-999999999", 206, "bytes 204803-" + std::to_string(size - 1) + total, size - 204803},
      {"bytes=-10", 206, "bytes " + std::to_string(size - 10) + "-" + std::to_string(size - 1) + total, 10},
      {"bytes= " + std::to_string(size) + "-", 416, "bytes */" + std::to_string(size), 0},
      {"bytes=5-2", 200, "", size},          // malformed: ignored
      {"bytes=0-1,5-9", 200, "", size},      // several ranges are not served
      {"items=0-24", 200, "", size},
  };
  for (const Case& c : cases) {
    const PackageAnswer answer = answerPackage(store(), "vurn_map/20130130m/hefeishi3.zip", c.range, {});
    const std::string name = c.range.value_or("(none)");
    EXPECT_EQ(answer.status, c.status) << name;
    EXPECT_EQ(answer.contentRange, c.contentRange) << name;
    EXPECT_EQ(answer.body.size(), c.bodyBytes) << name;
  }
  // A package that is not in the store is 404, even with a well-formed range.
  EXPECT_EQ(answerPackage(store(), "20130130m/nanjingshi.zip", "bytes= 0-24", {}).status, 404);
}

TEST(OfflinePackageHandler, FaultsAnswerTheWholePackageOrNameAnotherRange) {
  PackageFaults whole;
  whole.ignoreRange = true;
  const PackageAnswer ignored = answerPackage(store(), "20130130m/hefeishi3.zip", "bytes= 0-24", whole);
  EXPECT_EQ(ignored.status, 200);
  EXPECT_EQ(ignored.body.size(), hefeiSize());
  PackageFaults shifted;
  // Only the header is expected to be off by one: 0-24 is announced as 1-25 while the body keeps
  // its 25 bytes. A downloader can notice this just by comparing the range named with the one it
  // asked for.
  shifted.wrongContentRange = true;
  const PackageAnswer wrong = answerPackage(store(), "20130130m/hefeishi3.zip", "bytes= 0-24", shifted);
  EXPECT_EQ(wrong.status, 206);
  EXPECT_EQ(wrong.contentRange, "bytes 1-25/" + std::to_string(hefeiSize()));
  EXPECT_EQ(wrong.body.size(), 25u);
}

TEST(OfflinePackageHandler, TheUpdateInformationListsEveryPackage) {
  ServiceRequest request;
  request.path = "city_data_ver";
  const ServiceAnswer answer = answerCityDataVersion(store(), request);
  ASSERT_EQ(answer.status, 200);
  const std::string body(answer.body.begin(), answer.body.end());
  // The answer opens with a plain "7" and a line feed ahead of the compressed JSON, so two bytes
  // are skipped before inflating.
  ASSERT_EQ(body.substr(0, 2), "7\n");
  const auto json = inflateValue(std::span(answer.body).subspan(2));
  ASSERT_TRUE(json);
  const auto update = platform::parseJSON(platform::ByteView(*json));
  ASSERT_TRUE(update.ok());
  ASSERT_EQ((*update)["updateData"].size(), 3u);
  // These values belong to hefeishi3.zip: the ver of 3 is the digit in its file name, and size is
  // the length of the zip on disk.
  EXPECT_EQ((*update)["updateData"][0]["id"].asInt(), 5);
  EXPECT_EQ((*update)["updateData"][0]["ver"].asInt(), 3);
  EXPECT_EQ((*update)["updateData"][0]["size"].asInt(), static_cast<int64_t>(hefeiSize()));
  // A ver that is not a number is refused instead of being read as 0.
  request.query = {{"ver", "x"}};
  EXPECT_EQ(answerCityDataVersion(store(), request).status, 400);
}

TEST(OfflinePackageStore, RefusesACatalogueOfMissingOrHostilePackages) {
  std::string error;
  EXPECT_FALSE(OfflinePackageStore::load("/nonexistent", error));
  EXPECT_FALSE(error.empty());
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("vurn-packages-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // In turn: a spelling that climbs out of the folder, a version whose zip is not there, and a
  // catalogue that is a list instead of an object. Each must be refused as a whole and leave a
  // message.
  for (const std::string& catalogue :
       {std::string(R"({"packages":[{"id":5,"spelling":"../hefeishi","ver":3}]})"),
        std::string(R"({"packages":[{"id":5,"spelling":"hefeishi","ver":9}]})"), std::string("[1]")}) {
    // The stream is a temporary, so it is closed and its text written out at the end of this
    // statement, before load reads the file. Opening it again empties what the previous case
    // wrote.
    std::ofstream(folder / "catalogue.json") << catalogue;
    error.clear();
    EXPECT_FALSE(OfflinePackageStore::load(folder.string(), error)) << catalogue;
    EXPECT_FALSE(error.empty()) << catalogue;
  }
  std::filesystem::remove_all(folder);
}

std::string exchange(int port, const std::string& request) { return testsupport::exchangeOnLoopback(port, request, 2000); }

TEST(PackageHttpServer, ServesRangesKeepsConnectionsAndRefusesWhatItCannotServe) {
  std::vector<std::string> lines;
  // Lets the server report lines from a thread of its own while the test goes on.
  std::mutex linesMutex;
  PackageHttpServer server(store(), {}, [&](std::string_view line) {
    std::lock_guard lock(linesMutex);
    lines.emplace_back(line);
  });
  // Port 0 lets the system choose a free port, and bind returns which one. It has to come before
  // start.
  const int port = server.bind(0);
  ASSERT_GT(port, 0);
  server.start();
  // Two requests on one connection: both answered, in order.
  const std::string two = exchange(port,
                                   "GET /vurn_map/20130130m/hefeishi3.zip HTTP/1.1\r\nHost: x\r\nRange: bytes= 0-24\r\n\r\n"
                                   "GET /20130130m/wuhushi.zip HTTP/1.1\r\nRange: bytes= 2-3\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(two.rfind("HTTP/1.1 206 Partial Content\r\n", 0), 0u) << two;
  EXPECT_NE(two.find("Content-Range: bytes 0-24/" + std::to_string(hefeiSize())), std::string::npos);
  EXPECT_NE(two.find("Content-Range: bytes 2-3/"), std::string::npos);
  struct Case {
    std::string request;
    const char* statusLine;
  };
  // The fourth request never ends its head with a blank line. The server must answer 431 once the
  // head exceeds its limit, rather than wait for the rest.
  const Case cases[] = {
      {"POST /20130130m/hefeishi.zip HTTP/1.1\r\n\r\n", "HTTP/1.1 405"},
      {"GET /../../etc/passwd HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
      {"GET /x HTTP/1.1\r\nX: " + std::string(PackageHttpServer::kMaximumHeadBytes + 10, 'a'), "HTTP/1.1 431"},
      {"GET /20130130m/hefeishi.zip HTTP/1.1\r\nRange: bytes= 999999999-\r\n\r\n", "HTTP/1.1 416"},
  };
  for (const Case& c : cases) {
    // Searching backwards from position 0 matches only at the very start, so the reply has to
    // begin with this status line.
    EXPECT_EQ(exchange(port, c.request).rfind(c.statusLine, 0), 0u) << c.request.substr(0, 40);
  }
  // Still answering after all of it.
  EXPECT_EQ(exchange(port, "GET /20130130m/hefeishi.zip HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200 OK", 0), 0u);
  server.stop();
  std::lock_guard lock(linesMutex);
  // Eight requests were sent: two on the first connection, five from the table and the last one.
  // The lines are counted after stop().
  EXPECT_GE(lines.size(), 7u);
}

TEST(PackageHttpServer, BreaksOffAfterTheBytesItIsToldTo) {
  PackageFaults faults;
  faults.dropAfterBytes = 1000;
  PackageHttpServer server(store(), faults, [](std::string_view) {});
  const int port = server.bind(0);
  server.start();
  const std::string reply = exchange(port, "GET /20130130m/hefeishi.zip HTTP/1.1\r\n\r\n");
  const size_t headEnd = reply.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  // The head still announces the full size although just 1000 bytes follow. That difference is how
  // a downloader can tell a broken transfer from a finished one.
  EXPECT_NE(reply.find("Content-Length: " + std::to_string(hefeiSize())), std::string::npos);
  // The 4 is the length of the blank line's "\r\n\r\n", which belongs to the head and not to the
  // body.
  EXPECT_EQ(reply.size() - headEnd - 4, 1000u);
  server.stop();
}

}  // namespace
