// The layouts of the shuttle screens and of their line row.
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/layout_registry.hpp"
#include "search/shuttle/zg_shuttle_screens.hpp"

using namespace platform;

namespace {

// Frames below are laid out for this size; the table's autoresizing mask lets it follow when the
// screen's view is given another one.
constexpr double kShuttleScreenWidth = 320, kShuttleScreenHeight = 460;

// The view behind the table, tiled with "common_bg.png" (its light grey where the picture is
// missing).
class ShuttlePatternedView final : public View {
 public:
  // The picture is looked up once here, so drawRect does no loading. The background colour is set
  // in either case and is what remains visible when pattern_ is null.
  explicit ShuttlePatternedView(const Rect& frame) : View(frame), pattern_(imageNamedIfPresent("common_bg.png")) {
    setBackgroundColor(Color::rgb255(244, 244, 246));
  }
  void drawRect(BitmapContext& context, const Rect& rect) override {
    if (!pattern_) return;
    context.setFillPattern(pattern_);
    context.fillRect(rect);
  }

 private:
  ImageRef pattern_;
};

// The patterned view with its clear table under the title bar.
std::shared_ptr<View> shuttleScreenLayout(std::shared_ptr<TableView>& tableOutlet) {
  auto view = std::make_shared<ShuttlePatternedView>(Rect(0, 0, kShuttleScreenWidth, kShuttleScreenHeight));
  // The table starts one bar height down and is shorter by the same amount, so its bottom edge
  // meets the view's at 460.
  auto table = std::make_shared<TableView>(
      Rect(0, GVNavigationBar::kHeight, kShuttleScreenWidth, kShuttleScreenHeight - GVNavigationBar::kHeight));
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  table->setBackgroundColor(Color::clear());
  view->addSubview(table);
  // The view already shares ownership of the table through addSubview, so the local pointer can be
  // moved out to the caller.
  tableOutlet = std::move(table);
  return view;
}

}  // namespace

std::shared_ptr<View> zgShuttleViewLayout(ZGShuttleViewController* owner) {
  std::shared_ptr<TableView> table;
  auto view = shuttleScreenLayout(table);
  // Without an owner the table still lives on as a subview; just the outlet is left unset.
  if (owner) owner->tableView_ = std::move(table);
  return view;
}

std::shared_ptr<View> zgShuttleLineViewLayout(ZGShuttleLineViewController* owner) {
  std::shared_ptr<TableView> table;
  auto view = shuttleScreenLayout(table);
  if (owner) owner->tableView_ = std::move(table);
  return view;
}

// The row: the line's name above, its first stop, the arrow and its last stop below.
std::shared_ptr<View> zgShuttleLineCellLayout(Responder*) {
  auto cell = std::make_shared<ZGShuttleLineCell>();
  cell->setFrame(Rect(0, 0, kShuttleScreenWidth, ZGShuttleLineViewController::kRowHeight));
  // From x 15 a width of 290 ends at 305, leaving the same margin of 15 on the right of the 320
  // wide row.
  cell->shuttleName_ = std::make_shared<Label>(Rect(15, 8, 290, 22));
  cell->shuttleName_->setFont(Font::systemFont(16));
  cell->shuttleName_->setTextColor(Color::rgb255(50, 52, 54));
  cell->from_ = std::make_shared<Label>(Rect(15, 32, 120, 20));
  cell->to_ = std::make_shared<Label>(Rect(150, 32, 120, 20));
  for (const auto& label : {cell->from_, cell->to_}) label->setFont(Font::systemFont(13));
  // The arrow fills the gap between the stops: from_ ends at 15 + 120 = 135 and to_ starts at 135
  // + 15 = 150. Its middle, 36 + 6 = 42, is also the middle of the labels, 32 + 10. Changing one
  // of these frames means changing the others.
  cell->arrow_ = std::make_shared<ImageView>(Rect(135, 36, 15, 12));
  cell->arrow_->setImage(imageNamedIfPresent("arrow_list.png"));
  for (const auto& label : {cell->shuttleName_, cell->from_, cell->to_}) {
    label->setBackgroundColor(Color::clear());
    cell->contentView().addSubview(label);
  }
  cell->contentView().addSubview(cell->arrow_);
  return cell;
}

void registerShuttleLayouts() {
  auto& registry = LayoutRegistry::shared();
  // A layout already registered under one of these names is kept, so this can run more than once
  // or after another registration.
  registry.registerLayoutForIfAbsent<ZGShuttleViewController>(ZGShuttleViewController::kLayout, zgShuttleViewLayout);
  registry.registerLayoutForIfAbsent<ZGShuttleLineViewController>(ZGShuttleLineViewController::kLayout, zgShuttleLineViewLayout);
  registry.registerLayoutIfAbsent(ZGShuttleLineCell::kLayout, zgShuttleLineCellLayout);
}
