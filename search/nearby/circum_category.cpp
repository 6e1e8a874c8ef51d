/*
 * Turns the JSON text into plain values, filling the result in stages, so that a document with an
 * unusable list still returns its version.
 */
#include "search/nearby/circum_category.hpp"

#include "platform/foundation/json.hpp"

CircumDocument parseCircumDocument(std::string_view text) {
  CircumDocument document;
  auto json = platform::parseJSON(text);
  if (!json.ok() || !json->isDictionary()) return document;
  const platform::Value& root = *json;
  document.version = root["version"].asInt(0);
  const platform::Value& list = root["categoty"];
  if (!list.isArray()) return document;
  std::vector<CircumCategory> categories;
  for (const platform::Value& element : list.asArray()) {
    if (!element.isDictionary()) continue;
    CircumCategory category;
    category.mainCategory = element["name"].asString();
    category.imageUrl = element["iconurl"].asString();
    category.describe = element["desc"].asString();
    const platform::Value& subs = element["subcategory"];
    // An empty array leaves subCategroy absent, but an array whose elements are all skipped yields
    // a present, empty list; readers have to handle both.
    if (subs.isArray() && subs.size() > 0) {
      std::vector<std::string> names;
      for (const platform::Value& sub : subs.asArray()) {
        if (sub.isDictionary() && sub["subname"].isString()) names.push_back(sub["subname"].asString());
      }
      category.subCategroy = std::move(names);
    }
    categories.push_back(std::move(category));
  }
  document.categories = std::move(categories);
  return document;
}
