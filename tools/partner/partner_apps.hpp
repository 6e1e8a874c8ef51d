#pragma once
// The played apps: each has its own file and one entry in the scheme table (partner_apps.cpp);
// the program hands an opened URL to the app whose scheme it carries. Adding an app is a file of
// its own and a row in the table.
#include <string>
#include <string_view>
#include <vector>

#include "tools/partner/partner_support.hpp"

namespace partner {

// Answers the process's exit status: 0 when the URL was handled (even by staying silent).
using URLHandler = int (*)(const Settings& settings, const OpenedURL& url);

struct PlayedApp {
  std::string_view name;
  std::vector<std::string_view> schemes;  // compared without regard to case
  URLHandler handle;
};

const std::vector<PlayedApp>& playedApps();
const PlayedApp* appForScheme(std::string_view scheme);

// The apps (one file each).
int handleSocialSpaceURL(const Settings& settings, const OpenedURL& url);
int handleMessengerURL(const Settings& settings, const OpenedURL& url);
int handleMessengerShare(const Settings& settings, const OpenedURL& url);
int handleMessagingAppURL(const Settings& settings, const OpenedURL& url);

// Shared by the apps: answers a sign-in request read from a pasteboard and opens the caller's
// return URL "<appScheme>://mrapp/<name or type>/<command>?generalpastboard=<0|1>".
int answerSignIn(const Settings& settings, const std::string& app, bool general, const std::string& nameOrType,
                 const std::string& appScheme);
// Answers a command (a story, an invitation …) with a response record in "response_data".
int answerCommand(const Settings& settings, const std::string& app, bool general, const std::string& nameOrType,
                  const std::string& appScheme, const std::string& command);
// Reads a response to an app-to-app request this app sent, and notes it.
int readAppResponse(const Settings& settings, const std::string& app, const OpenedURL& url);
// Sends an app-to-app request to the app of `scheme`, as the played app of `platform` (0 the
// messenger, 1 the social-space app).
int sendAppRequest(const Settings& settings, const std::string& scheme, int platform);

}  // namespace partner
