#pragma once
// The script's class objects of this part: "openUi" (the API tool's scheme checks) and
// "sdk_reportUtils" (the data report's entries). The facade makes each CorvathJSObject with its
// target and script name (transformNativeObj) and these add the methods of the registration
// table. Main thread only.
class CorvathJSObject;

void addOpenUiMethods(CorvathJSObject& object);
void addReportUtilsMethods(CorvathJSObject& object);
