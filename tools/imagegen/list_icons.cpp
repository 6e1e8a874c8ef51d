// The images of the card panel, the tab-segmented control and the list backgrounds.
#include <string>

#include "icons.hpp"

namespace imagegen {
namespace {

const Color kRowFill = Color::rgb255(255, 255, 255);
const Color kRowPressed = Color::rgb255(217, 229, 245);
const Color kRowLine = Color::rgb255(208, 210, 214);
const Color kTabFill = Color::rgb255(246, 247, 249);
// The selected tab: a pale blue under a blue edge, so that the segment's grey title still reads.
const Color kTabSelected = Color::rgb255(219, 234, 252);
const Color kTabSelectedEdge = Color::rgb255(52, 132, 232);
const Color kTabBorder = Color::rgb255(170, 182, 198);

// The panel's top: a shadow fading upward over the map, then the sheet's rounded top edge.
void detailsBackground(BitmapContext& c, Size s) {
  for (int i = 0; i < 5; ++i) {
    c.setFillColor(Color::rgb255(0, 0, 0, 0.03 * (i + 1)));
    c.fillRect({0, static_cast<double>(i), s.width, 1});
  }
  c.setFillColor(Color::rgb255(247, 247, 247));
  c.fillRoundedRect({0, 5, s.width, s.height - 5 + 8}, 6);
  c.setFillColor(kRowLine);
  c.fillRect({0, s.height - 1, s.width, 1});
}

// The handle arrow at the top of the sheet: up when it can open, down when it can close.
void cardArrow(BitmapContext& c, Size s, bool up) {
  c.setStrokeColor(Color::rgb255(150, 156, 166));
  c.setLineWidth(2);
  c.setLineCap(platform::LineCap::Round);
  c.setLineJoin(platform::LineJoin::Round);
  c.beginPath();
  const double top = up ? 10.5 : 5.5, bottom = up ? 5.5 : 10.5;
  c.moveTo({3, top});
  c.lineTo({s.width / 2, bottom});
  c.lineTo({s.width - 3, top});
  c.strokePath();
}

// One end or the middle of the tab control; 20-point caps either side of a stretched column.
void tab(BitmapContext& c, Size s, int position, bool pressed) {
  const double r = 5;
  Rect body{0.5, 0.5, s.width - 1, s.height - 1};
  // The middle piece and the inner ends run past the edges so that only outer corners round.
  if (position == 0) body.size.width += r + 1;
  if (position == 2) { body.origin.x -= r + 1; body.size.width += r + 1; }
  if (position == 1) { body.origin.x -= r + 1; body.size.width += 2 * (r + 1); }
  c.save();
  c.clipToRect({0, 0, s.width, s.height});
  c.setFillColor(pressed ? kTabSelected : kTabFill);
  c.fillRoundedRect(body, r);
  c.setStrokeColor(pressed ? kTabSelectedEdge : kTabBorder);
  c.setLineWidth(1);
  c.strokeRoundedRect(body, r);
  c.restore();
}

// A plain list row: white with a hairline at the bottom; `indent` for the sub rows.
void listRow(BitmapContext& c, Size s, bool pressed, double indent) {
  c.setFillColor(pressed ? kRowPressed : kRowFill);
  c.fillRect({0, 0, s.width, s.height});
  if (indent > 0 && !pressed) {
    c.setFillColor(Color::rgb255(248, 249, 250));
    c.fillRect({0, 0, s.width, s.height});
  }
  c.setFillColor(kRowLine);
  c.fillRect({indent, s.height - 1, s.width - indent, 1});
}

// A piece of a grouped list: rounded on top (up), below (down), both (sol) or neither (mid).
void groupPiece(BitmapContext& c, Size s, const std::string& piece, bool pressed, bool flat) {
  const double r = flat ? 0 : 6;
  const bool roundTop = piece == "up" || piece == "sol";
  const bool roundBottom = piece == "down" || piece == "sol";
  Rect body{0.5, 0.5, s.width - 1, s.height - 1};
  if (!roundTop) { body.origin.y -= r + 1; body.size.height += r + 1; }
  if (!roundBottom) body.size.height += r + 1;
  c.save();
  c.clipToRect({0, 0, s.width, s.height});
  c.setFillColor(pressed ? kRowPressed : kRowFill);
  c.fillRoundedRect(body, r);
  c.setStrokeColor(kRowLine);
  c.setLineWidth(1);
  c.strokeRoundedRect(body, r);
  c.restore();
  if (!roundBottom) {
    c.setFillColor(kRowLine);
    c.fillRect({flat ? 15.0 : 0.0, s.height - 1, s.width, 1});
  }
}

}  // namespace

void addListIcons(std::vector<Icon>& icons) {
  // The offline list's download bar: a rounded track and its blue fill, stretched past a 15-point cap.
  for (const bool inner : {false, true}) {
    icons.push_back({inner ? "list_progress_bar_inner" : "list_progress_bar_bg", {32, 9}, [inner](BitmapContext& c, Size s) {
                       c.setFillColor(inner ? Color::rgb255(56, 149, 255) : Color::rgb255(222, 224, 228));
                       c.fillRoundedRect({0, 0, s.width, s.height}, s.height / 2);
                     }});
  }
  icons.push_back({"details_bg", {320, 92}, [](BitmapContext& c, Size s) { detailsBackground(c, s); }});
  icons.push_back({"detail_card_close", {16, 16}, [](BitmapContext& c, Size s) { cardArrow(c, s, true); }});
  icons.push_back({"detail_card_open", {16, 16}, [](BitmapContext& c, Size s) { cardArrow(c, s, false); }});

  const char* tabs[] = {"title_tab_left", "title_tab_mid", "title_tab_right"};
  for (int position = 0; position < 3; ++position) {
    for (bool pressed : {false, true}) {
      icons.push_back({std::string(tabs[position]) + (pressed ? "_press" : ""), {41, 30},
                       [position, pressed](BitmapContext& c, Size s) { tab(c, s, position, pressed); }});
    }
  }
  icons.push_back({"title_tab_div", {1, 30}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kTabBorder);
                     c.fillRect({0, 0, 1, s.height});
                   }});

  const struct { const char* name; double height; double indent; } rows[] = {
      {"list43", 43, 0}, {"list43_sub", 43, 15}, {"list60", 60, 0}, {"list60_sub", 60, 15}, {"list90", 90, 0}};
  // The offline list's province header while its cities are shown: the row in its pressed tone.
  icons.push_back({"list60_unfold", {320, 60}, [](BitmapContext& c, Size s) { listRow(c, s, true, 0); }});
  for (const auto& row : rows) {
    for (bool pressed : {false, true}) {
      icons.push_back({std::string(row.name) + (pressed ? "_press" : ""), {320, row.height},
                       [pressed, indent = row.indent](BitmapContext& c, Size s) { listRow(c, s, pressed, indent); }});
    }
  }

  // Grouped pieces: 31 × 44 (15-point side caps, the stretched middle column and row), the
  // rounded older family and the flat family of the iOS 7 look.
  for (const char* piece : {"up", "mid", "down", "sol"}) {
    for (bool flat : {false, true}) {
      for (bool pressed : {false, true}) {
        const std::string name = std::string(flat ? "info_button_list7_" : "info_button_list_") + piece +
                                 (pressed ? "_press" : "");
        icons.push_back({name, {31, 44}, [p = std::string(piece), pressed, flat](BitmapContext& c, Size s) {
                           groupPiece(c, s, p, pressed, flat);
                         }});
      }
    }
  }
}

}  // namespace imagegen
