#pragma once
// CircumCategory: one main category of the nearby-category document "circum_category.json", and
// the reader of that document. The document is {"version": integer, "categoty": [{"name",
// "iconurl", "desc", "subcategory": [{"subname"}...]}...]} (the key "categoty" is spelt so).
//
// Any thread (plain values).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CircumCategory {
  std::string mainCategory;
  // Absent when the document gives none (no "subcategory", or an empty one).
  std::optional<std::vector<std::string>> subCategroy;
  std::string imageUrl;
  std::string describe;
};

struct CircumDocument {
  // The document's "version" (absent reads as 0); nothing when the text is no JSON object.
  std::optional<int64_t> version;
  // Nothing when "categoty" is not an array. Elements that are not objects are skipped, and so are
  // sub-categories that are not objects or carry no text "subname".
  std::optional<std::vector<CircumCategory>> categories;
};

CircumDocument parseCircumDocument(std::string_view text);
