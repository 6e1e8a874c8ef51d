/*
 * Parses request parameters into named fields and files from a query, a form-encoded body or a
 * multipart body. fromBody picks the parser by how the bytes begin. Both body parsers refuse the
 * whole form at the first malformed part or repeated name, so a caller gets no partial result.
 * Names and contents are copied out of the body.
 */
#include "service/open_api_form.hpp"

#include "platform/foundation/percent_escape.hpp"

namespace {

std::optional<std::string> decode(std::string_view text) {
  std::string plus(text);
  // Plus signs must go before the escapes are decoded, or an escaped plus would become a blank:
  // "a%2Bb+c" gives "a+b c".
  for (char& c : plus) {
    if (c == '+') c = ' ';
  }
  return platform::replacingPercentEscapes(plus);
}

std::optional<OpenApiForm> fromFormEncoded(std::string_view body) {
  OpenApiForm form;
  while (!body.empty()) {
    const size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    auto key = decode(pair.substr(0, equals));
    auto value = decode(pair.substr(equals + 1));
    // Names are compared after decoding, so "a" and "%61" count as the same field.
    if (!key || !value || form.fields.count(*key)) return std::nullopt;
    form.fields.emplace(std::move(*key), std::move(*value));
  }
  return form;
}

// The value of `attribute="…"` in a Content-Disposition line.
std::optional<std::string> attribute(std::string_view line, std::string_view name) {
  // The leading "; " keeps a search for name from matching inside filename.
  const std::string key = "; " + std::string(name) + "=\"";
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t begin = at + key.size();
  const size_t end = line.find('"', begin);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(begin, end - begin));
}

std::optional<OpenApiForm> fromMultipart(std::string_view body) {
  const size_t firstLineEnd = body.find("\r\n");
  // The first line is "--" and the boundary, so fewer than three characters would leave the
  // boundary empty.
  if (firstLineEnd == std::string_view::npos || firstLineEnd < 3 || firstLineEnd > 200) return std::nullopt;
  const std::string boundary(body.substr(2, firstLineEnd - 2));
  // The line break before a boundary belongs to the separator, so it does not end up in the part's
  // content.
  const std::string separator = "\r\n--" + boundary;
  OpenApiForm form;
  size_t position = firstLineEnd + 2;
  while (true) {
    const size_t headEnd = body.find("\r\n\r\n", position);
    if (headEnd == std::string_view::npos) return std::nullopt;
    const std::string_view head = body.substr(position, headEnd - position);
    // The boundary ends a part only where a line break or the closing "--" follows it.
    size_t next = body.find(separator, headEnd + 4);
    while (next != std::string_view::npos) {
      const std::string_view after = body.substr(next + separator.size(), 2);
      if (after == "\r\n" || after == "--") break;
      next = body.find(separator, next + 1);
    }
    if (next == std::string_view::npos) return std::nullopt;
    // Content starts after the four bytes of the blank line: with headEnd 100 and next 110, it is
    // the 6 bytes from 104.
    const std::string_view content = body.substr(headEnd + 4, next - headEnd - 4);
    const size_t dispositionLine = head.find("Content-Disposition: form-data");
    if (dispositionLine == std::string_view::npos) return std::nullopt;
    // When this is the last header line, find gives npos and substr stops at the end of the head.
    const std::string_view disposition = head.substr(dispositionLine, head.find("\r\n", dispositionLine) - dispositionLine);
    auto name = attribute(disposition, "name");
    if (!name || form.fields.count(*name) || form.files.count(*name)) return std::nullopt;
    if (auto fileName = attribute(disposition, "filename")) {
      form.files.emplace(*name, OpenApiForm::File{*fileName, std::vector<uint8_t>(content.begin(), content.end())});
    } else {
      form.fields.emplace(*name, std::string(content));
    }
    position = next + separator.size();
    // Whatever follows the closing line is ignored.
    if (body.substr(position, 4) == "--\r\n" || body.substr(position) == "--") return form;
    if (body.substr(position, 2) != "\r\n") return std::nullopt;
    position += 2;
  }
}

}  // namespace

const std::string* OpenApiForm::field(std::string_view name) const {
  const auto it = fields.find(std::string(name));
  return it == fields.end() ? nullptr : &it->second;
}

const OpenApiForm::File* OpenApiForm::file(std::string_view name) const {
  const auto it = files.find(std::string(name));
  return it == files.end() ? nullptr : &it->second;
}

std::optional<OpenApiForm> OpenApiForm::fromQuery(const std::vector<std::pair<std::string, std::string>>& query) {
  OpenApiForm form;
  // Here a repeated name keeps its last value, unlike in the body parsers.
  for (const auto& [key, value] : query) form.fields[key] = value;
  return form;
}

std::optional<OpenApiForm> OpenApiForm::fromBody(const std::vector<uint8_t>& bytes) {
  const std::string_view body(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Text that begins with "--" but has no line break is still read as form-encoded. An empty body
  // gives an empty form, not a failure.
  if (body.starts_with("--") && body.find("\r\n") != std::string_view::npos) return fromMultipart(body);
  return fromFormEncoded(body);
}
