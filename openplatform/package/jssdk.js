// The SDK's script served to the platform's own web pages: the bridge namespace they expect.
window.corvathjssdk = window.corvathjssdk || {
  version: "1",
  ready: function (callback) { if (typeof callback === "function") callback(); }
};
