#pragma once
// The script objects of the runtime's own companions: "log" (PZOSDKJSBridgeTools: five levels,
// answered without logging) and "CorvathDataMgr" (the data manager's entries: removing keys,
// sizes, and copying a kept object to the pasteboard). The facade makes each CorvathJSObject with
// its target and script name; these add the methods of the registration table. Main thread only.
class CorvathJSObject;

void addLogMethods(CorvathJSObject& object);
void addDataMgrMethods(CorvathJSObject& object);
