/*
 * Builds the table rows for route results: each row takes a recycled or newly made cell, whose
 * subviews carry integer tags, and is then filled from a route or a hint text. Subviews are
 * created once per cell and filled on each request, and the two halves meet only through the tags,
 * so a tag changed in one must change in the other. Bus rows vary in height: busRowHeight
 * estimates it from text widths, while busCell places its lower subviews from the measured height
 * of the line paragraph.
 */
#include "route/search/route_result_cells.hpp"

#include <cmath>

#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "route/cards/transit/bus_route_detail_header_view_controller.hpp"
#include "route/model/route_segments.hpp"
#include "route/model/route_utillity.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_label_image_label_view.hpp"
#include "widgets/gv_pic_text_view.hpp"
#include "widgets/gv_plain_label.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

namespace {

constexpr const char* kFootIdentifier = "FootRouteSearchResultCell";
constexpr const char* kBusIdentifier = "RouteResultCell";
constexpr const char* kCarIdentifier = "CarRouteSearchResultCell";
constexpr const char* kMiniLine = "routedetail_mini_line.png";
constexpr double kResultTextSize = 16;

std::shared_ptr<Label> resultLabel(const Rect& frame, double size, const Color& color, int tag) {
  auto label = gvPlainLabel(frame, Font::systemFont(size), color);
  label->setTag(tag);
  return label;
}

std::shared_ptr<GVLabelImageLabelView> titlesView(const Rect& frame, int tag) {
  auto view = std::make_shared<GVLabelImageLabelView>(frame);
  view->setTag(tag);
  view->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  return view;
}

// A cell of the table's queue, or a new one made by `build` with the 60-point list background.
template <typename Build>
std::shared_ptr<TableViewCell> dequeueCell(TableView& table, const char* identifier, double height, Build build) {
  // A recycled cell comes back with its subviews and earlier contents, so build runs once per cell
  // and whatever differs between rows is set by the caller afterwards.
  if (auto cell = table.dequeueReusableCellWithIdentifier(identifier)) return cell;
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
  cell->setFrame(Rect(0, 0, table.bounds().width(), height));
  build(*cell, table.bounds().width());
  GVTableView::formatCell60Background(*cell);
  return cell;
}

// Hint and walk rows draw on the same queue, so a cell can turn from one into the other; that is
// why both set the selection style on each call.
std::shared_ptr<TableViewCell> footCell(TableView& table) {
  return dequeueCell(table, kFootIdentifier, RouteResultCells::kFootRowHeight, [](TableViewCell& cell, double width) {
    cell.contentView().addSubview(titlesView(Rect(16, 30, width - 32, 24), 101));
  });
}

void showTitles(TableViewCell& cell, int tag, const std::vector<std::string>& titles, const char* separator) {
  auto* view = dynamic_cast<GVLabelImageLabelView*>(cell.viewWithTag(tag));
  if (!view) return;
  view->setTextColor(GVColor::blackTextColor());
  view->setFontSize(kResultTextSize);
  view->setImageName(separator);
  if (!titles.empty()) view->setTitleList(titles);
}

}  // namespace

namespace RouteResultCells {

std::shared_ptr<TableViewCell> hintCell(TableView& table, const std::string& text, const char* separatorImage,
                                        bool greySelection) {
  auto cell = footCell(table);
  cell->setSelectionStyle(greySelection ? TableViewCellSelectionStyleGray : TableViewCellSelectionStyleBlue);
  showTitles(*cell, 101, {text}, separatorImage);
  return cell;
}

std::shared_ptr<TableViewCell> busCell(TableView& table, const JsonRoute& route, double screenWidth, bool recommendTags) {
  auto cell = dequeueCell(table, kBusIdentifier, busRowHeight(route, screenWidth), [](TableViewCell& made, double width) {
    auto lines = std::make_shared<GVPicTextView>(Rect(16, 24, 0, 0));
    lines->setTag(101);
    made.contentView().addSubview(lines);
    made.contentView().addSubview(resultLabel(Rect(16, 28, 212, 20), 13, Color::white(0.4), 102));
    auto tag = std::make_shared<ImageView>(Rect(244, 24, 52, 28));
    tag->setTag(103);
    made.contentView().addSubview(tag);
    auto arrow = std::make_shared<ImageView>(imageNamedIfPresent("routedetail_mincard_arrow.png"));
    arrow->setFrame(Rect(width - 28, 0, 12, 20));
    arrow->setTag(110);
    arrow->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
    made.contentView().addSubview(arrow);
  });
  // Height of the laid out line paragraph. The summary, tag and arrow are placed from it, so the
  // paragraph has to be filled first.
  double h = 0;
  if (auto* lines = dynamic_cast<GVPicTextView*>(cell->viewWithTag(101))) {
    // The paragraph starts at the row's text width with height 0; its real height is read back
    // only after layoutMinCardUI.
    lines->setFrame(Rect(16, 24, screenWidth - 36, 0));
    lines->reset();
    lines->setImageOffsetY(4);
    lines->setTextFont(Font::systemFont(kResultTextSize));
    lines->setTextMiniFont(Font::systemFont(12));
    lines->setObjectList(BusRouteDetailHeaderViewController::GVPicTextViewDataFromRoute(route));
    lines->layoutMinCardUI();
    lines->setPicTextViewType(0);
    h = lines->frame().height();
  }
  if (auto* summary = dynamic_cast<Label*>(cell->viewWithTag(102))) {
    summary->setFrame(Rect(16, h + 28, 212, 20));
    // Whole metres up to 999, kilometres above: 999 gives "步行999米", 1250 gives "步行1.25公里".
    const std::string walk = route.walkDistance > 999 ? stringWithFormat("步行%.2f公里", {route.walkDistance / 1000.0})
                                                      : stringWithFormat("步行%i米", {route.walkDistance});
    summary->setText(stringWithFormat("%@ | %@ | %@", {RouteUtillity::minutesToString(route.time), route.distanceInfo, walk}));
  }
  if (auto* tag = dynamic_cast<ImageView*>(cell->viewWithTag(103))) {
    // recommendForBus is the index, so slot 0 only fills the place. The order is not that of the
    // file names: 2 shows tag_3.png and 3 shows tag_2.png.
    static constexpr const char* kRecommendTags[] = {nullptr, "tag_1.png", "tag_3.png", "tag_2.png"};
    const int recommend = route.recommendForBus;
    const char* image = recommendTags && recommend >= 1 && recommend <= 3 ? kRecommendTags[recommend] : nullptr;
    if (image) tag->setFrame(Rect(244, h + 24, 52, 28));
    // Setting null removes the image a recycled cell may still hold from its previous route.
    tag->setImage(image ? imageNamedIfPresent(image) : nullptr);
  }
  if (View* arrow = cell->viewWithTag(110)) {
    const Rect frame = arrow->frame();
    // Centres the arrow in a row taken as h + 68 high: with h = 20 and the arrow 20 high, y is (88
    // - 20) / 2 = 34.
    arrow->setFrame(Rect(frame.x(), (std::trunc(h + 68) - frame.height()) / 2, frame.width(), frame.height()));
  }
  return cell;
}

std::shared_ptr<TableViewCell> carCell(TableView& table, const JsonRoute& route) {
  auto cell = dequeueCell(table, kCarIdentifier, kCarRowHeight, [](TableViewCell& made, double width) {
    made.contentView().addSubview(titlesView(Rect(16, 10, width - 32, 24), 102));
    made.contentView().addSubview(resultLabel(Rect(16, 38, width - 32, 20), 13, Color::white(0.4), 103));
    made.contentView().addSubview(resultLabel(Rect(16, 62, 40, 18), 12, Color::white(0.6), 101));
    made.contentView().addSubview(resultLabel(Rect(60, 62, 60, 18), 12, Color::white(0.6), 104));
    made.contentView().addSubview(resultLabel(Rect(120, 62, 40, 18), 12, Color::white(0.6), 105));
    // This caption is the same for each route, so it is set once here; the count goes into tag 105
    // at each fill.
    if (auto* lights = dynamic_cast<Label*>(made.viewWithTag(104))) lights->setText("红绿灯");
  });
  // "8.5公里(11分钟)": the distance and the duration on either side of the separator.
  std::vector<std::string> titles;
  if (const size_t open = route.description.find('('); open != std::string::npos) {
    // The last byte is taken as the closing bracket and left out. If '(' is itself the last byte,
    // close equals open and the guard gives an empty duration instead of an unsigned wrap.
    const size_t close = route.description.size() - 1;
    titles = {route.description.substr(0, open), route.description.substr(open + 1, close > open ? close - open - 1 : 0)};
  }
  showTitles(*cell, 102, titles, kMiniLine);
  std::string via;
  for (size_t i = 0; i < route.segmentLayers.size(); ++i) {
    if (!route.segmentLayers[i] || route.segmentLayers[i]->name.empty()) continue;
    via += route.segmentLayers[i]->name;
    if (i + 1 < route.segmentLayers.size()) via += "、";
  }
  if (auto* roads = dynamic_cast<Label*>(cell->viewWithTag(103))) roads->setText(stringWithFormat("途经：%@", {via}));
  if (auto* traffic = dynamic_cast<Label*>(cell->viewWithTag(101))) {
    static constexpr const char* kWords[] = {"畅通", "缓慢", "拥堵"};
    const Color colours[] = {Color::rgb255(163, 206, 111), Color::rgb255(255, 157, 69), Color::rgb255(246, 100, 80)};
    // The value indexes both tables, so it is checked against their three entries first.
    if (route.trafficOverview >= 0 && route.trafficOverview < 3) {
      traffic->setText(kWords[route.trafficOverview]);
      traffic->setTextColor(colours[route.trafficOverview]);
    }
  }
  if (auto* lights = dynamic_cast<Label*>(cell->viewWithTag(105))) lights->setText(stringWithFormat("%d", {int64_t(route.lightCount)}));
  return cell;
}

std::shared_ptr<TableViewCell> walkCell(TableView& table, const JsonRoute& route) {
  auto cell = footCell(table);
  cell->setSelectionStyle(TableViewCellSelectionStyleGray);
  // "步行1小时52分钟, 9.3公里": the distance first, then the duration.
  std::vector<std::string> titles;
  const std::string& text = route.description;
  if (const size_t comma = text.find(','); !text.empty() && comma != std::string::npos) {
    // Two UTF-16 units are "步行", which is 6 bytes in UTF-8, and substr needs the byte length. In
    // the example the duration runs from byte 6 to the comma, "1小时52分钟".
    const std::string walkWord = utf16Substring(text, 0, 2);
    // min keeps the length at 0 when the comma falls within the first two characters, where the
    // unsigned subtraction would wrap.
    const std::string duration = text.substr(walkWord.size(), comma - std::min(comma, walkWord.size()));
    titles = {stringWithFormat("步行%@", {text.substr(comma + 1)}), duration};
  }
  showTitles(*cell, 101, titles, kMiniLine);
  return cell;
}

// Estimates the height without building a view: the segment texts are measured as if set end to
// end, then divided by the same width, screenWidth - 36, that busCell gives the paragraph.
// Segments without a text are skipped.
double busRowHeight(const JsonRoute& route, double screenWidth) {
  if (!route.isTypeBus()) return 0;
  const auto text16 = Font::systemFont(16);
  const auto text12 = Font::systemFont(12);
  double t = 0;
  int k = 0;
  for (const auto& segment : route.segmentsTest) {
    const auto* bus = dynamic_cast<const RouteBusSegment*>(segment.get());
    const std::string d = bus ? bus->optionsDescription() : std::string();
    if (d.empty()) continue;
    // Text after a '/' is measured in the smaller 12-point font and takes 7 more points beside the
    // usual gap of 12.
    if (const size_t slash = d.find('/'); slash == std::string::npos) {
      t = std::trunc(t + sizeOfText(d, *text16).width) + 12;
    } else {
      t = std::trunc(t + sizeOfText(d.substr(0, slash), *text16).width);
      t = std::trunc(t + sizeOfText(d.substr(slash + 1), *text12).width) + 7 + 12;
    }
    ++k;
  }
  if (k > 1) t -= 12;
  // Rounds up to whole lines. On a 320-point screen a line holds 284, so t = 284 gives 1 line and
  // t = 285 gives 2; with no text t is 0, which gives 0 lines and a height of 64.
  const double lines = std::trunc((t - 1) / (screenWidth - 36) + 1);
  return 64 + 20 * lines;
}

}  // namespace RouteResultCells
