#pragma once
// The nearby-category configuration ("circum_category") of the sample city: every category of the
// place catalogue that some place falls in, with the sub-categories its places carry, as the
// document the app stores ("version", "categoty" [{"name", "iconurl", "desc", "subcategory":
// [{"subname"}]}]). "desc" counts the category's places. Any thread.
#include <cstdint>
#include <string>

class PlaceCatalog;

std::string nearbyCategoryDocument(const PlaceCatalog& catalog, int64_t version);
