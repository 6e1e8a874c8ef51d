#pragma once
// One native object offered to the script (`CorvathJSObject`) and its methods
// (`CorvathMethodDescription`). A method is a selector text ("httpGet:", "openNativeWebView:title:";
// its colons count its arguments), its name in the script, the type codes of its arguments and
// of its return, and the native function to call. The object does not own its target: it holds
// it weakly, and a gone target answers no method. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"

// How a text from the script becomes an argument, and a result becomes text for the script.
enum CorvathJSTypeCode : int {
  CorvathJSTypeString = 1,
  CorvathJSTypeDictionary = 2,
  CorvathJSTypeArray = 3,
  CorvathJSTypeBool = 4,
  CorvathJSTypeInt = 5,
  CorvathJSTypeFloat = 6,
  CorvathJSTypeDouble = 7,
  CorvathJSTypeObject = 8,  // the script name of a pooled object; the native side gets that name
  CorvathJSTypeVoid = 9,
};

// The native side of one method: the converted arguments in, the result out (null for none).
using CorvathNativeMethod = std::function<platform::Value(const std::vector<platform::Value>& arguments)>;

struct CorvathMethodDescription {
  std::string methodSel;
  std::string jsMethodKey;
  std::vector<int> attribute;  // argument codes, one per argument
  int returnType = CorvathJSTypeVoid;
  CorvathNativeMethod method;

  size_t argumentCount() const;
};

class CorvathJSObject {
 public:
  // Sets the target and the script name; false when either is missing.
  bool transformNativeObj(std::weak_ptr<void> target, std::string jsObjKey);
  // Adds a method; false when the selector, the name or the function is missing, or when the
  // number of argument codes differs from the selector's argument count.
  bool transformNativeMethod(std::string selector, std::string jsName, int returnType, std::vector<int> argumentTypes,
                             CorvathNativeMethod method);

  const std::string& jsObjKey() const { return jsObjKey_; }
  bool hasTarget() const { return hasTarget_ && !registerObj_.expired(); }
  const std::vector<CorvathMethodDescription>& methodList() const { return methodList_; }
  // The first method of that script name, or null.
  const CorvathMethodDescription* methodNamed(const std::string& jsName) const;

 private:
  std::weak_ptr<void> registerObj_;
  bool hasTarget_ = false;
  std::string jsObjKey_;
  std::vector<CorvathMethodDescription> methodList_;
};
