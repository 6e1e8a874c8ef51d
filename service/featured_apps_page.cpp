/*
 * Builds a complete HTML page from the featured list on disk. One loop fills two strings side by
 * side: links, which the script's myFunction returns, and rows, the visible list. Their common
 * order ties them together, as myFunction_1 applies the answer at position n to the element
 * "state" plus n, counted from 0.
 */
#include "service/featured_apps_page.hpp"

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "core/html_escape.hpp"

namespace {

// A JavaScript string literal's inside: quotes, backslashes, line ends and "<" escaped.
std::string escapedScript(const std::string& text) {
  // Escaping "<" keeps a "</script>" in the data from ending the script element early, which
  // quoting alone would not prevent.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '<': out += "\\x3c"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

ServiceAnswer answerFeaturedAppsPage(const std::filesystem::path& dataRoot) {
  const auto file = platform::readFile(dataRoot / "apps" / "featured.json");
  if (!file.ok()) return ServiceAnswer::notFound("no featured applications here");
  const auto parsed = platform::parseJSON(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (!parsed.ok() || !(*parsed)["apps"].isArray()) return ServiceAnswer::dataError("apps/featured.json is malformed");
  const platform::Value& data = *parsed;
  std::string links;
  std::string rows;
  int index = 0;
  for (const platform::Value& app : data["apps"].asArray()) {
    const std::string link = app["link"].asString();
    // A link containing ";;" would split in two and shift the answers after it. Skipped entries
    // are left out of both strings and do not advance index, so the numbering has no gaps.
    if (link.empty() || link.find(";;") != std::string::npos) continue;
    links += escapedScript(link) + ";;";
    rows += "<li><a href=\"" + escapeHTML(link) + "\"><b>" + escapeHTML(app["name"].asString()) + "</b><span>" +
            escapeHTML(app["summary"].asString()) + "</span></a><em id=\"state" + std::to_string(index++) +
            "\">获取</em></li>\n";
  }
  const std::string title = escapeHTML(data["title"].asString("精品推荐"));
  // The script's loop stops one short of the split length because the answer ends with a
  // separator: "1;;0;;" splits into "1", "0" and an empty piece, and only the first two belong to
  // links. The pieces title, links and rows go in as they are, so they must already be escaped
  // here.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" + title +
      "</title>\n<style>\n"
      "body { margin: 0; font: 15px/1.5 sans-serif; color: #333; background: #f4f4f6; }\n"
      "ul { list-style: none; margin: 0; padding: 0; }\n"
      "li { display: flex; align-items: center; padding: 12px 16px; background: #fff; border-bottom: 1px solid #ddd; }\n"
      "li a { flex: 1; color: #333; text-decoration: none; }\n"
      "li b { display: block; font-size: 16px; }\n"
      "li span { color: #999; font-size: 13px; }\n"
      "li em { font-style: normal; color: #fff; background: #3a8ee6; border-radius: 4px; padding: 2px 10px; }\n"
      "li em.installed { background: #aaa; }\n"
      "</style>\n<script>\n"
      "function myFunction() { return '" + links + "'; }\n"
      "function myFunction_1(answer) {\n"
      "  var states = answer.split(';;');\n"
      "  for (var i = 0; i + 1 < states.length; i++) {\n"
      "    var mark = document.getElementById('state' + i);\n"
      "    if (!mark) continue;\n"
      "    var installed = states[i] == '1';\n"
      "    mark.textContent = installed ? '已安装' : '获取';\n"
      "    mark.className = installed ? 'installed' : '';\n"
      "  }\n"
      "  document.body.setAttribute('data-answered', answer);\n"
      "}\n"
      "</script>\n</head>\n<body>\n<ul>\n" + rows + "</ul>\n</body>\n</html>\n";
  return ServiceAnswer::ok("text/html; charset=utf-8", std::vector<uint8_t>(html.begin(), html.end()));
}
