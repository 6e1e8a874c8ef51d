/*
 * Binds script-callable names to static functions of PzApiTool and PZDataReport. Each registration
 * hands the object a native selector, the name the script calls, a return type, the argument types
 * and a lambda. When the lambda runs, it picks its arguments by position, converts them and
 * forwards the call, then wraps the result in a platform::Value. Void entries return a
 * default-constructed Value, since the lambda must still return one. The lambdas capture nothing,
 * so they keep no state and hold no reference to the object they are added to.
 */
#include "openplatform/api/script_objects.hpp"

#include "openplatform/api/pz_data_report.hpp"
#include "openplatform/http/pz_api_tool.hpp"
#include "openplatform/jsbridge/corvath_js_object.hpp"

namespace {

// Gives a default-constructed Value for a position the script did not fill, so a call with too few
// arguments never indexes past the end of the vector. Despite its name it does no text conversion;
// the caller picks asString, asBool or the raw Value.
platform::Value text(const std::vector<platform::Value>& arguments, size_t index) {
  return index < arguments.size() ? arguments[index] : platform::Value();
}

}  // namespace

void addOpenUiMethods(CorvathJSObject& object) {
  // Both script names get the same selector and the same lambda, so the two calls give the same
  // answer for the same dictionary.
  for (const char* name : {"getKXInfo", "getMarfoInfo"}) {
    object.transformNativeMethod("jsIsRegistSchemeInfoPlistFile:", name, CorvathJSTypeString, {CorvathJSTypeDictionary},
                                 [](const std::vector<platform::Value>& arguments) -> platform::Value {
                                   const auto answer = PzApiTool::jsIsRegistSchemeInfoPlistFile(text(arguments, 0));
                                   // The answer is optional: without one the script receives a
                                   // default-constructed Value, although the registered return
                                   // type is a string.
                                   return answer ? platform::Value(*answer) : platform::Value();
                                 });
  }
}

void addReportUtilsMethods(CorvathJSObject& object) {
  using Arguments = const std::vector<platform::Value>&;
  object.transformNativeMethod("js_brqStart:", "startKX4Connect", CorvathJSTypeVoid, {CorvathJSTypeString},
                               [](Arguments a) {
                                 PZDataReport::js_brqStart(text(a, 0).asString());
                                 return platform::Value();
                               });
  object.transformNativeMethod("js_brqSetEnable:", "brqSetEnable", CorvathJSTypeVoid, {CorvathJSTypeBool},
                               [](Arguments a) {
                                 PZDataReport::js_brqSetEnable(text(a, 0).asBool());
                                 return platform::Value();
                               });
  object.transformNativeMethod("js_brqReportApi:arrayStr:", "trackCustomEvent", CorvathJSTypeVoid,
                               {CorvathJSTypeString, CorvathJSTypeString}, [](Arguments a) {
                                 PZDataReport::js_brqReportApi(text(a, 0).asString(), text(a, 1).asString());
                                 return platform::Value();
                               });
  object.transformNativeMethod("js_brqSetAccount:", "reportKX", CorvathJSTypeVoid, {CorvathJSTypeString},
                               [](Arguments a) {
                                 PZDataReport::js_brqSetAccount(text(a, 0).asString());
                                 return platform::Value();
                               });
  // This entry and the next take no arguments and pass a result back, so their lambdas wrap the
  // returned value instead of ending with an empty one.
  object.transformNativeMethod("js_reportData", "reportData", CorvathJSTypeBool, {},
                               [](Arguments) { return platform::Value(PZDataReport::js_reportData()); });
  object.transformNativeMethod("js_reportDataWithTime", "reportDataWithTime", CorvathJSTypeBool, {},
                               [](Arguments) { return platform::Value(PZDataReport::js_reportDataWithTime()); });
  // The second argument goes on as a Value without conversion, because it is a dictionary; only
  // the event name is turned into a string.
  object.transformNativeMethod("js_trackCustomKVEvent:props:", "trackCustomKVEvent", CorvathJSTypeVoid,
                               {CorvathJSTypeString, CorvathJSTypeDictionary}, [](Arguments a) {
                                 PZDataReport::js_trackCustomKVEvent(text(a, 0).asString(), text(a, 1));
                                 return platform::Value();
                               });
  // The registration's script name carries a doubled "t".
  object.transformNativeMethod("js_trackCustomBeginKVEvent:props:", "trackCustomBeginKVEventt", CorvathJSTypeVoid,
                               {CorvathJSTypeString, CorvathJSTypeDictionary}, [](Arguments a) {
                                 PZDataReport::js_trackCustomBeginKVEvent(text(a, 0).asString(), text(a, 1));
                                 return platform::Value();
                               });
}
