#pragma once
// The featured-apps page of the route and place server ("mobile/apps/iphone/soft.htm"): an HTML
// page listing the applications of "apps/featured.json" in the data folder (read afresh for each
// request), each with its name, a line about it and its link. The page carries the bridge the app
// expects: myFunction() returns every link followed by ";;", and myFunction_1(answer) takes "1;;"
// or "0;;" per link and marks each application installed ("已安装") or not ("获取"). Texts from
// the data are escaped for HTML and for JavaScript strings.
//
// Any thread (reads only).
#include <filesystem>
#include <string>

#include "service/service_answer.hpp"

inline constexpr std::string_view kFeaturedAppsPagePath = "mobile/apps/iphone/soft.htm";

ServiceAnswer answerFeaturedAppsPage(const std::filesystem::path& dataRoot);
