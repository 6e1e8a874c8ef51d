// Sharing to the messenger: the record the native side builds, checked and handed to the
// messenger through the share SDK's native object. Answers a result code: 0 sent, -2 the message
// is incomplete, -3 the messenger cannot be reached.
corvath.share.shareMessageToKX = function (record) {
  if (!record || typeof record !== "object") return -2;
  var isUrl = record.isUrlObject === "YES";
  if (isUrl && !record.object_targetUrl) return -2;
  if (!isUrl && record.object_type === "KXApiTextObject" && !record.text_data) return -2;
  var nativeApi = corvath.nativeObject("nativeApi");
  if (!nativeApi) return -3;
  var query = [
    "title=" + encodeURIComponent(record.object_title || ""),
    "description=" + encodeURIComponent(record.object_description || ""),
    "type=" + encodeURIComponent(record.object_type || ""),
    "share_type=" + (record.shareType || 0)
  ];
  if (isUrl) query.push("url=" + encodeURIComponent(record.object_targetUrl));
  if (record.text_data) query.push("text=" + encodeURIComponent(record.text_data));
  if (record.key_ImageDataArray) query.push("data_key=" + encodeURIComponent(record.key_ImageDataArray));
  // The large parts go on the share SDK's pasteboard, where the messenger reads them; it answers
  // on our plug-in scheme (callback_name).
  if (typeof nativeApi.checkKXApiURLMessage === "function" && isUrl &&
      corvath.nativeText(nativeApi.checkKXApiURLMessage()) === "NO") return -2;
  if (typeof nativeApi.setURLObjectPasteBoardDatas === "function" && isUrl) nativeApi.setURLObjectPasteBoardDatas();
  var scheme = corvath.nativeText(nativeApi.getKXScheme()) || "";
  query.push("callback_name=" + encodeURIComponent(scheme));
  var opened = Number(nativeApi.openURL("mkxapi://share/to_fri?" + query.join("&")));
  return opened === 0 ? 0 : -3;
};
