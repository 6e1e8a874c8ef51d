/*
 * Hands what the open platform's sign-in registers, unchanged, to the static functions of KXApi
 * and JSKXApi. It keeps no state, and only the script object's registration reports a result.
 */
#include "share/kx_corvath_link.hpp"

#include <utility>

#include "share/sdk/kx/js_kx_api.hpp"
#include "share/sdk/kx/kx_api.hpp"

void KXCorvathLink::registerAppId(const std::string& appId) { KXApi::registerKXConnectAppId(appId); }

void KXCorvathLink::registerPluginId(const std::string& pluginId) { KXApi::registerPluginWithId(pluginId); }

void KXCorvathLink::registerOpenId(const std::string& openId) { KXApi::registerKXConnectOpenId(openId); }

bool KXCorvathLink::registerScriptObject(CorvathJSRunEnv& runEnv, std::function<platform::Value()> sdkInfo) {
  return JSKXApi::registerWith(runEnv, std::move(sdkInfo));
}
