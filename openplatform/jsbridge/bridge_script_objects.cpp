/*
 * Fills the script objects with methods, each a small function that reads its arguments by
 * position and calls the bridge tools or the data manager. The result of transformNativeMethod is
 * not looked at here, so a selector whose colons do not match the listed type codes would leave
 * its method out without a sign. Arguments arrive converted by those codes, and the result turns
 * back into text by the return code.
 */
#include "openplatform/jsbridge/bridge_script_objects.hpp"

#include "openplatform/jsbridge/corvath_js_object.hpp"
#include "openplatform/jsbridge/pzosdk_network_monitor.hpp"
#include "openplatform/jsupdate/corvath_data_mgr.hpp"

using platform::Value;

namespace {

using Arguments = const std::vector<Value>&;

// Gives an empty text for a missing or non-text argument, so the methods below need no checks of
// their own.
std::string textAt(Arguments arguments, size_t index) {
  return index < arguments.size() && arguments[index].isString() ? arguments[index].asString() : std::string();
}

}  // namespace

void addLogMethods(CorvathJSObject& object) {
  // The five names share one selector and one function. Lookup goes by script name, so the
  // repeated selector does not clash, and the level is not passed on.
  for (const char* level : {"d", "e", "v", "w", "i"}) {
    object.transformNativeMethod("jsLog:with:", level, CorvathJSTypeString, {CorvathJSTypeString, CorvathJSTypeString},
                                 [](Arguments a) { return Value(PZOSDKJSBridgeTools::jsLog(textAt(a, 0), textAt(a, 1))); });
  }
}

void addDataMgrMethods(CorvathJSObject& object) {
  object.transformNativeMethod("removeKeyFromDataMgr:", "removeKeyFromDataMgr", CorvathJSTypeBool, {CorvathJSTypeString},
                               [](Arguments a) { return Value(CorvathDataMgr::getInstance().removeKeyFromDataMgr(textAt(a, 0))); });
  object.transformNativeMethod("removeObjectFromDataMgr:", "removeObjectFromDataMgr", CorvathJSTypeBool,
                               {CorvathJSTypeString}, [](Arguments a) {
                                 return Value(CorvathDataMgr::getInstance().removeObjectFromDataMgr(textAt(a, 0)));
                               });
  object.transformNativeMethod("removeAllObject", "removeAllObject", CorvathJSTypeBool, {},
                               [](Arguments) { return Value(CorvathDataMgr::getInstance().removeAllObject()); });
  object.transformNativeMethod("objSize:", "objSize", CorvathJSTypeInt, {CorvathJSTypeString}, [](Arguments a) {
    return Value(int64_t(CorvathDataMgr::getInstance().objSize(textAt(a, 0))));
  });
  object.transformNativeMethod("addObjectInPastboard:", "addObjectInPastboard", CorvathJSTypeString, {CorvathJSTypeString},
                               [](Arguments a) {
                                 // Without a type the result is null, which the text return code
                                 // turns into "(null)" for the script.
                                 auto type = CorvathDataMgr::getInstance().addObjectInPastboard(textAt(a, 0));
                                 return type ? Value(*type) : Value();
                               });
}
