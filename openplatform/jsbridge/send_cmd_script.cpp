/*
 * Holds the script that defines window.SendCmd as one constant text. Once it is evaluated,
 * createClass() takes an object's name and a JSON list of function names and argument counts, and
 * adds one function per entry to that namespace. Each such function builds a query, sends it
 * through prompt() and returns the answer in the same call.
 */
#include "openplatform/jsbridge/send_cmd_script.hpp"

namespace send_cmd {

// With argNum 2, a call with ("a b", 3) sends "p0=a%20b&p1=3&"; surplus arguments are dropped and
// missing ones left out. A call without arguments still ends its URL in "?", since only a null or
// undefined query omits it. When prompt() gives null, a value left by setReturnValue() counts
// instead; _openURL clears it after reading, so no later call sees it.
std::string_view scriptText() {
  static constexpr std::string_view kText = R"JS((function () {
  var SendCmd = {
    _RETURN_VALUE: undefined,
    createNameSpace: function (path) {
      var node = window;
      String(path).split(".").forEach(function (step) {
        if (typeof node[step] !== "object" || node[step] === null) node[step] = {};
        node = node[step];
      });
      return node;
    },
    createClass: function (name, methodsJSON) {
      if (!name || !methodsJSON) {
        alert("nameSpace = " + name + " methodJSon = " + methodsJSON);
        return;
      }
      var space = SendCmd.createNameSpace(name);
      JSON.parse(methodsJSON).forEach(function (entry) {
        space[entry.funcName] = function () {
          var count = Math.min(arguments.length, entry.argNum);
          var query = "";
          for (var j = 0; j < count; ++j) {
            query += "p" + j + "=" + encodeURIComponent(arguments[j]) + "&";
          }
          return SendCmd._sendMessageToObjectC(name, entry.funcName, query);
        };
      });
    },
    _sendMessageToObjectC: function (object, fn, query) {
      var url = "corvathjsbridge://" + object + "/" + fn;
      if (query !== null && query !== undefined) url += "?" + query;
      console.log("[API]" + url);
      var result = SendCmd._openURL(url);
      return result === "" || result === undefined ? null : result;
    },
    _openURL: function (url) {
      var answer = window.prompt(url, "");
      if (answer !== null) SendCmd.setReturnValue(answer);
      var value = SendCmd._RETURN_VALUE;
      SendCmd._RETURN_VALUE = undefined;
      return value;
    },
    setReturnValue: function (value) {
      SendCmd._RETURN_VALUE = value;
    },
    _sendHttpUrlReq: function (object, fn, query) {
      var url = "sendhttpurl://" + object + "/" + fn;
      if (query !== null && query !== undefined) url += "?" + query;
      var result = SendCmd._openURL(url);
      return result === "" || result === undefined ? null : result;
    },
    _createObject: function (object, fn, query) {
      return SendCmd._sendMessageToObjectC(object, fn, query);
    },
    _endfunc: function (object, fn, query) {
      return SendCmd._sendMessageToObjectC(object, fn, query);
    }
  };
  window.SendCmd = SendCmd;
})();
)JS";
  return kText;
}

}  // namespace send_cmd
