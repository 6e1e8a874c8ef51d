// Sign-in: the app id, the choice of path, and the token the platform returns.
corvath.tauth.init = function (appId) {
  corvath.appId = String(appId || "");
  var oauth = corvath.nativeObject("oauth");
  if (oauth && corvath.appId) {
    var converted = corvath.nativeText(oauth.convertAppIdJs(JSON.stringify({ appid: corvath.appId })));
    if (converted) corvath.convertedAppId = converted;
    oauth.registKXAPIWithKXAppId(JSON.stringify({ appid: corvath.appId }));
  }
  return corvath.appId;
};

corvath.tauth.permissionList = function (permissions) {
  return String(permissions || "").split(",").filter(function (p) { return p.length > 0; });
};

// The sign-in through a maker's app: the request waits on a pasteboard (the general one when the
// app reads it there), the app's URL names it, and the app comes back with our scheme. True when
// an app was opened.
corvath.tauth.apps = [
  { probes: ["mkxopensdkapiV2://kxapp", "mkxOpensdkSSoLogin://kxapp"], general: "mkxopensdkapiV2://",
    scheme: "mkxOpensdkSSoLogin", host: "SSoLogin", command: "" },
  { probes: ["mmarfoopensdkapiV2://mrapp", "mmarfoopensdkapi19://mrapp", "mmarfoopensdkapi://mrapp"],
    general: "mmarfoopensdkapiV2://", scheme: "mmarfoopensdkapi", host: "mrapp", command: "/0" }
];

corvath.tauth.appSignIn = function (scope) {
  var openApi = corvath.nativeObject("openApi");
  var openapi = corvath.nativeObject("openapi");
  if (!openApi || !openapi || !corvath.appId) return false;
  var appScheme = "corvath" + corvath.appId;
  for (var i = 0; i < corvath.tauth.apps.length; i++) {
    var app = corvath.tauth.apps[i];
    var probes = {};
    app.probes.forEach(function (url, n) { probes["p" + n] = url; });
    if (openApi.isAppVersion(JSON.stringify(probes)) !== "true") continue;
    var request = {
      permission: scope, appid: corvath.appId, ResponseType: "token",
      bundleId: corvath.nativeText(openapi.getBundleIdentifier()) || "",
      jsVersion: corvath.nativeText(openapi.getJSVersion()) || corvath.version
    };
    var general = openapi.isSupportPastboard(JSON.stringify({ url: app.general })) === "true";
    var where;
    if (general) {
      request.appScheme = appScheme;
      where = corvath.nativeText(openapi.saveDictionaryByGeneralPastboardWithSchema(JSON.stringify(request)));
    } else {
      where = corvath.nativeText(openapi.saveDictionary(JSON.stringify(request)));
    }
    if (!where) continue;
    var url = app.scheme + "://" + app.host + "/" + appScheme + "/" + where + app.command +
      "?generalpastboard=" + (general ? "1" : "0");
    if (openapi.openURL(JSON.stringify({ url: url })) === "true") return true;
  }
  return false;
};

// A maker's app when one that signs in is installed, else the sign-in page in the SDK's web
// window (the desktop's browser where this build has none).
corvath.tauth.login = function (permissions) {
  var scope = corvath.tauth.permissionList(permissions).join(",");
  var oauth = corvath.nativeObject("oauth");
  if (!oauth) return "NO";
  if (corvath.tauth.appSignIn(scope)) return "YES";
  var params = JSON.stringify({ appid: corvath.appId, permission: scope });
  return oauth.authorizeInWebviewKitWithParams(params) === "true" ? "YES" : "NO";
};

corvath.tauth.inAuth = function (permissions) {
  var oauth = corvath.nativeObject("oauth");
  if (!oauth) return "NO";
  var params = JSON.stringify({
    appid: corvath.appId, permission: corvath.tauth.permissionList(permissions).join(","),
    isAdd: "1", accessToken: corvath.oauth.accessToken
  });
  return oauth.authorizeInWebviewKitWithParams(params) === "true" ? "YES" : "NO";
};

corvath.result.loginComplete = function (token, openId, expiresAtMilliseconds) {
  corvath.oauth.accessToken = String(token || "");
  corvath.oauth.openId = String(openId || "");
  corvath.oauth.expirationDate = Number(expiresAtMilliseconds) || 0;
  return "YES";
};

corvath.localresult.queryValues = function (url) {
  var values = {};
  var text = String(url || "");
  var start = text.search(/[?#]/);
  if (start < 0) return values;
  text.substring(start + 1).split(/[&#]/).forEach(function (pair) {
    var at = pair.indexOf("=");
    if (at > 0) values[decodeURIComponent(pair.substring(0, at))] = decodeURIComponent(pair.substring(at + 1));
  });
  return values;
};

// The return URL of a sign-in, URL-encoded: "YES" when it carried a token for this app.
corvath.localresult.handleAuthorizeResult = function (encodedUrl) {
  var url;
  try {
    url = decodeURIComponent(String(encodedUrl || ""));
  } catch (e) {
    return "NO";
  }
  var values = corvath.localresult.queryValues(url);
  if (!values.access_token || !values.openid) return "NO";
  var seconds = Number(values.expires_in) || 0;
  corvath.result.loginComplete(values.access_token, values.openid, Date.now() + seconds * 1000);
  return "YES";
};

corvath_base.getUserInfo = function () {
  return JSON.stringify({ openid: corvath.oauth.openId, appid: corvath.appId });
};
