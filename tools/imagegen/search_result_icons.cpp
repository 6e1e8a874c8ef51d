// The search result list: the numbered row marks, the coupon mark, the bus and metro line icons,
// the page buttons and the filter bar's arrows.
#include <string>

#include "icons.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

namespace imagegen {
namespace {

const Color kRed = Color::rgb255(230, 80, 60);

// `top` keeps a strip free above the text, which is then centred in the height that is left. With
// a height of 16, text 10 high and a top of 4, it starts at 4 + (16 - 4 - 10) / 2 = 5. The default
// of 0 centres it in the whole image.
void centredText(BitmapContext& c, Size s, const std::string& text, double size, Color ink, double top = 0) {
  c.setFillColor(ink);
  auto font = platform::Font::boldSystemFont(size);
  const Size measured = platform::sizeOfText(text, *font);
  platform::drawText(c, text, Point{(s.width - measured.width) / 2, top + (s.height - top - measured.height) / 2}, *font);
}

// The triangle fills the image from edge to edge, so the image size alone sets its shape: at 9 by
// 6 the up arrow has its tip at (4.5, 0) and its base along y 6.
void arrow(BitmapContext& c, Size s, bool up) {
  c.setFillColor(Color::rgb255(140, 140, 145));
  c.beginPath();
  if (up) {
    c.moveTo({0, s.height});
    c.lineTo({s.width, s.height});
    c.lineTo({s.width / 2, 0});
  } else {
    c.moveTo({0, 0});
    c.lineTo({s.width, 0});
    c.lineTo({s.width / 2, s.height});
  }
  c.closePath();
  c.fillPath();
}

// The plate is inset equally on all sides, so centring the letter in the full image also centres
// it on the plate.
void lineIcon(BitmapContext& c, Size s, Color colour, const char* letter) {
  c.setFillColor(colour);
  c.fillRoundedRect({2, 2, s.width - 4, s.height - 4}, 4);
  centredText(c, s, letter, 12, Color::white(1));
}

void pageButton(BitmapContext& c, Size s, bool pressed) {
  c.setFillColor(pressed ? Color::rgb255(220, 228, 242) : Color::white(1));
  c.fillRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 5);
  c.setStrokeColor(Color::rgb255(196, 198, 204));
  c.setLineWidth(1);
  c.strokeRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 5);
}

}  // namespace

void addSearchResultIcons(std::vector<Icon>& icons) {
  // Row marks 1 to 10: a red pin-shaped badge with the number.
  for (int n = 1; n <= 10; ++n) {
    icons.push_back({"list_poi_" + std::to_string(n), {22, 26}, [n](BitmapContext& c, Size s) {
                       c.setFillColor(kRed);
                       // The width serves for both sides to keep the disc round in an image that
                       // is taller than wide: 20 across, with its centre at (11, 11).
                       c.fillEllipse({1, 1, s.width - 2, s.width - 2});
                       c.beginPath();
                       // The tail starts at y 16, within the disc, where the disc is about 8.7
                       // wide to each side and the tail only 6, so the two merge without a notch.
                       // It ends at (11, 25).
                       c.moveTo({s.width / 2 - 6, s.width - 6});
                       c.lineTo({s.width / 2 + 6, s.width - 6});
                       c.lineTo({s.width / 2, s.height - 1});
                       c.closePath();
                       c.fillPath();
                       c.setFillColor(Color::white(1));
                       // The two digits of 10 need a smaller font to stay within the disc.
                       auto font = platform::Font::boldSystemFont(n < 10 ? 12 : 10);
                       const std::string text = std::to_string(n);
                       const Size measured = platform::sizeOfText(text, *font);
                       // The width replaces the height here as well, which centres the number on
                       // the disc and not on the whole pin. centredText would put it 2 points
                       // lower, as it uses the full height of 26.
                       platform::drawText(c, text, Point{(s.width - measured.width) / 2, (s.width - measured.height) / 2},
                                          *font);
                     }});
  }
  icons.push_back({"icon-Coupon", {16, 16}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(240, 120, 40));
                     c.fillRoundedRect({0, 0, s.width, s.height}, 3);
                     centredText(c, s, "券", 11, Color::white(1));
                   }});
  // The same green as the "tag_bus" picture of the route search, and the metro icon below shares
  // its red with "tag_subway"; change them together to keep the pairs matching.
  icons.push_back({"icon_bus_list", {24, 24}, [](BitmapContext& c, Size s) { lineIcon(c, s, Color::rgb255(40, 150, 120), "B"); }});
  icons.push_back({"icon_sub_list", {24, 24}, [](BitmapContext& c, Size s) { lineIcon(c, s, Color::rgb255(200, 60, 60), "M"); }});
  icons.push_back({"button_page_normal", {30, 36}, [](BitmapContext& c, Size s) { pageButton(c, s, false); }});
  icons.push_back({"button_page_press", {30, 36}, [](BitmapContext& c, Size s) { pageButton(c, s, true); }});
  icons.push_back({"ic_filter_up", {9, 6}, [](BitmapContext& c, Size s) { arrow(c, s, true); }});
  icons.push_back({"ic_filter_down", {9, 6}, [](BitmapContext& c, Size s) { arrow(c, s, false); }});
}

}  // namespace imagegen
