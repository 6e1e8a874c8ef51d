#pragma once
// Sign-in and commands through the maker's apps: the request dictionary goes to a pasteboard as a
// keyed archive, the app's URL is opened, and the app comes back with our scheme
// ("corvath<app id>://mrapp/<pasteboard>/<command>?generalpastboard=<0|1>") and its answer on that
// pasteboard. Also the probes of the two apps and the pasteboard operations the script uses.
//
// Only an answer to the request we sent last is read: the return URL must name its pasteboard and
// command, and it is read once (taken off the pasteboard, a named one removed). A return with no
// request waiting, a second return of the same answer, or one naming another pasteboard is
// refused. A request nobody answers within the setting "OpenPlatformAppAnswerTimeout" seconds
// ends as a failed sign-in (or a failed command) and is forgotten.
//
// Main thread only; the registration is process-wide.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "openplatform/oauth/corvath_delegates.hpp"
#include "platform/foundation/value.hpp"

// What processes an app's return: the facade (CorvathOAuth) or a handler the script names.
class OpenApiHandler : public CorvathLoginDelegate {
 public:
  virtual void setOpenId(const std::optional<std::string>& openId) = 0;
  virtual void setAccessToken(const std::optional<std::string>& token) = 0;
  virtual void setExpirationDate(std::optional<double> secondsSince1970) = 0;
  virtual void setEncryToken(const std::optional<std::string>& token) = 0;
  virtual std::optional<std::string> openId() const = 0;
  virtual std::optional<std::string> accessToken() const = 0;
  virtual std::optional<double> expirationDate() const = 0;
  virtual bool handleOpenURL(const std::string& url) = 0;
  virtual bool oldCanhandleOpenURL(const std::string& url) const { return false; }
};

struct OpenApi {
  static constexpr std::string_view kNamedPasteboardType = "mrappDataType";
  static constexpr std::string_view kGeneralTypePrefix = "com.corvath.";
  static constexpr double kFarFuture = 64092211200.0;  // 4001-01-01

  static void registerApp(const std::string& appId);
  static void registerApp(const std::string& appId, CorvathSessionDelegate* delegate, OpenApiHandler* facade);
  static void clearParam();
  static const std::string& appScheme();
  static void setCurrentFacade(OpenApiHandler* facade);
  // Forgets a facade that goes away (its destructor calls it).
  static void forget(OpenApiHandler* facade);

  static bool handleOpenURL(const std::string& url);
  static bool canHandleOpenURL(const std::string& url);
  static bool processMessage(const std::string& url);
  static bool processMessageCallByOAuth(const std::string& url, OpenApiHandler* handler);

  // 0 to 3 for the messenger, 0 to 5 for the social-space app, from the schemes that open.
  static int kxVersion();
  static int marfoVersion();
  static bool isMarfoInstalled();
  static bool isSupportGeneralPastboard();
  static bool isMarfoSupportGeneralPastboard();
  static std::string getApiVersion() { return "1.1"; }
  static std::string getSupportingMaxApiVersion() { return "10.0"; }

  // The request dictionary of a sign-in or command.
  static platform::Value requestDictionary(const std::string& permissions, const std::string& appId, const std::string& responseType);
  // On a new uniquely named pasteboard (answers its name) or the given one; nothing on failure.
  static std::optional<std::string> saveDictionary(const platform::Value& dictionary, const std::string& pasteboardName = {});
  // On the general pasteboard under "com.corvath." + the scheme (answers the type).
  static std::optional<std::string> saveDictionaryByGeneralPastboardWithSchema(const platform::Value& dictionary,
                                                                               const std::string& appSchema);
  static std::optional<platform::Value> getDictionaryFromPasteBoard(const std::string& name);
  static std::optional<platform::Value> getDictionaryFromGeneralPasteBoard(const std::string& type);

  static bool openKXWithCommand(unsigned command, const platform::Value& data);
  static bool openMarfoWithCommandStr(const std::string& command, const platform::Value& data);
  static bool openMarfoWithCommand(unsigned command, const platform::Value& data) {
    return openMarfoWithCommandStr(std::to_string(command), data);
  }
  static bool sendCommandToMarfo(const std::string& command, const platform::Value& params) {
    return openMarfoWithCommandStr(command, params);
  }
  static bool shareWithMarfoWithData(const platform::Value& data) { return openMarfoWithCommand(1, data); }
  static bool openMarfo();
  // Asks the messenger (firstCall) or the social-space app first, then the other; the facade
  // hears the result.
  static bool niceAuthorizeWithPermission(const std::string& permissions, OpenApiHandler* delegate, bool firstCall,
                                          const std::string& appId);
  static bool authorizeWithPermission(const std::string&, OpenApiHandler*, bool) { return false; }

  // Whether an answer is awaited (tests and the sign-in screen).
  static bool isAwaitingAnswer();

  // The script's entries (objects "openapi" and "openApi"); dictionaries come from the script.
  // A pasteboard the script writes is remembered as the last one; an app URL the script then
  // opens naming it makes that request the one whose answer is awaited (and read once).
  static std::string JS_saveDictionary(const platform::Value& dictionary);
  static std::string JS_saveDictionaryByGeneralPastboardWithSchema(const platform::Value& dictionary);
  static bool JS_isSupportPastboard(const platform::Value& dictionary);
  static std::string JS_openURL(const platform::Value& dictionary);
  static std::string JS_getAppName();
  static int js_getSystemOSVersion();
  static std::string JS_getBundleIdentifier();
  static std::string JS_getJSVersion();
  static std::string isAppVersion(const platform::Value& dictionary);
  static std::string handleOpenUrlJudge(const platform::Value& dictionary);
};
