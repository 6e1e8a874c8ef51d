// The introduction pages: one full-screen picture each, drawn for the 3.5-inch screen (320 × 480
// points, "name@2x.png") and the 4-inch one (320 × 568, "name-568h@2x.png"), at 2× only, since
// only the 2× files are asked for. Flat shapes, no text, so that the files stay small and the
// output does not depend on the fonts of the machine.
#include "icons.hpp"

namespace imagegen {
namespace {

const Color kWhite = Color::whiteColor();

// A band of colour from top to bottom, drawn in a few flat steps (they compress well).
void background(BitmapContext& c, Size s, Color top, Color bottom) {
  constexpr int kBands = 8;
  for (int i = 0; i < kBands; ++i) {
    const double t = static_cast<double>(i) / (kBands - 1);
    c.setFillColor({top.red + (bottom.red - top.red) * t, top.green + (bottom.green - top.green) * t,
                    top.blue + (bottom.blue - top.blue) * t, 1});
    c.fillRect({0, s.height * i / kBands, s.width, s.height / kBands + 1});
  }
}

// A sheet of map: blocks, two roads and a river, with a pin in the middle.
void mapPage(BitmapContext& c, Size s) {
  background(c, s, Color::rgb255(64, 148, 232), Color::rgb255(28, 92, 176));
  const double cy = s.height * 0.42;
  const Rect sheet{40, cy - 120, s.width - 80, 240};
  c.setFillColor(Color::rgb255(242, 239, 233));
  c.fillRoundedRect(sheet, 10);
  c.save();
  c.beginPath();
  c.addRoundedRect(sheet, 10);
  c.clip();
  c.setFillColor(Color::rgb255(170, 211, 240));
  c.beginPath();
  c.moveTo({sheet.x(), sheet.maxY() - 70});
  c.curveTo({sheet.x() + 80, sheet.maxY() - 110}, {sheet.x() + 150, sheet.maxY() - 20},
            {sheet.maxX(), sheet.maxY() - 60});
  c.lineTo({sheet.maxX(), sheet.maxY() - 36});
  c.curveTo({sheet.x() + 150, sheet.maxY() + 4}, {sheet.x() + 80, sheet.maxY() - 86},
            {sheet.x(), sheet.maxY() - 46});
  c.closePath();
  c.fillPath();
  c.setFillColor(Color::rgb255(200, 226, 180));
  c.fillRect({sheet.x() + 16, sheet.y() + 16, 70, 50});
  c.fillRect({sheet.maxX() - 90, sheet.y() + 96, 74, 40});
  c.restore();
  c.setStrokeColor(Color::rgb255(255, 204, 92));
  c.setLineWidth(10);
  c.strokeLine({sheet.x(), cy - 20}, {sheet.maxX(), cy - 20});
  c.setStrokeColor(kWhite);
  c.setLineWidth(7);
  c.strokeLine({sheet.midX() + 30, sheet.y()}, {sheet.midX() + 30, sheet.maxY()});
  mapPin(c, {sheet.midX() - 20, cy - 20}, 16, Color::rgb255(230, 70, 60));
}

// A phone holding a map, with an arrow coming down into it: maps kept on the phone.
void offlinePage(BitmapContext& c, Size s) {
  background(c, s, Color::rgb255(72, 190, 120), Color::rgb255(30, 130, 90));
  const double cy = s.height * 0.45;
  const Rect phone{s.width / 2 - 70, cy - 110, 140, 230};
  c.setFillColor(Color::rgb255(40, 44, 52));
  c.fillRoundedRect(phone, 18);
  const Rect glass = phone.insetBy(10, 30);
  c.setFillColor(Color::rgb255(242, 239, 233));
  c.fillRect(glass);
  c.setStrokeColor(Color::rgb255(255, 204, 92));
  c.setLineWidth(6);
  c.strokeLine({glass.x(), glass.midY() + 30}, {glass.maxX(), glass.midY() - 10});
  c.setFillColor(kWhite);
  c.fillEllipse({phone.midX() - 8, phone.maxY() - 24, 16, 16});
  // The arrow.
  c.setFillColor(Color::rgb255(31, 111, 200));
  c.fillRect({phone.midX() - 9, glass.y() + 16, 18, 60});
  c.beginPath();
  c.moveTo({phone.midX() - 28, glass.y() + 72});
  c.lineTo({phone.midX() + 28, glass.y() + 72});
  c.lineTo({phone.midX(), glass.y() + 104});
  c.closePath();
  c.fillPath();
}

// A route from a start dot to a flag, with the arrow that follows it: guidance.
void routePage(BitmapContext& c, Size s) {
  background(c, s, Color::rgb255(250, 160, 60), Color::rgb255(220, 100, 40));
  const double cy = s.height * 0.42;
  const Point start{70, cy + 110};
  const Point end{s.width - 70, cy - 110};
  c.setStrokeColor(kWhite);
  c.setLineWidth(12);
  c.setLineCap(platform::LineCap::Round);
  c.beginPath();
  c.moveTo(start);
  c.curveTo({s.width * 0.9, cy + 90}, {s.width * 0.1, cy - 90}, end);
  c.strokePath();
  c.setFillColor(Color::rgb255(60, 170, 90));
  c.fillEllipse({start.x - 14, start.y - 14, 28, 28});
  mapPin(c, end, 15, Color::rgb255(230, 70, 60));
  // The arrow half-way along.
  const Point at{s.width / 2, cy};
  c.setFillColor(Color::rgb255(31, 111, 200));
  c.beginPath();
  c.moveTo({at.x, at.y - 22});
  c.lineTo({at.x + 16, at.y + 18});
  c.lineTo({at.x, at.y + 8});
  c.lineTo({at.x - 16, at.y + 18});
  c.closePath();
  c.fillPath();
}

void addScreenPictures(std::vector<Icon>& icons, const std::string& name,
                       void (*draw)(BitmapContext&, Size)) {
  icons.push_back({name, {320, 480}, draw, true});
  icons.push_back({name + "-568h", {320, 568}, draw, true});
}

}  // namespace

void addIntroducePictures(std::vector<Icon>& icons) {
  addScreenPictures(icons, "introduce_3", mapPage);
  addScreenPictures(icons, "introduce_1", offlinePage);
  addScreenPictures(icons, "introduce_2", routePage);
}

}  // namespace imagegen
