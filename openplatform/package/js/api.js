// Open API requests: the native side keeps each request's parameters under its callback name;
// the script asks the SDK to send it and hears back by that name.
corvath.apiRequest = function (path, method, callback) {
  var oauth = corvath.nativeObject("oauth");
  if (!oauth || !callback || !corvath.oauth.accessToken) return "false";
  corvath.pending[callback] = path;
  var request = JSON.stringify({
    callback: callback,
    path: path,
    access_token: corvath.oauth.accessToken,
    openid: corvath.oauth.openId,
    appid: corvath.appId
  });
  if (method === "POST") {
    oauth.httpPost(request);
  } else {
    oauth.httpGet(request);
  }
  return "true";
};

corvath.defineRequests = function (namespace, table) {
  var target = corvath[namespace] || {};
  corvath[namespace] = target;
  Object.keys(table).forEach(function (name) {
    var entry = table[name];
    target[name] = function (callback) { return corvath.apiRequest(entry[0], entry[1], callback); };
  });
};

corvath.defineRequests("info", {
  getUserInfo: ["user/get_user_info", "GET"],
  getVipUserInfo: ["user/get_vip_info", "GET"],
  getVipUserRichInfo: ["user/get_vip_rich_info", "GET"]
});
corvath.defineRequests("marfo", {
  listAlbum: ["photo/list_album", "GET"],
  listPhotos: ["photo/list_photo", "GET"],
  addShare: ["share/add_share", "POST"],
  uploadPicture: ["photo/upload_pic", "POST"],
  addAlbum: ["photo/add_album", "POST"],
  sendBlog: ["blog/add_one_blog", "POST"],
  sendVemmo: ["t/add_t", "POST"]
});
corvath.defineRequests("fenlo", {
  checkFans: ["relation/check_page_fans", "GET"],
  nickTips: ["t/get_intimate_friends", "GET"],
  atFriends: ["friends/get_at_list", "GET"]
});
corvath.defineRequests("pub", { jscall: ["pub/jscall", "POST"] });
corvath.localresult.sendStory = function (callback) {
  return corvath.apiRequest("share/send_story", "POST", callback);
};

// The answer of a request arrived (native side): the user info goes to the delegate unless the
// script asked for it itself.
corvath.result.httpResponse = function (callback) {
  var path = corvath.pending[callback];
  delete corvath.pending[callback];
  corvath.lastResponsePath = path || "";
  var oauth = corvath.nativeObject("oauth");
  if (oauth && path) oauth.httpJsResponseCallback(JSON.stringify({ callback: callback, path: path }));
  return path ? "YES" : "NO";
};

corvath.result.shouldUserGetUserInfo = function () {
  return corvath.lastResponsePath === "user/get_user_info" ? "true" : "false";
};

// A web screen is about to load a URL: the SDK's own schemes are handled natively, not loaded.
appUtils.nativeWebViewCallback = function (url) {
  var text = String(url || "");
  return /^(corvathjsbridge|sendhttpurl|corvath[0-9]*):/i.test(text) ? "false" : "true";
};

corvath.netmonitor.statusChanged = function (state) {
  corvath.netmonitor.state = String(state || "");
  return corvath.netmonitor.state;
};
