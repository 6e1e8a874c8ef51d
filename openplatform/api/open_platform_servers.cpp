/*
 * Forwards to the general server address functions; the sign-in base passes through
 * openPlatformURL and so shares its empty result for a missing setting.
 */
#include "openplatform/api/open_platform_servers.hpp"

#include "core/server_addresses.hpp"

std::string openPlatformURL(std::string_view settingKey, std::string_view path) {
  return serverURL(settingKey, path);
}

std::string openPlatformApiBase() { return serverAddress(kOpenPlatformApiServerSetting); }

std::string openPlatformSignInBase() { return openPlatformURL(kOpenPlatformApiServerSetting, "oauth2.0/"); }
