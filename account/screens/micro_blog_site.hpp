#pragma once
// What the login form and the microblog composers say when the microblog turns the account away,
// and the microblog's site that the offer to open an account leads to (the setting
// "MicroBlogSiteURL"). Main thread only.

inline constexpr const char* kMicroBlogSigninAgainTitle = "微博登录不正确，请重新登录！";
inline constexpr const char* kMicroBlogOpenAccountMessage = "您尚未开通微博，是否现在注册开通？";

// Opens the microblog's site in the platform's browser.
void openMicroBlogSite();
