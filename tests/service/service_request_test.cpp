/*
 * Checks how the service reads its two kinds of text input, request targets and command lines, and
 * the settings text it writes for clients. The parsers return a value that tests false when the
 * input is refused, so the tests assert that a result exists before they look inside it. Refusal
 * is strict: malformed input yields nothing rather than a partly filled result. The option parser
 * also fills an error string, and the settings functions turn port numbers into lines of
 * NAME=value.
 */
#include <gtest/gtest.h>

#include "service/service_options.hpp"
#include "service/service_request.hpp"

TEST(ServiceRequest, DecodesPathAndQuery) {
  const auto request = ServiceRequest::parse("/sateTiles/13/421/204/6750_3275.jpg");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->path, "sateTiles/13/421/204/6750_3275.jpg");
  EXPECT_TRUE(request->query.empty());

  // Percent escapes are decoded to UTF-8 bytes, three for each character of the city name here.
  // Values stay text, so the leading zeros of 000123 survive, and the empty piece between the two
  // ampersands is skipped instead of failing the request.
  const auto traffic = ServiceRequest::parse("/?qt=rtt&c=%E5%90%88%E8%82%A5%E5%B8%82&tp=1&prev=000123&&empty=");
  ASSERT_TRUE(traffic);
  EXPECT_EQ(traffic->path, "");
  EXPECT_EQ(*traffic->value("c"), "合肥市");
  EXPECT_EQ(*traffic->value("prev"), "000123");
  EXPECT_EQ(*traffic->value("empty"), "");
  // A key with nothing after its equals sign gives an empty string, while an absent key gives a
  // null pointer, so callers must check the pointer before they read it.
  EXPECT_EQ(traffic->value("missing"), nullptr);
}

// Each target breaks one rule: no leading slash, a repeated key, a key without an equals sign, an
// empty key, an escape that is not hexadecimal or is cut short, and excessive length.
TEST(ServiceRequest, RefusesMalformedTargets) {
  // The prefix has 21 characters, which makes a target of 9021 that is well formed apart from its
  // size.
  const std::string tooLong = "/mobile_map?df=1&idx=" + std::string(9000, '1');
  for (const std::string& target : std::vector<std::string>{"", "mobile_map?df=1", "/mobile_map?df=1&df=2", "/mobile_map?df", "/?=1",
                                   "/%zz", "/?c=%E5%9", "/?qt=%GG", tooLong.c_str()}) {
    EXPECT_FALSE(ServiceRequest::parse(target)) << target;
  }
}

TEST(ServiceRequest, ReadsOnlyWholeDecimalNumbersInRange) {
  struct Case {
    const char* text;
    std::optional<int64_t> expected;
  };
  // Both ends of the range count, so 0 and 100 pass and 101 does not. The twenty-digit number is
  // larger than int64_t can hold and must be refused, not wrapped into the range.
  const Case cases[] = {
      {"0", 0},         {"42", 42},         {"100", 100},        {"101", std::nullopt}, {"-1", std::nullopt},
      {"", std::nullopt}, {"+4", std::nullopt}, {"4x", std::nullopt}, {" 4", std::nullopt}, {"1e2", std::nullopt},
      {"0x10", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDecimal(c.text, 0, 100), c.expected) << c.text;
  // The minus sign itself is legal: -1 failed above only because the lower bound was 0.
  EXPECT_EQ(parseDecimal("-3", -5, 5), -3);
}

TEST(ServiceOptions, ParsesTheCommandLine) {
  std::string error;
  // Port 0 is a valid choice, by the socket convention that lets the system pick a free port.
  auto options = parseServiceOptions({"--port", "0", "--data", "/data", "--settings-env", "/tmp/env", "--speech-port", "9"},
                                     "/sample", error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->port, 0);
  EXPECT_EQ(options->speechPort, 9);
  EXPECT_EQ(options->dataRoot, "/data");
  EXPECT_EQ(options->settingsEnvironmentFile, "/tmp/env");

  EXPECT_FALSE(options->loginPort) << "no login server unless asked for";
  options = parseServiceOptions({"--login-port", "0", "--login-data", "/accounts"}, "/sample", error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->loginPort, 0);
  EXPECT_EQ(options->loginDataRoot, "/accounts");

  options = parseServiceOptions({"--locshare-peer", "13900139000", "--locshare-peer-start", "180"}, "/sample", error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->locationSharePeerStartMeters, 180);

  // With no arguments the second parameter becomes the data root, which --data replaced in the
  // first case.
  options = parseServiceOptions({}, "/sample", error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->port, ServiceOptions::kDefaultPort);
  EXPECT_EQ(options->speechPort, ServiceOptions::kDefaultSpeechPort);
  EXPECT_EQ(options->dataRoot, "/sample");

  // 65536 is one past the largest 16-bit port number. An option at the end of the line without its
  // value is refused like an unknown one.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--port"}, {"--port", "65536"}, {"--port", "-1"}, {"--port", "http"}, {"--verbose"}, {"--data"},
           {"--speech-port", "65536"}, {"--login-port", "65536"}, {"--login-data"}, {"--package-rate", "0"},
           {"--package-rate", "fast"}, {"--feedback-dir"}, {"--locshare-peer-start", "5"},
           {"--locshare-peer-start", "far"}}) {
    EXPECT_FALSE(parseServiceOptions(bad, "/sample", error)) << bad.front();
    EXPECT_FALSE(error.empty());
  }
}

TEST(ServiceOptions, SettingsPointEveryServerAtTheService) {
  // The whole text is compared, so the order of the lines and the final newline count too. Given
  // one port, the package servers share it with the rest.
  EXPECT_EQ(serverSettingsEnvironment(4321),
            "VURN_SETTING_VectorMapServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_SatelliteTileServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_RouteServiceServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_StreetViewTileServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_StreetViewInfoServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_StreetViewImageServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_PacketServiceServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_AnalyticsServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OfflinePackageServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OfflinePackageMirrorServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OfflineConfigServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_StatisticsServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_LocationServiceServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_FeedbackServer=http://127.0.0.1:4321/\n"

            "VURN_SETTING_RichInfoServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_StreetViewThumbnailServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_MobileWebServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_MapUserServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_RealTimeBusServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_NavigationServiceServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_DunamiApiServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_MicroBlogApiServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_MicroBlogUploadServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OpenPlatformUpdateServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OpenPlatformReportServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OpenPlatformApiServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OpenPlatformCgiServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OpenPlatformMicroblogServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OpenPlatformGraphServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OpenPlatformDataReportServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OpenPlatformAuthServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_OpenPlatformSocialWebServer=http://127.0.0.1:4321/\n"
            "VURN_SETTING_ShortLinkServer=http://127.0.0.1:4321/\n");
  EXPECT_EQ(speechSettingsEnvironment(4322), "VURN_SETTING_SpeechServer=http://127.0.0.1:4322/\n");
  // Login settings carry host and port on separate lines instead of a URL.
  EXPECT_EQ(loginSettingsEnvironment(4322),
            "VURN_SETTING_QuvokLoginHostA=127.0.0.1\n"
            "VURN_SETTING_QuvokLoginHostB=127.0.0.1\n"
            "VURN_SETTING_QuvokDefaultLoginHost=127.0.0.1\n"
            "VURN_SETTING_QuvokLoginPort=4322\n"
            "VURN_SETTING_QuvokTransportPort=4322\n");
  // The package host listens on a port of its own.
  EXPECT_NE(serverSettingsEnvironment(4321, 4323).find("VURN_SETTING_OfflinePackageServer=http://127.0.0.1:4323/\n"),
            std::string::npos);
}
