/*
 * Keeps the table of methods one native object offers to the script: each is checked when added
 * and found by its script name when a bridge call comes in.
 */
#include "openplatform/jsbridge/corvath_js_object.hpp"

#include <algorithm>

size_t CorvathMethodDescription::argumentCount() const {
  return static_cast<size_t>(std::count(methodSel.begin(), methodSel.end(), ':'));
}

bool CorvathJSObject::transformNativeObj(std::weak_ptr<void> target, std::string jsObjKey) {
  if (target.expired() || jsObjKey.empty()) return false;
  registerObj_ = std::move(target);
  hasTarget_ = true;
  jsObjKey_ = std::move(jsObjKey);
  return true;
}

bool CorvathJSObject::transformNativeMethod(std::string selector, std::string jsName, int returnType,
                                            std::vector<int> argumentTypes, CorvathNativeMethod method) {
  if (selector.empty() || jsName.empty() || !method) return false;
  // The braces fill the fields in declared order, so the argument codes come before the return
  // type although the parameters have it the other way round.
  CorvathMethodDescription description{std::move(selector), std::move(jsName), std::move(argumentTypes), returnType,
                                       std::move(method)};
  // The bridge indexes the codes up to the selector's colon count, so the two must agree:
  // "jsLog:with:" needs two codes, "removeAllObject" none.
  if (description.attribute.size() != description.argumentCount()) return false;
  methodList_.push_back(std::move(description));
  return true;
}

// The pointer leads into the method list, so adding a method may leave it dangling.
const CorvathMethodDescription* CorvathJSObject::methodNamed(const std::string& jsName) const {
  for (const auto& description : methodList_) {
    if (description.jsMethodKey == jsName) return &description;
  }
  return nullptr;
}
