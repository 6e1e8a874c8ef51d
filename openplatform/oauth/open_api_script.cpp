/*
 * Registers OpenApi's script entries on a CorvathJSObject, pairing each selector and script name
 * with a return type and a lambda that wraps the result in a Value. The two public functions add
 * separate sets of methods and do not depend on each other. Entries taking a dictionary go through
 * dictionaryEntry, which passes on the first argument; the others are registered directly with an
 * empty argument list.
 */
#include "openplatform/oauth/open_api_script.hpp"

#include "openplatform/jsbridge/corvath_js_object.hpp"
#include "openplatform/oauth/open_api.hpp"

using platform::Value;

namespace {

using Arguments = const std::vector<Value>&;

const Value& first(Arguments arguments) {
  // Static because a reference is returned; a local Value would be gone before the body reads it.
  // It stands in when the script passes no argument.
  static const Value none;
  return arguments.empty() ? none : arguments[0];
}

// A method of one dictionary argument.
void dictionaryEntry(CorvathJSObject& object, const char* selector, const char* name, int returnType,
                     Value (*body)(const Value&)) {
  // The function pointer is captured by value, so the lambda stays valid after this call returns.
  // Lambdas given as body cannot capture anything.
  object.transformNativeMethod(selector, name, returnType, {CorvathJSTypeDictionary},
                               [body](Arguments a) { return body(first(a)); });
}

}  // namespace

void addOpenApiScriptMethods(CorvathJSObject& object) {
  dictionaryEntry(object, "JS_saveDictionary:", "saveDictionary", CorvathJSTypeString,
                  [](const Value& d) { return Value(OpenApi::JS_saveDictionary(d)); });
  dictionaryEntry(object, "JS_isSupportPastboard:", "isSupportPastboard", CorvathJSTypeBool,
                  [](const Value& d) { return Value(OpenApi::JS_isSupportPastboard(d)); });
  // Declared with a dictionary argument like its neighbours, though the body ignores it.
  dictionaryEntry(object, "JS_getAppName:", "getAppName", CorvathJSTypeString,
                  [](const Value&) { return Value(OpenApi::JS_getAppName()); });
  dictionaryEntry(object, "JS_saveDictionaryByGeneralPastboardWithSchema:", "saveDictionaryByGeneralPastboardWithSchema",
                  CorvathJSTypeString,
                  [](const Value& d) { return Value(OpenApi::JS_saveDictionaryByGeneralPastboardWithSchema(d)); });
  dictionaryEntry(object, "JS_openURL:", "openURL", CorvathJSTypeString,
                  [](const Value& d) { return Value(OpenApi::JS_openURL(d)); });
  object.transformNativeMethod("js_getSystemOSVersion", "getSystemOSVersion", CorvathJSTypeInt, {},
                               [](Arguments) { return Value(int64_t(OpenApi::js_getSystemOSVersion())); });
  object.transformNativeMethod("JS_getBundleIdentifier", "getBundleIdentifier", CorvathJSTypeString, {},
                               [](Arguments) { return Value(OpenApi::JS_getBundleIdentifier()); });
  object.transformNativeMethod("JS_getJSVersion", "getJSVersion", CorvathJSTypeString, {},
                               [](Arguments) { return Value(OpenApi::JS_getJSVersion()); });
}

void addOpenApiJudgeMethods(CorvathJSObject& object) {
  dictionaryEntry(object, "isAppVersion:", "isAppVersion", CorvathJSTypeString,
                  [](const Value& d) { return Value(OpenApi::isAppVersion(d)); });
  dictionaryEntry(object, "handleOpenUrlJudge:", "handleOpenUrlJudge", CorvathJSTypeString,
                  [](const Value& d) { return Value(OpenApi::handleOpenUrlJudge(d)); });
}
