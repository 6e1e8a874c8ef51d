#include "service/openplatform_web_pages.hpp"

#include "core/html_escape.hpp"

namespace {

constexpr const char* kHead =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">";

}  // namespace

std::string openPlatformPageCallScript() {
  // Each call in a frame of its own: calls made one after another all reach the window.
  return "<script>\n"
         "function pzCall(operation) {\n"
         "  var parts = [];\n"
         "  for (var i = 1; i < arguments.length; i++) parts.push(encodeURIComponent(arguments[i]));\n"
         "  var frame = document.createElement('iframe');\n"
         "  frame.style.display = 'none';\n"
         "  frame.src = 'PZWebViewKit://' + operation + (parts.length ? '/' + parts.join('/') : '');\n"
         "  document.documentElement.appendChild(frame);\n"
         "}\n"
         "</script>\n";
}

std::string openPlatformAccountPage(const std::string& appId, const std::string& openId, int64_t secondsLeft) {
  const int64_t days = secondsLeft / 86400;
  // An open id is one long word: it breaks anywhere, so the page never grows wider than the screen.
  return std::string(kHead) + "<title>帐号信息</title>\n" +
         "<style>#openid { word-break: break-all; overflow-wrap: anywhere; }</style>\n" +
         openPlatformPageCallScript() + "</head>\n<body>\n<h1>已授权</h1>\n"
         "<p>应用: <span id=\"app\">" + escapeHTML(appId) + "</span></p>\n"
         "<p>OpenID: <span id=\"openid\">" + escapeHTML(openId) + "</span></p>\n"
         "<p>有效期: <span id=\"days\">" + std::to_string(days) + "</span> 天</p>\n"
         // The title last: once the bar is named, its "完成" is there.
         "<script>\n"
         "pzCall('setRightNavigationBarButton-bindingJS-', '完成', \"pzCall('doClose')\");\n"
         "pzCall('setNavigationTitle-', '帐号信息');\n"
         "</script>\n</body></html>\n";
}

std::string openPlatformAccountPageRefused() {
  return std::string(kHead) + "<title>帐号信息</title>\n" + openPlatformPageCallScript() +
         "</head>\n<body>\n<h1 id=\"refused\">授权已失效，请重新登录</h1>\n"
         "<script>\npzCall('setNavigationTitle-', '授权已失效');\n</script>\n</body></html>\n";
}
