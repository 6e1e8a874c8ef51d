// The location-share pictures: the status icons of a session row (waiting, sharing,
// disconnected; normal and pressed), the row's fold arrows, the find-friend button, and the meet
// card's rank row (its two words and the ten digits).
#include <string>

#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "tools/imagegen/icons.hpp"

namespace imagegen {

namespace {

// Paints the disc and leaves the context ready for the glyph: white stroke, 1.6 points wide, round
// ends. The glyph functions set no stroke state of their own, so this must run before them.
// Pressed scales each channel to 75%, so a red of 250 becomes 187.5.
void statusDisc(BitmapContext& c, Size s, Color fill, bool pressed) {
  c.setFillColor(pressed ? Color{fill.red * 0.75, fill.green * 0.75, fill.blue * 0.75, 1} : fill);
  c.fillEllipse({1, 1, s.width - 2, s.height - 2});
  c.setStrokeColor(Color::whiteColor());
  c.setLineWidth(1.6);
  c.setLineCap(platform::LineCap::Round);
}

// A clock: waiting for the friend.
void waitingGlyph(BitmapContext& c, Size s) {
  // The hands have fixed lengths in points rather than shares of the size. On the 20-point icon
  // they run from (10, 10) up to (10, 5) and right to (14, 10).
  const Point m{s.width / 2, s.height / 2};
  c.beginPath();
  c.moveTo(m);
  c.lineTo({m.x, m.y - 5});
  c.moveTo(m);
  c.lineTo({m.x + 4, m.y});
  c.strokePath();
}

// Two linked rings: sharing.
void linkGlyph(BitmapContext& c, Size s) {
  // At 20 points r is 3.4, so the rings span x 4.2 to 11 and 9 to 15.8. The 2-point overlap makes
  // them look linked, and the pair stays centred on x = 10.
  const double r = s.width * 0.17;
  c.strokeEllipse({s.width / 2 - 2 * r + 1, s.height / 2 - r, 2 * r, 2 * r});
  c.strokeEllipse({s.width / 2 - 1, s.height / 2 - r, 2 * r, 2 * r});
}

// A broken line: disconnected.
void disconnectGlyph(BitmapContext& c, Size s) {
  // Two dashes on the middle row: at 20 points, x 5.6 to 8.4 and 11.6 to 14.4. The round ends take
  // 0.8 from each side of the 3.2-point gap, so a wider stroke would close it.
  c.beginPath();
  c.moveTo({s.width * 0.28, s.height * 0.5});
  c.lineTo({s.width * 0.42, s.height * 0.5});
  c.moveTo({s.width * 0.58, s.height * 0.5});
  c.lineTo({s.width * 0.72, s.height * 0.5});
  c.strokePath();
}

// Strokes a to b to d as one path, so the tip at b gets a round join. The points are fractions of
// the image size, with y growing downwards.
void arrow(BitmapContext& c, Size s, Point a, Point b, Point d) {
  c.setStrokeColor(Color::rgb255(150, 150, 150));
  c.setLineWidth(2);
  c.setLineCap(platform::LineCap::Round);
  c.setLineJoin(platform::LineJoin::Round);
  c.beginPath();
  c.moveTo({a.x * s.width, a.y * s.height});
  c.lineTo({b.x * s.width, b.y * s.height});
  c.lineTo({d.x * s.width, d.y * s.height});
  c.strokePath();
}

// The half-point inset leaves room for the outline, which straddles the edge of the rectangle. The
// clip keeps the gradient inside the rounded corners and has to be undone before stroking, or it
// would cut off the outline's outer half.
void findButton(BitmapContext& c, Size s, bool pressed) {
  const Rect r = Rect(0, 0, s.width, s.height).insetBy(0.5, 0.5);
  c.save();
  c.beginPath();
  c.addRoundedRect(r, 6);
  c.clip();
  verticalGradient(c, r, pressed ? Color::rgb255(226, 120, 20) : Color::rgb255(252, 160, 50),
                   pressed ? Color::rgb255(200, 100, 10) : Color::rgb255(240, 128, 24));
  c.restore();
  c.setStrokeColor(Color::rgb255(196, 96, 10));
  c.strokeRoundedRect(r, 6);
}

// A word or a digit of the meet card's rank row, on a clear ground.
void rankPiece(BitmapContext& c, Size s, const std::string& text, bool digit) {
  // The digit flag picks both font and colour. The text is centred by its measured size, so a
  // piece wider than the image would get a negative offset and lose both ends.
  auto font = digit ? platform::Font::boldSystemFont(30) : platform::Font::systemFont(18);
  const Size size = platform::sizeOfText(text, *font);
  c.setFillColor(digit ? Color::rgb255(237, 115, 33) : Color::rgb255(51, 51, 51));
  platform::drawText(c, text, Point{(s.width - size.width) / 2, (s.height - size.height) / 2}, *font);
}

}  // namespace

// Only queues the icons; the drawing functions run later, when main has a context for each scale.
// Whatever a lambda needs must therefore be captured by value, not by reference to a loop
// variable.
void addLocationShareIcons(std::vector<Icon>& icons) {
  struct Status {
    const char* name;
    Color fill;
    // Called after statusDisc, whose stroke settings it relies on.
    void (*glyph)(BitmapContext&, Size);
  };
  // The list and its Status objects are gone by the time the icons are drawn, so the lambda keeps
  // a copy. The copied name pointer stays valid because it points to a string literal.
  for (const Status& status : {Status{"ls_icon_waiting", Color::rgb255(250, 170, 30), waitingGlyph},
                               Status{"ls_icon_link", Color::rgb255(60, 180, 80), linkGlyph},
                               Status{"ls_icon_disconnect", Color::rgb255(160, 160, 160), disconnectGlyph}}) {
    for (const bool pressed : {false, true}) {
      icons.push_back({std::string(status.name) + (pressed ? "_press" : "_normal"), {20, 20},
                       [status, pressed](BitmapContext& c, Size s) {
                         statusDisc(c, s, status.fill, pressed);
                         status.glyph(c, s);
                       }});
    }
  }
  // This arrow and the two below are one chevron turned three ways, its arms at 45 degrees; the
  // middle point is the tip, here on the right.
  icons.push_back({"ls_list_more_right", {16, 16}, [](BitmapContext& c, Size s) {
                     arrow(c, s, {0.38, 0.22}, {0.66, 0.5}, {0.38, 0.78});
                   }});
  icons.push_back({"ls_list_more_down", {16, 16}, [](BitmapContext& c, Size s) {
                     arrow(c, s, {0.22, 0.38}, {0.5, 0.66}, {0.78, 0.38});
                   }});
  // The tip's y of 0.34 is less than the ends' 0.62, so this one points up.
  icons.push_back({"ls_list_fold", {16, 16}, [](BitmapContext& c, Size s) {
                     arrow(c, s, {0.22, 0.62}, {0.5, 0.34}, {0.78, 0.62});
                   }});
  for (const bool pressed : {false, true}) {
    icons.push_back({pressed ? "button_looking_for_ta_press" : "button_looking_for_ta_normal", {40, 44},
                     [pressed](BitmapContext& c, Size s) { findButton(c, s, pressed); }});
  }
  // The share map banner's distance digits, asked for by their 2x names alone.
  for (int digit = 0; digit <= 9; ++digit) {
    icons.push_back({"number" + std::to_string(digit) + "_distancebanner", {20, 24},
                     [digit](BitmapContext& c, Size s) {
                       c.setFillColor(Color::rgb255(13, 13, 13));
                       c.fillRect({0, 0, s.width, s.height});
                       auto font = platform::Font::boldSystemFont(20);
                       const std::string text = std::to_string(digit);
                       const Size size = platform::sizeOfText(text, *font);
                       c.setFillColor(Color::rgb255(255, 191, 51));
                       platform::drawText(c, text, Point{(s.width - size.width) / 2, (s.height - size.height) / 2}, *font);
                     },
                     true});
  }
  // At 18 points a full-width character takes about 18 points across, so one in 22 and three in 58
  // both leave about 2 points on each side.
  icons.push_back({"word1_meet", {22, 40}, [](BitmapContext& c, Size s) { rankPiece(c, s, "第", false); }});
  icons.push_back({"word2_meet", {58, 40}, [](BitmapContext& c, Size s) { rankPiece(c, s, "次相遇", false); }});
  for (int digit = 0; digit <= 9; ++digit) {
    icons.push_back({"number_" + std::to_string(digit) + "_meet", {20, 40},
                     [digit](BitmapContext& c, Size s) { rankPiece(c, s, std::to_string(digit), true); }});
  }
}

}  // namespace imagegen
