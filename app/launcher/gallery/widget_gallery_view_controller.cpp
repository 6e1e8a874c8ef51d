/*
 * Builds a scrolling page of sample widgets and shows in one status line what they report.
 * loadView stacks the sections from top to bottom through addSection, which keeps the running
 * height, and sizes the scroll content at the end. Events come back by two paths: a shared
 * Delegates object hears sheets, alerts, toasts, cards and the filter list, while control handlers
 * reach the screen through a weak pointer. Both paths write through report, which drops text until
 * buildActions, the last builder, has made the status label. The actions at the bottom of the page
 * rely on loadView having run, since they may use the screen's view or the pop target.
 */
#include "app/launcher/gallery/widget_gallery_view_controller.hpp"

#include <string>

#include "platform/graphics/font.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "widgets/gv_action_sheet.hpp"
#include "widgets/gv_alert_view.hpp"
#include "widgets/gv_animated_segmented_control.hpp"
#include "widgets/gv_button_factory.hpp"
#include "widgets/gv_cancellable_toast_view.hpp"
#include "widgets/gv_card_container_view.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_elastic_animation.hpp"
#include "widgets/gv_filter_list_view.hpp"
#include "widgets/gv_indicate_view.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_pic_text_view.hpp"
#include "widgets/gv_progress_view.hpp"
#include "widgets/gv_segmented_control.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_table_view_button.hpp"
#include "widgets/qbk_button.hpp"
#include "widgets/gv_stars_view.hpp"
#include "widgets/gv_timer_alert_view.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_token_text_field.hpp"
#include "widgets/q_custom_action_sheet.hpp"
#include "widgets/ui_action_sheet_convenience.hpp"

using namespace platform;

namespace {

// The caption label starts 6 points into this strip and takes the remaining 20, so the box below
// it begins exactly 26 points after the section's top.
constexpr double kCaptionHeight = 26;
constexpr double kSectionGap = 10;
const Color kPageColour = Color::rgb255(235, 235, 241);
const Color kBoxColour = Color::rgb255(214, 222, 232);

std::shared_ptr<Label> smallLabel(const Rect& frame, const std::string& text,
                                  const Color& colour = GVColor::darkTextColor()) {
  auto label = std::make_shared<Label>(frame);
  label->setText(text);
  label->setFont(Font::systemFont(12));
  label->setTextColor(colour);
  label->setBackgroundColor(std::nullopt);
  return label;
}

// A sample card: a title on the strip and a few lines below it.
class SampleCard : public GVCardViewController {
 public:
  SampleCard(std::string title, std::string detail) : title_(std::move(title)), detail_(std::move(detail)) {}
  // The two texts end at y = 70, inside the 84 points that Delegates gives as the height of a
  // card. A line added further down must fit that height too, or the height has to grow with it.
  void loadView() override {
    auto root = std::make_shared<View>(Rect(0, 0, 320, 300));
    root->setBackgroundColor(std::nullopt);
    auto title = std::make_shared<Label>(Rect(15, 22, 290, 24));
    title->setText(title_);
    title->setFont(Font::boldSystemFont(17));
    title->setTextColor(GVColor::blackTextColor());
    title->setBackgroundColor(std::nullopt);
    root->addSubview(title);
    auto detail = std::make_shared<Label>(Rect(15, 50, 290, 20));
    detail->setText(detail_);
    detail->setFont(Font::systemFont(13));
    detail->setTextColor(GVColor::grayTextColor());
    detail->setBackgroundColor(std::nullopt);
    root->addSubview(detail);
    setView(root);
  }

 private:
  std::string title_, detail_;
};

// The not-found index is a sentinel, not a position, so it is put into words instead of being
// printed as a number.
std::string indexText(int32_t index) {
  return index == GVActionSheet::kNotFoundIndex ? std::string("not found (cancel)") : std::to_string(index);
}

}  // namespace

// Hears the samples and tells the status line; lets go of the screen when it goes.
class WidgetGalleryViewController::Delegates : public GVActionSheetDelegate,
                                               public QCustomActionSheetDelegate,
                                               public GVCancellableToastViewDelegate,
                                               public AlertViewDelegate,
                                               public ActionSheetDelegate,
                                               public GVCardContainerViewDataSource,
                                               public GVFilterListViewDelegate {
 public:
  // The owner is held as a plain pointer, because the screen owns this object and a shared pointer
  // back would keep both alive for good. The price is that the screen must call forget before it
  // goes.
  explicit Delegates(WidgetGalleryViewController* owner) : owner_(owner) {}
  // The data source methods below answer straight from this vector, so it has to be filled before
  // the card container reloads.
  std::vector<std::shared_ptr<GVCardViewController>> cards;
  // After this call the object may live on in the hands of a widget; its callbacks still run but
  // tell drops their text.
  void forget() { owner_ = nullptr; }

  // Serves both the sheet embedded in its section and the full-screen one, so the status text does
  // not say which of the two was used.
  void gvActionSheetClickedButtonAtIndex(GVActionSheet&, int32_t index) override {
    tell("GVActionSheet: button " + indexText(index));
  }
  bool respondsToActionSheetOperationType() const override { return true; }
  // This sheet reports the operation type that was given with the button, not the button's
  // position, so the number is not comparable with the indexes of the other sheets.
  void actionSheetOperationType(QCustomActionSheet&, int32_t type) override {
    tell("QCustomActionSheet: operation " + std::to_string(type));
  }
  void toastViewDidClickCancelButton(GVCancellableToastView&) override { tell("Toast: cancel"); }
  void alertViewDidDismissWithButtonIndex(AlertView&, int index) override {
    tell("GVTimerAlertView: dismissed with " + std::to_string(index));
  }
  void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override {
    tell("Action sheet: button " + std::to_string(index));
  }
  int32_t numberOfCardsInContainerView(GVCardContainerView&) override { return static_cast<int32_t>(cards.size()); }
  // One height for any column; the texts of SampleCard are laid out to fit it.
  double containerViewHeightForCardAtColumn(GVCardContainerView&, int32_t) override { return 84; }
  // A column outside the vector, negative ones included, gives null instead of reading past the
  // end. The size is cast to a signed type so that the comparison with a negative column stays
  // correct.
  std::shared_ptr<GVCardViewController> containerViewViewForCardAtColumn(GVCardContainerView&, int32_t column) override {
    return column >= 0 && column < static_cast<int32_t>(cards.size()) ? cards[column] : nullptr;
  }
  // Selections that do not come from a drag are ignored, so choosing a card in code leaves the
  // status line alone. The index counts from 0 and the text from 1: index 2 reads "Card 3".
  void containerViewDidSelectCardViewController(GVCardContainerView& container, GVCardViewController*, bool drag) override {
    if (drag) tell("Card " + std::to_string(container.selectedCardViewControllerIndex() + 1));
  }
  // Changes without animation are passed over, which covers the starting mode that
  // buildCardContainer sets with animated = false.
  void containerViewDidChangeState(GVCardContainerView&, int32_t state, int32_t prevState, bool animated) override {
    if (animated) tell("Card panel: state " + std::to_string(prevState) + " → " + std::to_string(state));
  }
  void cancelSelect(GVFilterListView&) override { tell("Filter list: cancelled"); }
  void didSelectAtIndex(GVFilterListView&, int32_t l1, int32_t l2) override {
    tell("Filter list: " + std::to_string(l1) + ", " + std::to_string(l2));
  }

 private:
  // The single way from the callbacks to the screen, and so the one place that has to check
  // whether the screen is still there.
  void tell(const std::string& text) {
    if (owner_) owner_->report(text);
  }
  WidgetGalleryViewController* owner_;
};

// Only the address of the half-built screen is stored here; nothing is called through it yet. The
// handlers' weak pointers cannot be made at this point, since weak_from_this is empty until a
// shared pointer owns the object, so the widgets wait for loadView.
WidgetGalleryViewController::WidgetGalleryViewController() : delegates_(std::make_shared<Delegates>(this)) {
  setTitle("控件 Widgets");
}

// The members are destroyed after this body, and a sheet or alert may still share the Delegates
// object. Cutting the link first keeps a late callback from reaching a destroyed screen.
WidgetGalleryViewController::~WidgetGalleryViewController() { delegates_->forget(); }

// The check matters while loadView is running: a widget that reports as it is being set up finds
// no label yet, and its text is dropped.
void WidgetGalleryViewController::report(const std::string& text) {
  if (status_) status_->setText(text);
}

// Places a caption and a box at the current end of the page, then moves that end down. The
// palette, with a height of 118, gets its box at y = 26 and leaves contentHeight_ at 26 + 118 + 10
// = 154; the stars' caption then starts at 160 and their box at 180. The height is fixed here, so
// a builder must work out beforehand how much room its samples take.
View& WidgetGalleryViewController::addSection(const std::string& name, const std::string& caption, double height) {
  scroll_->addSubview(smallLabel(Rect(10, contentHeight_ + 6, kWidth - 20, kCaptionHeight - 6), caption,
                                 GVColor::blackTextColor()));
  auto box = std::make_shared<View>(Rect(0, contentHeight_ + kCaptionHeight, kWidth, height));
  box->setBackgroundColor(kBoxColour);
  // Sheets, toasts and lists are shown inside these boxes; clipping keeps whatever they draw or
  // slide beyond the edge from covering the neighbouring sections.
  box->setClipsToBounds(true);
  scroll_->addSubview(box);
  // The section list does not own the box. The pointer, like the reference returned below, holds
  // as long as the scroll view keeps the box as a subview.
  sections_.push_back({name, box.get()});
  contentHeight_ += kCaptionHeight + height + kSectionGap;
  return *box;
}

// The controller must already be owned by a shared pointer when this runs, because the builders
// take weak_from_this for their handlers.
void WidgetGalleryViewController::loadView() {
  const Rect frame = Screen::mainScreen().applicationFrame();
  auto root = std::make_shared<View>(Rect(0, 0, frame.width(), frame.height()));
  root->setBackgroundColor(kPageColour);
  setView(root);
  scroll_ = std::make_shared<ScrollView>(root->bounds());
  scroll_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  scroll_->setBackgroundColor(kPageColour);
  root->addSubview(scroll_);

  // The order of these calls is the order of the sections on the page and in sections().
  // buildActions stays last among them because it also makes the status label that belongs at the
  // foot of the page.
  buildPalette();
  buildStars();
  buildBubbleButtons();
  buildTokenFields();
  buildPageDots();
  buildNavigationBars();
  buildToasts();
  buildAlert();
  buildActionSheets();
  buildCardContainer();
  buildSegmentedControls();
  buildPicText();
  buildTableStyling();
  buildFilterList();
  buildTextLabels();
  buildRefreshHeaders();
  buildPickerAndBrowser();
  buildActions();
  // Set after the last builder, when contentHeight_ is final. A section added later would lie
  // below the area that can be scrolled to. The width is the fixed 320 of the layout, not the
  // width of the screen.
  scroll_->setContentSize({kWidth, contentHeight_});
}

void WidgetGalleryViewController::buildPalette() {
  // Five rows of 22 points with a margin of 4 above and 4 below: the rows run from y = 4 to 114 in
  // a box of 118. The 5 has to follow the number of colours in the table.
  View& box = addSection("palette", "GVColor", 5 * 22 + 8);
  const struct { const char* name; Color colour; } colours[] = {
      {"darkTextColor 102,102,102", GVColor::darkTextColor()}, {"grayTextColor 153,153,153", GVColor::grayTextColor()},
      {"blackTextColor 51,51,51", GVColor::blackTextColor()},  {"redTextColor 145,46,25", GVColor::redTextColor()},
      {"blueTextColor 20,104,164", GVColor::blueTextColor()},
  };
  double y = 4;
  for (const auto& c : colours) {
    // The swatch is 18 high and set 2 points into its row of 22, which leaves 4 points between
    // neighbouring swatches.
    auto swatch = std::make_shared<View>(Rect(10, y + 2, 40, 18));
    swatch->setBackgroundColor(c.colour);
    box.addSubview(swatch);
    auto label = smallLabel(Rect(60, y, 250, 22), c.name, c.colour);
    label->setFont(Font::systemFont(15));
    box.addSubview(label);
    y += 22;
  }
}

void WidgetGalleryViewController::buildStars() {
  View& box = addSection("stars", "GVStarsView: 0, 10, 50, 95, 100", 40);
  int column = 0;
  for (int level : {0, 10, 50, 95, 100}) {
    auto stars = GVStarsView::createWithLevel(level);
    // Five columns of 64 points share the 320 of the box, so a sixth level would fall outside it
    // unless the columns become narrower.
    stars->setFrame(Rect(column * 64 + 1, 6, 64, 12));
    box.addSubview(stars);
    box.addSubview(smallLabel(Rect(column * 64 + 1, 20, 62, 16), std::to_string(level)));
    ++column;
  }
}

void WidgetGalleryViewController::buildBubbleButtons() {
  View& box = addSection("bubble_buttons", "GVButtonFactory: 1 2 3 4 5 7 8, pressed 1 2 3 7", 3 * 60);
  // The pressed cells must come last, and exactly seven normal ones must stand before them: the
  // placing below subtracts 7 from the index to find a pressed cell's column.
  const struct { int type; bool pressed; } cells[] = {
      {1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {7, false}, {8, false},
      {1, true}, {2, true}, {3, true}, {7, true},
  };
  // The handlers are stored in buttons that the screen's own views hold. A shared pointer in them
  // would make a cycle and the screen would never be released; the other builders take a weak
  // pointer for the same reason.
  std::weak_ptr<ViewController> weak = weak_from_this();
  int i = 0;
  for (const auto& cell : cells) {
    // The type is copied into the handler because cell refers to a table that is gone once this
    // method returns.
    auto button = GVButtonFactory::bubbleButtonWithType(cell.type, this, [weak, type = cell.type](Control&, const Event*) {
      if (auto self = std::static_pointer_cast<WidgetGalleryViewController>(weak.lock())) {
        self->report("Bubble button " + std::to_string(type));
      }
    });
    // Rows of four after the first seven: normal ones first, then the pressed looks.
    const int row = cell.pressed ? 2 : i / 4, column = cell.pressed ? i - 7 : i % 4;
    // The factory's size is kept and only the position is set. Type 8 has i = 6, so row 1 and
    // column 2, at x = 162, y = 62; the pressed type 7 has i = 10, so row 2 and column 3, at x =
    // 238, y = 122.
    button->setFrame(Rect(10 + column * 76, 2 + row * 60, button->frame().width(), button->frame().height()));
    if (cell.pressed) button->setHighlighted(true);
    box.addSubview(button);
    ++i;
  }
}

void WidgetGalleryViewController::buildTokenFields() {
  View& box = addSection("token_fields", "GVTokenTextField: start, end, my location, marked; plain", 5 * 36 + 4);
  // Each pair is the token and the text shown for it. The second pair differs on purpose to show a
  // token that stands behind a place's name.
  const struct { const char* token; const char* shown; } tokens[] = {
      {"已标记的起点", "已标记的起点"}, {"已标记的终点", "天安门广场"}, {"我的位置", "我的位置"}, {"长按选择的点", "长按选择的点"},
  };
  double y = 4;
  for (const auto& t : tokens) {
    auto field = std::make_shared<GVTokenTextField>(Rect(10, y, 300, 31));
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setBackgroundColor(Color::white(1));
    field->setTokenString(std::string(t.token), std::string(t.shown));
    box.addSubview(field);
    y += 36;
  }
  // The loop leaves y at 4 + 4 * 36 = 148, so this fifth field, without a token, ends at 179 in a
  // box of 184.
  auto plain = std::make_shared<GVTokenTextField>(Rect(10, y, 300, 31));
  plain->setBorderStyle(TextBorderStyle::RoundedRect);
  plain->setBackgroundColor(Color::white(1));
  plain->setPlaceholder("输入终点");
  box.addSubview(plain);
}

void WidgetGalleryViewController::buildPageDots() {
  View& box = addSection("page_dots", "GVIndicateView: 1 of 3, 3 of 5, 6 of 3", 36);
  // Indexes count from 0 here and from 1 in the caption. The last entry, index 5 of 3, lies past
  // the end and shows what the view makes of such an index.
  const struct { int index, total; double x; } rows[] = {{0, 3, 20}, {2, 5, 120}, {5, 3, 240}};
  for (const auto& r : rows) {
    auto dots = std::make_shared<GVIndicateView>(Rect());
    dots->setSelectIndex(r.index, r.total);
    // The view starts with an empty frame, so its width is read only after setSelectIndex has been
    // given the number of dots. Adding half of that width makes x the left edge of the row.
    dots->setCenter({r.x + dots->bounds().width() / 2, 18});
    box.addSubview(dots);
  }
}

void WidgetGalleryViewController::buildNavigationBars() {
  View& box = addSection("navigation_bars", "GVNavigationBar: new style, old style, image button", 3 * 58);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Makes a handler for a given text. The text is copied into the inner function, which outlives
  // both this call and the builder.
  auto tell = [weak](std::string text) {
    return [weak, text](Control&, const Event*) {
      if (auto self = std::static_pointer_cast<WidgetGalleryViewController>(weak.lock())) self->report(text);
    };
  };
  auto modern = std::make_shared<GVNavigationBar>(Rect(0, 0, kWidth, GVNavigationBar::kHeight));
  box.addSubview(modern);
  modern->setBackBarButtonItem("地图", this, tell("Back"));
  modern->setRightBarButtonItem("完成", this, tell("Done"));
  modern->setTitle("路线详情");

  auto older = std::make_shared<GVNavigationBar>(Rect(0, 58, kWidth, GVNavigationBar::kHeight));
  box.addSubview(older);
  older->setUseOldStyle(true);
  // The older look's white titles were drawn on a dark bar.
  older->backgroundView().setImage(nullptr);
  older->backgroundView().setBackgroundColor(Color::rgb255(58, 88, 128));
  older->setLeftBarButtonItem("取消", this, tell("Cancel"));
  older->setRightBarButtonItem("保存路线", this, tell("Save"));
  older->setTitle("收藏");

  auto imageBar = std::make_shared<GVNavigationBar>(Rect(0, 116, kWidth, GVNavigationBar::kHeight));
  box.addSubview(imageBar);
  imageBar->setUseBackgroundShadow(false);
  imageBar->setLeftBarButtonItemWithImgName("返回", "title_button_back", this, tell("Back"));
  imageBar->setRightBarButtonItemWithImgName("", "title_button", this, tell("Empty"));
  imageBar->setTitle("没有阴影");
}

void WidgetGalleryViewController::buildToasts() {
  // The three terms are the heights of the three hosts below, which therefore start at 0, 90 and
  // 210. A change to one host has to be made in this sum and in the offsets after it.
  View& box = addSection("toasts", "GVToastView, with spinner; GVCancellableToastView", 90 + 120 + 90);
  auto plainHost = std::make_shared<View>(Rect(0, 0, kWidth, 90));
  box.addSubview(plainHost);
  // The toast gets a host view of its own because it is laid out in the view it is shown in; shown
  // directly in the box, the three samples would share one area.
  GVToastView::toastViewWithText("已添加到收藏夹，可在“我的”中查看全部收藏")->showInView(*plainHost);

  auto spinnerHost = std::make_shared<View>(Rect(0, 90, kWidth, 120));
  box.addSubview(spinnerHost);
  GVToastView::toastViewWithIndicatorAndText("正在加载")->showInView(*spinnerHost);

  auto cancelHost = std::make_shared<View>(Rect(0, 210, kWidth, 90));
  box.addSubview(cancelHost);
  GVCancellableToastView::toastViewWithText("正在定位…", delegates_)->showInView(*cancelHost);
}

void WidgetGalleryViewController::buildAlert() {
  View& box = addSection("alert", "GVAlertView with shadow", 200);
  auto alert = std::make_shared<GVAlertView>(Rect(0, 0, 240, 130));
  alert->setBackgroundColor(Color::white(1));
  alert->layer().setCornerRadius(8);
  auto title = std::make_shared<Label>(Rect(10, 12, 220, 24));
  title->setText("清除搜索历史？");
  title->setFont(Font::boldSystemFont(17));
  title->setTextAlignment(TextAlignment::Center);
  title->setTextColor(GVColor::blackTextColor());
  alert->addSubview(title);
  auto message = std::make_shared<Label>(Rect(10, 40, 220, 36));
  message->setText("清除后无法恢复");
  message->setFont(Font::systemFont(14));
  message->setTextAlignment(TextAlignment::Center);
  message->setTextColor(GVColor::grayTextColor());
  alert->addSubview(message);
  auto ok = Button::buttonWithType(ButtonType::Custom);
  ok->setFrame(Rect(10, 84, 220, 36));
  ok->setTitle("确定", ControlStateNormal);
  ok->setTitleColor(GVColor::blueTextColor(), ControlStateNormal);
  // The alert holds the button and the button holds its handler, so a shared pointer to the alert
  // in that handler would be a cycle. The weak one also makes a tap harmless once the alert is
  // gone.
  std::weak_ptr<View> weakAlert = alert;
  ok->addTarget(this, ControlEventTouchUpInside, [weakAlert](Control&, const Event*) {
    if (auto shown = std::static_pointer_cast<GVAlertView>(weakAlert.lock())) shown->hide();
  });
  alert->addSubview(ok);
  alert->setIsShadowShow(true);
  alert->showInView(box);
}

void WidgetGalleryViewController::buildActionSheets() {
  View& sheetBox = addSection("action_sheet", "GVActionSheet", 250);
  auto sheet = std::make_shared<GVActionSheet>(std::vector<std::string>{"查看全程", "退出导航"});
  sheet->setDelegate(delegates_);
  sheet->showInView(sheetBox);

  // The sheet takes the shorter side of its superview as its width in portrait: a box taller than wide.
  View& customBox = addSection("custom_action_sheet", "QCustomActionSheet", kWidth + 10);
  // The box is 330 high and 320 wide, so its shorter side gives the sheet the full width of the
  // page.
  auto custom = std::make_shared<QCustomActionSheet>(Rect(0, 0, kWidth, 100));
  custom->setDelegate(delegates_);
  custom->setTitleName("是否收藏该班车线路");
  custom->addButtonWithTitle("收藏", QCustomActionSheetOperationConfirm);
  custom->addButtonWithTitle("取消", QCustomActionSheetOperationCancel);
  custom->showInView(customBox);
}

void WidgetGalleryViewController::buildCardContainer() {
  View& box = addSection("card_container", "GVCardContainerView: half, over a map; drag, flick, tap above", 340);
  // A stand-in map: streets on a light ground, so that the pass-through parts show.
  auto map = std::make_shared<View>(box.bounds());
  map->setBackgroundColor(Color::rgb255(236, 232, 222));
  // Streets lie at y = 30, 100, 170 and 240, avenues at x = 40, 120, 200 and 280; the avenues are
  // drawn 340 long to match the height of the box.
  for (int i = 0; i < 4; ++i) {
    auto street = std::make_shared<View>(Rect(0, 30 + i * 70, kWidth, 8));
    street->setBackgroundColor(Color::whiteColor());
    map->addSubview(street);
    auto avenue = std::make_shared<View>(Rect(40 + i * 80, 0, 10, 340));
    avenue->setBackgroundColor(Color::rgb255(250, 214, 120));
    map->addSubview(avenue);
  }
  box.addSubview(map);
  // Filled before the container gets its data source, since reloadData asks Delegates for the
  // count and the cards. The vector also keeps the cards alive for as long as Delegates lives.
  delegates_->cards = {std::make_shared<SampleCard>("天安门广场", "东城区东长安街 · 景点"),
                       std::make_shared<SampleCard>("故宫博物院", "东城区景山前街4号 · 博物馆"),
                       std::make_shared<SampleCard>("王府井", "东城区 · 商业街")};
  auto container = std::make_shared<GVCardContainerView>(box.bounds());
  // Added after the map so that it lies on top of it; the other way round the streets would cover
  // the cards.
  box.addSubview(container);
  container->setDatasource(delegates_);
  container->reloadData();
  // The mode is set once the cards are loaded, and without animation, so the panel is simply in
  // its half state when the page appears.
  container->setCardMode(CardContainerStateHalf, false);
}

void WidgetGalleryViewController::buildSegmentedControls() {
  View& box = addSection("segmented_controls", "GVSegmentedControl, GVAnimatedSegmentedControl, GVProgressView", 170);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // One handler serves two control classes, each with its own selectedSegmentIndex, so the
  // sender's class is found by dynamic_cast. With any other sender, or when the screen has gone,
  // nothing is reported.
  auto tellIndex = [weak](std::string name) {
    return [weak, name](Control& sender, const Event*) {
      auto self = std::static_pointer_cast<WidgetGalleryViewController>(weak.lock());
      if (auto* segmented = dynamic_cast<GVSegmentedControl*>(&sender); self && segmented) {
        self->report(name + ": " + std::to_string(segmented->selectedSegmentIndex()));
      } else if (auto* animated = dynamic_cast<GVAnimatedSegmentedControl*>(&sender); self && animated) {
        self->report(name + ": " + std::to_string(animated->selectedSegmentIndex()));
      }
    };
  };
  auto three = std::make_shared<GVSegmentedControl>(std::vector<GVSegmentedControl::Item>{"地点", "路线", "公交"});
  three->setFrame(Rect(10, 8, 300, 30));
  // The first selection is made before the handler is added, here and for the two controls below,
  // so that setting up the page cannot count as a choice by the user.
  three->setSelectedSegmentIndex(1, false);
  three->addTarget(this, ControlEventValueChanged, tellIndex("Segments"));
  box.addSubview(three);

  auto two = std::make_shared<GVSegmentedControl>(std::vector<GVSegmentedControl::Item>{"城市列表", "下载管理"});
  two->setFrame(Rect(10, 46, 200, 30));
  two->setSelectedSegmentIndex(0, false);
  // The segment switched off is the one that is not selected, so the sample shows a chosen and a
  // disabled segment side by side.
  two->setEnabled(false, 1);
  two->addTarget(this, ControlEventValueChanged, tellIndex("Two segments"));
  box.addSubview(two);

  std::vector<ImageRef> icons, chosen;
  // The loop's colour goes to the normal icons, while the chosen ones share a fixed blue. Both
  // vectors grow together, because the control takes them as parallel lists with one entry per
  // segment.
  for (const Color& c : {Color::rgb255(120, 130, 145), Color::rgb255(120, 130, 145), Color::rgb255(120, 130, 145)}) {
    icons.push_back(Image::withColor(c, {18, 18}));
    chosen.push_back(Image::withColor(Color::rgb255(52, 132, 232), {18, 18}));
  }
  auto animated = std::make_shared<GVAnimatedSegmentedControl>(icons, chosen);
  animated->setFrame(Rect(10, 86, 180, 34));
  // The marker lies above the buttons: a translucent plate.
  auto marker = std::make_shared<View>(Rect(0, 0, 52, 30));
  marker->setBackgroundColor(Color::rgb255(52, 132, 232, 0.25));
  marker->layer().setCornerRadius(6);
  // Lying above the buttons, the marker would otherwise take the touches meant for the segment
  // beneath it.
  marker->setUserInteractionEnabled(false);
  animated->setSelectedBackgroundView(marker);
  animated->setSelectedSegmentIndex(2);
  animated->addTarget(this, ControlEventValueChanged, tellIndex("Animated segments"));
  box.addSubview(animated);

  double y = 130;
  // On a bar 300 points wide these come to 6 and 180 points. The first is narrower than the
  // 10-point track image, which makes it the sample for a very short fill.
  for (float progress : {0.02f, 0.6f}) {
    auto bar = std::make_shared<GVProgressView>(Rect(10, y, 300, 8));
    bar->setMaximumTrackImage(Image::withColor(Color::rgb255(205, 210, 218), {10, 8}));
    bar->setMinimumTrackImage(Image::withColor(Color::rgb255(52, 132, 232), {10, 8}));
    bar->setProgress(progress);
    box.addSubview(bar);
    y += 16;
  }
}

void WidgetGalleryViewController::buildPicText() {
  View& box = addSection("pic_text", "GVPicTextView: all rows, two rows, one row", 150);
  const ImageRef arrow = Image::withColor(Color::rgb255(150, 156, 166), {14, 8});
  const std::vector<GVPicTextView::Object> line = {std::string("地铁1号线"), arrow, std::string("特4/特2/52路"), arrow,
                                                   std::string("运通101/运通102"), arrow, std::string("快速公交1线"),
                                                   arrow, std::string("地铁5号线")};
  // Type, y and width of each sample, in the order of the caption: type 0 shows all rows, 2 two
  // rows and 1 a single row. They share one object list, so the differences come from the type
  // and, for the last, from the smaller width.
  const struct { int32_t type; double y; double width; } rows[] = {{0, 6, 300}, {2, 70, 300}, {1, 120, 220}};
  for (const auto& row : rows) {
    auto view = std::make_shared<GVPicTextView>(Rect(10, row.y, row.width, 20));
    view->setImageOffsetY(6);
    view->setTextFont(Font::systemFont(15));
    view->setObjectList(line);
    view->layoutMinCardUI();
    view->setPicTextViewType(row.type);
    box.addSubview(view);
  }
}

void WidgetGalleryViewController::buildTableStyling() {
  // The height follows from the rows: the group runs from 8 to 140, the single cell from 148 to
  // 192, the pressed one from 200 to 243 and the buttons from 251 to 295, with 10 points left
  // below.
  View& box = addSection("table_styling", "GVTableView group rule, list43, QBKButton, GVTableViewButton", 305);
  GVTableView::Cells group;
  for (const char* title : {"我的收藏", "离线地图", "设置"}) {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "gallery");
    cell->textLabel().setText(title);
    group.push_back(cell);
  }
  // Takes the whole group in one call, since a cell's look depends on its place in the group. The
  // vector must therefore be complete and in display order by now.
  GVTableView::formatCellsBackground(group, "info_button_list");
  double y = 8;
  for (auto& cell : group) {
    cell->setFrame(Rect(10, y, 300, 44));
    box.addSubview(cell);
    y += 44;
  }
  auto single = std::make_shared<TableViewCell>(TableViewCellStyleSubtitle, "gallery");
  single->textLabel().setText("意见反馈");
  // The detail label comes as a pointer and is used unchecked, which relies on the subtitle style
  // chosen above. The cells of the default style should not be used this way.
  single->detailTextLabel()->setText("单独一行");
  GVTableView::formatCellBackground(single);
  single->setFrame(Rect(10, y + 8, 300, 44));
  box.addSubview(single);
  y += 60;
  auto plain = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "gallery");
  plain->textLabel().setText("list43 (pressed)");
  GVTableView::formatCell43Background(*plain);
  plain->setFrame(Rect(0, y, kWidth, 43));
  plain->setHighlighted(true);
  box.addSubview(plain);
  y += 51;

  std::weak_ptr<ViewController> weak = weak_from_this();
  // The four functions share one signature, so the position in a vertical list (top, middle,
  // bottom, single) becomes plain data and one loop can make the buttons.
  const struct { const char* title; void (*make)(Button&, bool); } buttons[] = {
      {"上", &QBKButton::makeTopButtonBk}, {"中", &QBKButton::makeMidVerButtonBk},
      {"下", &QBKButton::makeBottomButtonBk}, {"单", &QBKButton::makeSingleVerButtonBk}};
  double x = 10;
  for (const auto& b : buttons) {
    auto button = std::make_shared<GVTableViewButton>(Rect(x, y, 60, 44));
    b.make(*button, true);
    button->setTitle(b.title, ControlStateNormal);
    button->setTitleColor(GVColor::blackTextColor(), ControlStateNormal);
    // Stored as a std::string on purpose. The handler reads it back with any_cast<std::string>,
    // which throws if the context holds another type, such as the bare const char* of the table.
    button->setContext(std::string(b.title));
    button->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
      auto self = std::static_pointer_cast<WidgetGalleryViewController>(weak.lock());
      auto* tableButton = dynamic_cast<GVTableViewButton*>(&sender);
      if (self && tableButton) self->report("List button " + std::any_cast<std::string>(tableButton->context()));
    });
    box.addSubview(button);
    x += 70;
  }
}

void WidgetGalleryViewController::buildFilterList() {
  View& box = addSection("filter_list", "GVFilterListView: two levels", 300);
  auto bar = std::make_shared<View>(Rect(0, 0, kWidth, 36));
  bar->setBackgroundColor(Color::whiteColor());
  bar->addSubview(smallLabel(Rect(10, 8, 300, 20), "全部区域 ▾      全部分类 ▾      默认排序 ▾"));
  box.addSubview(bar);
  // The list covers the box below the bar; the dimming reaches the box's end.
  auto list = std::make_shared<GVFilterListView>(Rect(0, 36, kWidth, 264));
  list->setDelegate(delegates_);
  auto area = [](std::string name, std::optional<std::vector<std::string>> second) {
    return std::make_shared<GVFilterListItem>(GVFilterListItem{std::move(name), std::move(second)});
  };
  // The entries cover three cases: no second level (nullopt), a second level with names, and a
  // second level that is present but empty. The last two are different values for the list, so the
  // empty vector should not be replaced by nullopt.
  list->setArray({area("全部区域", std::nullopt), area("海淀区", std::vector<std::string>{"中关村", "五道口", "上地", "公主坟"}),
                  area("朝阳区", std::vector<std::string>{"国贸", "望京", "三里屯"}), area("东城区", std::vector<std::string>{}),
                  area("西城区", std::vector<std::string>{"西单", "金融街"})});
  // Comes after setArray because it points into those entries: counted from 0, entry 1 is 海淀区 and
  // its entry 2 is 上地.
  list->setIndex(1, 2);
  list->showInView(box, bar.get());
}

void WidgetGalleryViewController::buildActions() {
  // The table may be local: addActionButtons copies the member pointer into each handler, and
  // nothing refers to the array after this method.
  const GalleryAction actions[] = {
      {"弹出  Elastic pop-in", &WidgetGalleryViewController::popBubble},
      {"倒计时  Timer alert (5 s)", &WidgetGalleryViewController::showTimerAlert},
      {"操作表  Full-screen sheet", &WidgetGalleryViewController::showFullScreenSheet},
      {"提示  Toast for 2 s", &WidgetGalleryViewController::showTimedToast},
      {"系统操作表  System sheet, 10 titles", &WidgetGalleryViewController::showSystemSheet},
  };
  // Five rows of 44 points and 60 more for the pop target and the status line. The 5 must grow
  // with the table, or the clipped box cuts off its lower end.
  View& box = addSection("actions", "Try", 5 * 44 + 60);
  const double y = addActionButtons(box, actions);
  // Made without a target or handler, as this button is there to be animated by popBubble and not
  // to be tapped.
  popTarget_ = GVButtonFactory::bubbleButtonWithType(1, nullptr, {});
  popTarget_->setFrame(Rect(10, y + 2, popTarget_->frame().width(), popTarget_->frame().height()));
  box.addSubview(popTarget_);
  // From here on report has a label to write to. It stands to the right of the pop target, so a
  // wider target would need a new x here.
  status_ = smallLabel(Rect(70, y + 18, 240, 24), "Tap a button of a sheet or alert");
  status_->setFont(Font::systemFont(13));
  box.addSubview(status_);
}

// Needs the pop target, which exists only after buildActions. The point handed to the animation is
// the middle of the target's lower edge, in its own coordinates: for a size of 40 by 50 it would
// be (20, 50).
void WidgetGalleryViewController::popBubble() {
  auto animation = std::make_shared<GVElasticAnimation>();
  std::weak_ptr<ViewController> weak = weak_from_this();
  const Size size = popTarget_->bounds().size;
  animation->startAnimation(popTarget_, Point{size.width / 2, size.height}, [weak] {
    if (auto self = std::static_pointer_cast<WidgetGalleryViewController>(weak.lock())) self->report("Elastic pop-in ended");
  });
}

void WidgetGalleryViewController::showTimerAlert() {
  // The 5 in the button's title and the duration set below are separate values and have to be
  // changed together, or the title starts with the wrong count.
  auto alert = std::make_shared<GVTimerAlertView>("已到达目的地", "本次导航结束", delegates_, "确定(5)",
                                                  std::vector<std::string>{"再看看"});
  alert->setDuration(5);
  alert->show();
}

void WidgetGalleryViewController::showFullScreenSheet() {
  auto sheet = std::make_shared<GVActionSheet>(std::vector<std::string>{"查看全程", "路况设置", "退出导航"});
  sheet->setDelegate(delegates_);
  // The top view can be null, in which case the sheet falls back to this screen's own view;
  // showTimedToast does the same.
  View* host = GVToastView::topView();
  sheet->showInView(host ? *host : *view());
}

void WidgetGalleryViewController::showTimedToast() {
  View* host = GVToastView::topView();
  GVToastView::toastViewWithText("两秒后消失（再加一秒）")->showInView(host ? *host : *view(), 2);
}

void WidgetGalleryViewController::showSystemSheet() {
  std::vector<std::string> titles;
  // Ten titles are handed over although the sheet's heading speaks of the first 8: the sample is
  // there to show what happens to the surplus, so the list must stay longer than 8.
  for (int i = 1; i <= 10; ++i) titles.push_back("分享方式 " + std::to_string(i));
  auto sheet = UIActionSheetConvenience::initWithTitle("只显示前 8 个", delegates_, "取消", std::nullopt, titles);
  sheet->showInView(*view());
}

// Lays the rows out from the top of the box and returns 44 times their number, so five actions
// give 220, where buildActions goes on. The span is read only during the call.
double WidgetGalleryViewController::addActionButtons(View& box, std::span<const GalleryAction> actions) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  double y = 0;
  for (const auto& action : actions) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    // The button is 43 high in a row of 44; the point left over lets the box's colour through as a
    // dividing line.
    button->setFrame(Rect(0, y, kWidth, 43));
    button->setBackgroundColor(Color::white(1));
    button->setTitle(action.title, ControlStateNormal);
    button->setTitleColor(GVColor::blueTextColor(), ControlStateNormal);
    button->setTitleColor(GVColor::grayTextColor(), ControlStateHighlighted);
    // Copies the member pointer instead of referring to the action, whose table is gone by the
    // time of a tap. Holding the locked pointer during the call keeps the screen alive until the
    // action has returned.
    button->addTarget(this, ControlEventTouchUpInside, [weak, run = action.run](Control&, const Event*) {
      if (auto self = std::static_pointer_cast<WidgetGalleryViewController>(weak.lock())) ((*self).*run)();
    });
    box.addSubview(button);
    y += 44;
  }
  return y;
}
