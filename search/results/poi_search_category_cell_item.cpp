/*
 * Makes a new item on each call and moves both by-value strings through the setters, sparing a
 * second copy.
 */
#include "search/results/poi_search_category_cell_item.hpp"

std::shared_ptr<POISearchCategoryCellItem> POISearchCategoryCellItem::itemWithImageName(std::string image,
                                                                                       std::string text) {
  auto item = std::make_shared<POISearchCategoryCellItem>();
  item->setImage(std::move(image));
  item->setText(std::move(text));
  return item;
}
