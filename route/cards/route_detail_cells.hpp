#pragma once
// What the detail lists of routes (car, bus and walking routes alike) share about their cells:
// a row cell comes from the layout named by its reuse identifier when none can be reused, and the
// footer row holds the favourite button (tag 100) on the left and the share button (tag 101) on
// the right, each on its button background stretched in the middle, with the favourite icon of
// the shown route. The lists' own layouts make the footer; the lists wire its buttons and dress
// them. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/table_view_cell.hpp"

// A reusable cell of the identifier, else a new one from the layout of that name (a plain cell
// of the identifier, logged, when the layout is missing or makes no cell); `made` tells which, so
// that the list wires a new cell's buttons once.
std::shared_ptr<platform::TableViewCell> dequeueRouteDetailCell(platform::TableView& table, const std::string& identifier,
                                                                bool& made);

// The row under a button's centre (converted from its superview into the table); none when the
// button is not in the table's rows.
std::optional<int> routeDetailRowOfButton(const platform::Button& button, platform::TableView& table);

inline constexpr int kRouteDetailFavoriteButtonTag = 100;
inline constexpr int kRouteDetailShareButtonTag = 101;
inline constexpr double kRouteDetailFooterHeight = 60;

// The footer cell of a list `width` points wide, its two buttons without backgrounds yet.
std::shared_ptr<platform::TableViewCell> makeRouteDetailFooterCell(double width);


// The button backgrounds (normal and pressed) of both buttons.
void dressRouteDetailFooterButtons(platform::TableViewCell& footer);

// The favourite button's icon, in its normal and highlighted states.
void setRouteDetailFavoriteIcon(platform::TableViewCell& footer, const std::string& imageName);
