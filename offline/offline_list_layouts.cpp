// The layouts of the offline city list: the screen "OfflineDataViewLayout" (its tables and search
// box in the screen's outlets), its row "OfflineDataCell" (views found by tag) and its province
// header "OfflineSectionHeader" (views in the header controller's outlets).
#include "offline/offline_data_view_controller.hpp"
#include "offline/offline_section_header_controller.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/progress_view.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "platform/ui/text_field.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

namespace {

// Clears the label's background so that whatever the row paints behind the text shows through. The
// text itself stays empty until the row is filled.
std::shared_ptr<Label> rowLabel(Rect frame, int tag, std::shared_ptr<const Font> font, Color color) {
  auto label = std::make_shared<Label>(frame);
  label->setTag(tag);
  label->setFont(std::move(font));
  label->setTextColor(color);
  label->setBackgroundColor(std::nullopt);
  return label;
}

// The owner is ignored: a table builds many cells from this one layout, so a single set of outlets
// could not point at their views. The frames are laid out for a row 320 points wide and the
// subviews get no autoresizing mask, so a wider row leaves them where they are.
std::shared_ptr<View> offlineDataCell(Responder*) {
  using Tags = OfflineDataViewController;
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, std::string(Tags::kCellLayout));
  cell->setFrame(Rect(0, 0, 320, Tags::kRowHeight));
  View& content = cell->contentView();
  content.addSubview(rowLabel(Rect(15, 12, 206, 18), Tags::kNameTag, Font::boldSystemFont(15), GVColor::blackTextColor()));
  // This label covers y 36 to 48 and the progress bar below covers y 38 to 47 over the same x
  // range, so the two overlap whenever both are visible.
  content.addSubview(rowLabel(Rect(15, 36, 206, 12), Tags::kSizeTag, Font::systemFont(12), GVColor::grayTextColor()));
  auto progress = std::make_shared<ProgressView>();
  progress->setFrame(Rect(15, 38, 206, 9));
  progress->setTag(Tags::kProgressTag);
  // Either image may be absent, and the bar then keeps its default look. The left cap of 15 keeps
  // the image's ends unstretched while its middle follows the bar's width.
  if (auto inner = imageNamedIfPresent("list_progress_bar_inner.png")) progress->setProgressImage(inner->stretchableImage(15, 0));
  if (auto track = imageNamedIfPresent("list_progress_bar_bg.png")) progress->setTrackImage(track->stretchableImage(15, 0));
  content.addSubview(progress);
  content.addSubview(rowLabel(Rect(226, 34, 50, 16), Tags::kPercentTag, Font::systemFont(11), GVColor::darkTextColor()));
  // Added after the percent label, so it is drawn on top where the two meet: the label spans x 226
  // to 276, the button 240 to 304.
  auto button = std::make_shared<Button>(Rect(240, 12, 64, 36));
  button->setTag(Tags::kButtonTag);
  content.addSubview(button);
  auto indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  indicator->setTag(Tags::kIndicatorTag);
  // Placed by its centre, since its size comes from the style. An x of 226 falls between the end
  // of the name label (221) and the start of the button (240), and the scaling below leaves the
  // centre in place.
  indicator->setCenter(Point{226, 20});
  indicator->setTransform(AffineTransform::scaling(0.8, 0.8));
  indicator->setHidesWhenStopped(true);
  content.addSubview(indicator);
  return cell;
}

// Hands its three changeable views to the owner, which fills in the images and the title. Without
// an owner the header is still built, but nothing outside can reach those views by outlet.
std::shared_ptr<View> offlineSectionHeader(OfflineSectionHeaderController* owner) {
  auto header = std::make_shared<View>(Rect(0, 0, 320, OfflineSectionHeaderController::kHeight));
  header->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  auto background = std::make_shared<ImageView>(header->bounds());
  background->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  // Added first so that the title and the arrow are drawn over it.
  header->addSubview(background);
  auto title = std::make_shared<Label>(Rect(15, 20, 200, 20));
  title->setBackgroundColor(std::nullopt);
  title->setFont(Font::boldSystemFont(16));
  title->setTextColor(GVColor::blackTextColor());
  header->addSubview(title);
  auto arrow = std::make_shared<ImageView>(Rect(280, 20, 20, 20));
  // Keeps the arrow 20 points from the right edge: in a header 375 points wide it moves from x 280
  // to x 335.
  arrow->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  header->addSubview(arrow);
  if (owner) {
    owner->backgroundImageView = background;
    owner->labelTitle = title;
    owner->imageViewCollapse = arrow;
  }
  return header;
}

}  // namespace

// Both pages' tables fill the view under the bar; the search box and the current-city block are
// placed into the city list's header by the screen.
std::shared_ptr<View> offlineDataViewLayout(OfflineDataViewController* owner) {
  using Screen = OfflineDataViewController;
  // The height of 480 is only a starting size. The autoresizing masks of the root and of both
  // tables let them follow the real screen.
  auto root = std::make_shared<View>(Rect(0, 0, Screen::kWidth, 480));
  root->setBackgroundColor(Color::rgb255(235, 235, 241));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const double top = GVNavigationBar::kHeight + statusBarOffset();
  const Rect listFrame(0, top, Screen::kWidth, root->bounds().height() - top);
  auto cityList = std::make_shared<GVTableView>(listFrame, TableViewStyle::Plain);
  auto downloaded = std::make_shared<GVTableView>(listFrame, TableViewStyle::Plain);
  // Both tables share one frame below the navigation bar, so only one page can be seen at a time.
  // The downloaded list is added last and would cover the city list, which is why it starts
  // hidden.
  for (const auto& table : {cityList, downloaded}) {
    table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    table->setRowHeight(Screen::kRowHeight);
    table->setBackgroundColor(std::nullopt);
    root->addSubview(table);
  }
  downloaded->setHidden(true);
  // Neither this container nor the current-city table is added to the root. The owner's outlets
  // are what keeps them alive after this function returns; without an owner they are released
  // here.
  auto container = std::make_shared<View>(Rect(0, 0, Screen::kWidth, Screen::kSearchHeight));
  container->setBackgroundColor(Color::rgb255(214, 222, 232));
  auto searchBar = std::make_shared<TextField>(Rect(8, 7, Screen::kWidth - 16, 30));
  searchBar->setBorderStyle(TextBorderStyle::RoundedRect);
  searchBar->setPlaceholder("输入城市名或拼音查询");
  searchBar->setFont(Font::systemFont(14));
  container->addSubview(searchBar);
  auto currentCity = std::make_shared<GVTableView>(
      Rect(0, Screen::kSearchHeight, Screen::kWidth, Screen::kCurrentCityBlockHeight), TableViewStyle::Plain);
  currentCity->setRowHeight(Screen::kRowHeight);
  // This table sits inside the header of a list that scrolls, so it must not take the drag for
  // itself.
  currentCity->setScrollEnabled(false);
  if (owner) {
    owner->cityListView_ = cityList;
    owner->downloadedListView_ = downloaded;
    owner->searchBarContainer_ = container;
    owner->searchBar_ = searchBar;
    owner->cityListHeaderView_ = currentCity;
  }
  return root;
}

// Registers the layouts first, so a header can load even if nothing else has registered them yet.
// Passing this as the owner is what gets the outlets filled during instantiation.
void OfflineSectionHeaderController::loadView() {
  registerOfflineListLayouts();
  setView(LayoutRegistry::shared().instantiate(kLayout, this));
}

// Can be called repeatedly: a name that is already registered keeps its layout. The screen and the
// header are registered with their owner's type because their builders write outlets, the cell
// without one.
void registerOfflineListLayouts() {
  auto& registry = LayoutRegistry::shared();
  registry.registerLayoutForIfAbsent<OfflineDataViewController>(std::string(OfflineDataViewController::kViewLayout),
                                                               offlineDataViewLayout);
  registry.registerLayoutIfAbsent(std::string(OfflineDataViewController::kCellLayout), offlineDataCell);
  registry.registerLayoutForIfAbsent<OfflineSectionHeaderController>(std::string(OfflineSectionHeaderController::kLayout),
                                                                    offlineSectionHeader);
}
