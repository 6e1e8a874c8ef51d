#pragma once
// The parameters of an open API request: the query of a GET, or the body of a POST, either
// form-encoded or multipart (parts named by their Content-Disposition, a file part keeping its
// file name and bytes). Strict: a malformed body gives nothing rather than a guess. Plain
// functions; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct OpenApiForm {
  struct File {
    std::string fileName;
    std::vector<uint8_t> bytes;
  };
  std::map<std::string, std::string> fields;
  std::map<std::string, File> files;

  const std::string* field(std::string_view name) const;
  const File* file(std::string_view name) const;

  static std::optional<OpenApiForm> fromQuery(const std::vector<std::pair<std::string, std::string>>& query);
  // Multipart when the body opens with a boundary line ("--…\r\n"), else form-encoded.
  static std::optional<OpenApiForm> fromBody(const std::vector<uint8_t>& body);
};
