#pragma once
// Where the open platform's servers are: one setting per server, holding its base address
// (ending with "/"); defaults in resources/settings.json name the local stand-in service.
//   OpenPlatformApiServer         the open API root (the sign-in base is its "oauth2.0/")
//   OpenPlatformCgiServer         the CGI host of the policy request
//   OpenPlatformMicroblogServer   the microblog API host (requests below its "t/")
//   OpenPlatformGraphServer       the graph API host (cloud storage below its "sabrin/")
//   OpenPlatformDataReportServer  the usage report host ("report/report")
// An address that is not on the loopback must be HTTPS for the microblog and graph hosts; the
// transfer layer verifies every TLS peer. Any thread.
#include <string>
#include <string_view>

inline constexpr std::string_view kOpenPlatformApiServerSetting = "OpenPlatformApiServer";
inline constexpr std::string_view kOpenPlatformCgiServerSetting = "OpenPlatformCgiServer";
inline constexpr std::string_view kOpenPlatformMicroblogServerSetting = "OpenPlatformMicroblogServer";
inline constexpr std::string_view kOpenPlatformGraphServerSetting = "OpenPlatformGraphServer";
inline constexpr std::string_view kOpenPlatformDataReportServerSetting = "OpenPlatformDataReportServer";

// The server's base address followed by `path`; empty when the setting is missing.
std::string openPlatformURL(std::string_view settingKey, std::string_view path);
// The open API root ("…/") and the sign-in base ("…/oauth2.0/").
std::string openPlatformApiBase();
std::string openPlatformSignInBase();
