// The nearby pages' pictures: the category icons of the grid headings and the quick strip, the
// catalogue's group icons, arrows and pressed word, and the nine pieces of the grid's frame.
#include <string>

#include "icons.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

namespace imagegen {
namespace {

const Color kLine = Color::rgb255(214, 216, 220);
const Color kPressed = Color::rgb255(217, 229, 245);

// A rounded square of the category's colour with one character in white.
void categoryIcon(BitmapContext& c, Size s, Color fill, const char* text) {
  c.setFillColor(fill);
  c.fillRoundedRect({1, 1, s.width - 2, s.height - 2}, s.width * 0.22);
  auto font = platform::Font::boldSystemFont(s.width * 0.5);
  const Size size = platform::sizeOfText(text, *font);
  c.setFillColor(Color::white(1));
  platform::drawText(c, text, Point{(s.width - size.width) / 2, (s.height - size.height) / 2}, *font);
}

// One piece of the grid's frame (1 to 9, rows of three): white (or the pressed blue), a line on
// the right unless it is the right column, one at the foot unless it is the last row, the outer
// corners rounded.
void gridPiece(BitmapContext& c, Size s, int part, bool pressed) {
  const int row = (part - 1) / 3, column = (part - 1) % 3;
  const double r = 6;
  Rect body{0, 0, s.width, s.height};
  c.save();
  c.clipToRect(body);
  c.setFillColor(pressed ? kPressed : Color::white(1));
  Rect fill = body;
  // Extend the piece past the edges that are not outer corners so that only those round.
  if (column > 0) { fill.origin.x -= r; fill.size.width += r; }
  if (column < 2) fill.size.width += r;
  if (row > 0) { fill.origin.y -= r; fill.size.height += r; }
  if (row < 2) fill.size.height += r;
  c.fillRoundedRect(fill, r);
  c.setFillColor(kLine);
  if (column < 2) c.fillRect({s.width - 0.5, 0, 0.5, s.height});
  if (row < 2) c.fillRect({0, s.height - 0.5, s.width, 0.5});
  c.restore();
}

void arrow(BitmapContext& c, Size s, bool up) {
  c.setStrokeColor(Color::rgb255(150, 156, 166));
  c.setLineWidth(2);
  c.setLineCap(platform::LineCap::Round);
  c.setLineJoin(platform::LineJoin::Round);
  c.beginPath();
  const double top = up ? s.height * 0.62 : s.height * 0.38, bottom = up ? s.height * 0.38 : s.height * 0.62;
  c.moveTo({s.width * 0.25, top});
  c.lineTo({s.width / 2, bottom});
  c.lineTo({s.width * 0.75, top});
  c.strokePath();
}

struct CategoryPicture {
  const char* name;
  Color colour;
  const char* text;
};

}  // namespace

void addNearbyIcons(std::vector<Icon>& icons) {
  const CategoryPicture categories[] = {
      {"category_food", Color::rgb255(252, 116, 116), "食"},  {"category_hotel", Color::rgb255(255, 168, 0), "宿"},
      {"category_ktv", Color::rgb255(154, 200, 31), "乐"},    {"category_bus", Color::rgb255(100, 184, 233), "公"},
      {"category_shop", Color::rgb255(172, 158, 227), "生"},  {"category_sub", Color::rgb255(60, 140, 220), "地"},
      {"category_train", Color::rgb255(90, 120, 200), "铁"},  {"category_ticket", Color::rgb255(230, 120, 60), "票"},
      {"category_airport", Color::rgb255(80, 170, 220), "机"}, {"category_market", Color::rgb255(240, 100, 150), "购"},
      {"category_parking", Color::rgb255(70, 130, 210), "P"},  {"category_station", Color::rgb255(220, 80, 60), "油"},
      {"category_bank", Color::rgb255(200, 60, 60), "银"},    {"category_atm", Color::rgb255(40, 150, 120), "A"},
      {"category_entertainment", Color::rgb255(150, 90, 200), "影"}, {"category_bar", Color::rgb255(180, 110, 60), "酒"},
      {"category_computer", Color::rgb255(90, 100, 120), "网"}, {"category_hospital", Color::rgb255(230, 70, 90), "医"},
      {"category_medicine", Color::rgb255(60, 170, 90), "药"}, {"category_toilet", Color::rgb255(110, 150, 190), "厕"},
      {"category_all", Color::rgb255(150, 156, 166), "全"},
  };
  for (const CategoryPicture& picture : categories) {
    icons.push_back({picture.name, {40, 40}, [picture](BitmapContext& c, Size s) {
                       categoryIcon(c, s, picture.colour, picture.text);
                     }});
  }
  const CategoryPicture groups[] = {
      {"category_list_food", Color::rgb255(252, 116, 116), "食"},
      {"category_list_hotel", Color::rgb255(255, 168, 0), "宿"},
      {"category_list_entertainment", Color::rgb255(154, 200, 31), "乐"},
      {"category_list_bus", Color::rgb255(100, 184, 233), "行"},
      {"category_list_service", Color::rgb255(172, 158, 227), "生"},
  };
  for (const CategoryPicture& picture : groups) {
    icons.push_back({picture.name, {32, 32}, [picture](BitmapContext& c, Size s) {
                       categoryIcon(c, s, picture.colour, picture.text);
                     }});
  }
  icons.push_back({"category_list_press", {50, 25}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(52, 132, 232));
                     c.fillRoundedRect({0, 0, s.width, s.height}, 12);
                   }});
  icons.push_back({"category_arrow_down", {18, 18}, [](BitmapContext& c, Size s) { arrow(c, s, false); }});
  icons.push_back({"category_arrow_up", {18, 18}, [](BitmapContext& c, Size s) { arrow(c, s, true); }});
  for (int part = 1; part <= 9; ++part) {
    for (bool pressed : {false, true}) {
      const std::string name = "button_grid_" + std::to_string(part) + (pressed ? "_press" : "");
      icons.push_back({name, {24, 24}, [part, pressed](BitmapContext& c, Size s) { gridPiece(c, s, part, pressed); }});
    }
  }
}

}  // namespace imagegen
