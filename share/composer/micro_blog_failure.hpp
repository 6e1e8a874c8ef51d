#pragma once
// What both composers show for a failed microblog post, by the error's code: 1 or 3 a sign-in
// alert, 2 or -100 the offer to open a microblog account (micro_blog_site.hpp, shared with the
// login form), anything else a toast. Also the send time-out, longer on a cellular network: the
// launch plugs in what tells one (the offline manager's watch), which sits above the composers.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "account/screens/micro_blog_site.hpp"

inline constexpr const char* kMicroBlogShareFailedText = "分享失败，请重试";
inline constexpr const char* kMicroBlogBusyText = "网络忙，请稍后重试！";
inline constexpr const char* kMicroBlogSendingText = "正在发送...";

enum class MicroBlogFailureKind { SignInAgain, OpenAccount, Toast };

inline MicroBlogFailureKind microBlogFailureKind(int64_t code) {
  if (code == 1 || code == 3) return MicroBlogFailureKind::SignInAgain;
  if (code == 2 || code == -100) return MicroBlogFailureKind::OpenAccount;
  return MicroBlogFailureKind::Toast;
}

// The seconds a send may take: 30, or 60 on a cellular network.
double microBlogSendTimeoutSeconds();
// Whether the device is on a cellular network; none (the start) reads as not.
void setMicroBlogCellularNetworkCheck(std::function<bool()> check);
