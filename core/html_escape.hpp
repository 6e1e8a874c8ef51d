#pragma once
// Text put into HTML (the service's pages, a mail's body): the five characters with a meaning there
// escaped.
#include <string>
#include <string_view>

std::string escapeHTML(std::string_view text);
