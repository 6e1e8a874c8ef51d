// The open-platform SDK's script package: the namespaces the native side calls and the state of
// the sign-in. Loaded first; the other files add to these objects.
var corvath = window.corvath || {};
window.corvath = corvath;
var appUtils = window.appUtils || {};
window.appUtils = appUtils;
var corvath_base = window.corvath_base || {};
window.corvath_base = corvath_base;

corvath.version = "1";
corvath.appId = "";
corvath.oauth = { accessToken: "", openId: "", expirationDate: 0 };
corvath.tauth = {};
corvath.result = {};
corvath.localresult = {};
corvath.share = {};
corvath.netmonitor = { state: "kPZOSDKNotReachable" };
corvath.pending = {};

// A native object registered by the SDK, or null before it is (or when this build has none).
corvath.nativeObject = function (name) {
  var object = window[name];
  return object && typeof object === "object" ? object : null;
};

// Native answers arrive as texts; "(null)" stands for no value.
corvath.nativeText = function (value) {
  return value === undefined || value === null || value === "(null)" ? null : String(value);
};
