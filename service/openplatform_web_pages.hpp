#pragma once
// The open platform's web pages for the SDK's web window, and the script they share to call the
// window's native operations: a page loads "PZWebViewKit://<operation>/<argument>…" in a hidden
// frame (the window refuses the load and runs the operation). The sign-in page names its bar and
// offers "完成" to send the form; the account page shows what a token grants and closes the window
// from its bar. Any thread (pure text).
#include <cstdint>
#include <string>

// The <script> that defines pzCall(operation, arguments…).
std::string openPlatformPageCallScript();

// The page of a live token: its app, open id and days left, with a "完成" that closes the window.
std::string openPlatformAccountPage(const std::string& appId, const std::string& openId, int64_t secondsLeft);
// The same page for a token that is unknown or expired.
std::string openPlatformAccountPageRefused();
