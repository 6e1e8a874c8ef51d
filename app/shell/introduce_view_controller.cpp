/*
 * Shows introduction pictures side by side in a paging scroll view and takes itself off the window
 * once the user has moved past the last one. The registered layout builds the views and hands them
 * to the controller, and viewDidLoad() then fills them. Taps and drags do nothing but move the
 * scroll offset; scrollViewDidScroll() answers each move by updating the dots, skipping the gaps
 * between pictures and closing at the end. The controller must be owned by a shared_ptr, since
 * loading the view calls shared_from_this().
 */
#include "app/shell/introduce_view_controller.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/screen.hpp"
#include "stats/software_version_manager.hpp"

using namespace platform;

namespace {

// The page dots sit this far above the bottom edge.
constexpr double kPageControlBottom = 36;
// With the 36 above, the dots on a screen 480 high run from 444 to 464, leaving 16 free below.
constexpr double kPageControlHeight = 20;

// The screen height whose pictures carry the plain "@2x" ending; taller screens have their own.
constexpr double kShortScreenHeight = 480;

}  // namespace

void registerIntroduceViewLayout() {
  LayoutRegistry::shared().registerLayoutFor<IntroduceViewController>(
      std::string(kIntroduceViewLayout), [](IntroduceViewController* owner) -> std::shared_ptr<View> {
        const Rect screen = Screen::mainScreen().bounds();
        auto top = std::make_shared<View>(screen);
        top->setBackgroundColor(Color::clear());
        const unsigned flexible = ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight;

        auto scroll = std::make_shared<ScrollView>(top->bounds());
        scroll->setAutoresizingMask(flexible);
        scroll->setPagingEnabled(true);
        scroll->setShowsHorizontalScrollIndicator(false);
        scroll->setShowsVerticalScrollIndicator(false);
        top->addSubview(scroll);

        auto dots = std::make_shared<PageControl>(
            Rect(0, screen.height() - kPageControlBottom, screen.width(), kPageControlHeight));
        dots->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
        dots->setUserInteractionEnabled(false);
        top->addSubview(dots);

        // On top of everything: taps turn the page, drags reach the scroll view through its
        // recogniser.
        auto background = std::make_shared<Control>(top->bounds());
        background->setAutoresizingMask(flexible);
        background->setBackgroundColor(Color::clear());
        background->addGestureRecognizer(scroll->panGestureRecognizer());
        top->addSubview(background);

        // Without an owner the views are still built, just not handed to anyone; viewDidLoad()
        // relies on all three being set.
        if (owner) {
          owner->setScrollView(scroll);
          owner->setPageControl(dots);
          owner->setBackgroundControl(background);
        }
        return top;
      });
}

IntroduceViewController::IntroduceViewController() : ViewController(std::string(kIntroduceViewLayout)) {
  // Registered on demand, so no start-up step has to come first; a layout already registered under
  // this name is kept.
  if (!LayoutRegistry::shared().hasLayout(kIntroduceViewLayout)) registerIntroduceViewLayout();
}

IntroduceViewController::~IntroduceViewController() {
  if (backgroundControl_) backgroundControl_->removeTarget(this);
}

const std::vector<std::string>& IntroduceViewController::imageNames() {
  if (!imageNames_) imageNames_ = std::vector<std::string>{"introduce_3", "introduce_1", "introduce_2"};
  return *imageNames_;
}

std::string IntroduceViewController::imageFileName(std::string_view name, double screenHeight) {
  return std::string(name) + (screenHeight == kShortScreenHeight ? "@2x.png" : "-568h@2x.png");
}

void IntroduceViewController::viewDidLoad() {
  const Rect screen = Screen::mainScreen().bounds();
  view()->setFrame(screen);
  const double w = view()->bounds().width();
  const double h = view()->bounds().height();
  const auto& names = imageNames();
  const size_t n = names.size();

  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) * (w + kPageGap);
    auto picture = std::make_shared<ImageView>(Rect(x, 0, w, h));
    picture->setImage(imageNamed(imageFileName(names[i], screen.height())));
    scrollView_->addSubview(picture);
    if (i + 1 < n) {
      auto gap = std::make_shared<View>(Rect(x + w, 0, kPageGap, h));
      gap->setBackgroundColor(Color::black());
      scrollView_->addSubview(gap);
    }
  }
  pageControl_->setNumberOfPages(static_cast<int>(n));
  // One transparent page after the pictures: the map shows through it.
  const double pictures = static_cast<double>(n);
  // Three pictures give four widths and two gaps, as no gap follows the last picture. The largest
  // offset is thus three widths and two gaps, the point where scrollViewDidScroll() closes the
  // pages.
  scrollView_->setContentSize({(pictures + 1) * w + (pictures - 1) * kPageGap, h});
  scrollView_->setBackgroundColor(Color::clear());
  scrollView_->setDelegate(std::static_pointer_cast<IntroduceViewController>(shared_from_this()));

  std::weak_ptr<ViewController> weak = weak_from_this();
  backgroundControl_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto self = std::static_pointer_cast<IntroduceViewController>(weak.lock())) self->handleTouchEvent();
  });
}

// Closing leaves the offset at the transparent page, so a second showing has to be put back to the
// first picture.
void IntroduceViewController::viewWillAppear(bool) {
  pageControl_->setCurrentPage(0);
  scrollView_->setContentOffset({0, 0});
}

int IntroduceViewController::currentPage() {
  const double w = view()->bounds().width();
  if (w <= 0) return 0;
  // Rounds to the nearest page: at width 320 an offset of 150 is page 0 and 170 is page 1.
  return static_cast<int>(std::lround(scrollView_->contentOffset().x / w));
}

void IntroduceViewController::handleTouchEvent() {
  const double w = view()->bounds().width();
  // From the last picture this aims at the transparent page, so a tap there ends the introduction.
  scrollView_->setContentOffset({(currentPage() + 1) * (w + kPageGap), 0}, true);
}

void IntroduceViewController::scrollViewDidScroll(ScrollView& scrollView) {
  const double w = view()->bounds().width();
  const double x = scrollView.contentOffset().x;
  const int p = currentPage();
  pageControl_->setCurrentPage(p);
  // Paging stops at multiples of the width; the pages start a gap further on each time. Only
  // when the offset can still get there: setting it scrolls, and this runs again.
  const double pageStart = std::min(p * (w + kPageGap), scrollView.maximumContentOffset().x);
  // With width 320 and a gap of, say, 10, a stop at 320 is moved to 330. On the transparent page 3
  // * 330 is 990 but the scroll view ends at 980; without the minimum the test would stay true
  // there and the method would keep calling itself.
  if (p * w <= x && x < pageStart) scrollView.setContentOffset({pageStart, 0});
  const double n = static_cast<double>(imageNames().size());
  // isShowing() lets this happen once per showing: the correction above can rerun the method and
  // close the pages before the outer call gets here.
  if (x >= n * w + (n - 1) * kPageGap - kCloseSlack && isShowing()) {
    dismiss();
    const bool firstLaunch =
        isFirstLaunch_ ? isFirstLaunch_() : SoftwareVersionManager::defaultManager()->isCurrentVersionFirstLaunching();
    if (firstLaunch) NotificationCenter::defaultCenter().post(GVShowFirstUseAlert);
  }
}

bool IntroduceViewController::isShowing() {
  // The loaded test comes first, so that asking does not itself load the view.
  return isViewLoaded() && view()->superview() != nullptr;
}

void IntroduceViewController::presentOn(View& window) {
  // Fetched before the transition begins, so that viewDidLoad() has run when viewWillAppear() uses
  // the dots and the scroll view.
  std::shared_ptr<View> pages = view();
  beginAppearanceTransition(true, false);
  window.addSubview(pages);
  endAppearanceTransition();
}

void IntroduceViewController::dismiss() {
  if (!isShowing()) return;
  beginAppearanceTransition(false, false);
  view()->removeFromSuperview();
  endAppearanceTransition();
}
