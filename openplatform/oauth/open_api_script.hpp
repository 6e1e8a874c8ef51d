#pragma once
// The script objects of OpenApi's entries: "openapi" (the pasteboards the script's app sign-in
// writes, the URLs it opens, the facts it asks for) and "openApi" (the probes of the maker's apps
// by URL and the judgement of a returning URL). The facade makes each CorvathJSObject with its
// target and script name; these add the methods of the registration table. Main thread only.
class CorvathJSObject;

void addOpenApiScriptMethods(CorvathJSObject& object);
void addOpenApiJudgeMethods(CorvathJSObject& object);
