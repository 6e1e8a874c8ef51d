#pragma once
// The script-side glue `SendCmd`: evaluated after the package, it turns every registered native
// object into a namespace of functions whose calls become bridge URLs,
// "corvathjsbridge://<object>/<function>?p0=<arg 0>&p1=<arg 1>&". The URL goes to the native side
// as the text of a prompt(), which the web view answers synchronously with the native result, so
// a call returns its value in the same script run. An empty answer (no such object or method)
// reaches the script as null. Any thread (a constant).
#include <string_view>

namespace send_cmd {

std::string_view scriptText();

}  // namespace send_cmd
