// The gallery's sections of the text widgets, the pull-to-refresh header, and the buttons that
// open the picker sheet and the in-app browser.
#include "app/launcher/gallery/widget_gallery_view_controller.hpp"

#include "platform/foundation/bundle.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_attributed_label.hpp"
#include "widgets/gv_attributed_text_label.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_label_image_label_view.hpp"
#include "widgets/gv_picker_action_sheet.hpp"
#include "widgets/gv_refresh_table_header_view.hpp"
#include "widgets/gv_row_lined_text_view.hpp"
#include "widgets/gv_strike_through_label_view.hpp"
#include "widgets/gv_web_browser.hpp"

using namespace platform;

namespace {
// The local service's default address (docs/service.md).
const char* const kServicePage = "http://127.0.0.1:8620/";
}  // namespace

// Turns the picker sheet's outcome into a line for the gallery's report. It refers back to the
// gallery without owning it, so the gallery must still exist when the sheet answers.
class WidgetGalleryViewController::PickerReporter : public GVPickerActionSheetDelegate {
 public:
  explicit PickerReporter(WidgetGalleryViewController& gallery) : gallery_(gallery) {}
  void pickerActionSheetDidCancel(GVPickerActionSheet&) override { gallery_.report("Picker: cancelled"); }
  void pickerActionSheetDidPickItems(GVPickerActionSheet&, const std::vector<std::string>& items) override {
    std::string text = "Picker:";
    // Each item is preceded by a space, so 酒店 and 快捷酒店 give "Picker: 酒店 快捷酒店". An empty list
    // leaves just "Picker:".
    for (const auto& item : items) text += " " + item;
    gallery_.report(text);
  }

 private:
  WidgetGalleryViewController& gallery_;
};

// Lays the samples out by hand: four rows at a step of 30 from y = 4, then a text view from 124 to
// 214. The section's height of 5 * 30 + 70 = 220 leaves 6 points below it, so a new row needs a
// larger height as well.
void WidgetGalleryViewController::buildTextLabels() {
  View& box = addSection("text_labels", "GVAttributedLabel, GVStrikeThroughLabelView, GVLabelImageLabelView, "
                                        "GVAttributedTextLabel, GVRowLinedTextView", 5 * 30 + 70);
  auto emphasised = std::make_shared<GVAttributedLabel>(Rect(10, 4, 300, 24));
  emphasised->setBackgroundColor(Color::rgb255(60, 90, 140));
  emphasised->setTextColor(Color::whiteColor());
  emphasised->setFont(Font::systemFont(15));
  emphasised->setEmphasizedColor(Color::rgb255(255, 210, 80));
  emphasised->setText("中关村");
  box.addSubview(emphasised);

  auto price = std::make_shared<GVStrikeThroughLabelView>(Rect(10, 34, 140, 24));
  price->setFont(Font::systemFont(15));
  price->setTextColor(GVColor::grayTextColor());
  price->setText("原价128元");
  price->setStrikeThroughRGB(153, 153, 153, 1);
  // Counting characters from zero, the digits 128 are at positions 2 to 4, between 原价 and 元. A
  // change to the text above needs new positions.
  price->setStartEndPos(2, 4);
  price->setEnableStrikeThrough(true);
  box.addSubview(price);

  auto titles = std::make_shared<GVLabelImageLabelView>(Rect(10, 64, 300, 24));
  titles->setImage(imageNamed("down.png")->withScale(2));
  titles->setTitleList({"开往西直门方向", "经停8站", "约25分钟"});
  box.addSubview(titles);

  auto attributed = std::make_shared<GVAttributedTextLabel>(Rect(10, 94, 300, 24));
  AttributedString city("北京市 Beijing", {Font::boldSystemFont(15), std::nullopt, std::nullopt});
  // Beijing starts at character 4, after three Chinese characters and a space, and is 7 characters
  // long. The grey therefore applies to the Latin name and the first part keeps its own look.
  city.setForegroundColor(4, 7, GVColor::grayTextColor());
  attributed->setText(city);
  box.addSubview(attributed);

  auto ruled = std::make_shared<GVRowLinedTextView>(Rect(10, 124, 300, 90));
  ruled->setFont(Font::systemFont(15));
  ruled->setBackgroundColor(Color::whiteColor());
  ruled->setText("公交站台在路口北侧，\n换乘请走地下通道。");
  box.addSubview(ruled);
}

// Shows one header per state, stacked at y = 0, 90 and 180. The section's height of 3 * 90 has to
// match the number of states listed below.
void WidgetGalleryViewController::buildRefreshHeaders() {
  View& box = addSection("refresh_header", "GVRefreshTableHeaderView: normal, pulling, loading", 3 * 90);
  const int states[] = {GVRefreshTableHeaderView::StateNormal, GVRefreshTableHeaderView::StatePulling,
                        GVRefreshTableHeaderView::StateLoading};
  double y = 0;
  for (int state : states) {
    auto header = GVRefreshTableHeaderView::initWithExFrame(Rect(0, y, kWidth, 90));
    header->setBackgroundColor(Color::whiteColor());
    header->curLocationLabel()->setText("当前位置：北京市海淀区");
    header->setState(state);
    box.addSubview(header);
    y += 90;
  }
}

void WidgetGalleryViewController::buildPickerAndBrowser() {
  const GalleryAction actions[] = {
      {"选择器  Picker sheet, cascade", &WidgetGalleryViewController::showPickerSheet},
      {"浏览器  Browser: local service", &WidgetGalleryViewController::openServicePage},
      {"浏览器  Browser: legal page", &WidgetGalleryViewController::openLegalPage},
  };
  // One row of 44 for each entry in the array above; adding an action means raising the 3 too.
  View& box = addSection("picker_and_browser", "GVPickerActionSheet, GVWebBrowser", 3 * 44);
  addActionButtons(box, actions);
}

void WidgetGalleryViewController::showPickerSheet() {
  // Made on first use and kept in a member, so it lives on after this call however the sheet holds
  // it, and later sheets reuse it.
  if (!pickerReporter_) pickerReporter_ = std::make_shared<PickerReporter>(*this);
  auto sheet = std::make_shared<GVPickerActionSheet>(pickerReporter_);
  Value groups = Value::array({"美食", "酒店", "购物"});
  // The lists run parallel to the groups by index: the second group, 酒店, goes with the second
  // list, 全部酒店 and 快捷酒店. A new group needs its list at the same place.
  Value entries = Value::array({Value::array({"全部美食", "火锅", "川菜"}), Value::array({"全部酒店", "快捷酒店"}),
                                Value::array({"商场", "超市"})});
  sheet->setContent(Value::array({groups, entries}));
  sheet->setMode(1);
  // Names one entry per level, and both must occur in the content set above: 酒店 among the groups,
  // 快捷酒店 in that group's list.
  sheet->setInitialFocus({"酒店", "快捷酒店"});
  // The check comes after content, mode and focus are set. A sheet that does not pass is dropped
  // without a report.
  if (sheet->isValidate()) sheet->showInView(*view());
}

// Shared by both browser buttons. The browser is configured before it is pushed; when the gallery
// is not inside a navigation controller it is discarded and nothing opens.
void WidgetGalleryViewController::openBrowser(const std::string& url, const std::string& title) {
  auto browser = std::make_shared<GVWebBrowser>();
  browser->setUrlString(url);
  browser->setTitle(title);
  browser->setLeftButtonText("返回");
  if (auto* navigation = navigationController()) navigation->pushViewController(browser, true);
}

void WidgetGalleryViewController::openServicePage() { openBrowser(kServicePage, "本地服务"); }

// Reads the page from the application's own resources, so unlike openServicePage it does not need
// the local service to be running.
void WidgetGalleryViewController::openLegalPage() {
  openBrowser("file://" + (Bundle::main().resourcePath() / "web" / "legal.html").string(), "法律声明");
}
