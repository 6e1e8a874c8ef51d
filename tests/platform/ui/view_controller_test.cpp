// View loading, appearance calls, layouts by name, navigation and modal presentation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view_controller.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// Records its life in a shared journal as "<name>.<event>".
struct Journal {
  // Screens and the navigation delegate append to the same list, so one comparison checks the
  // order of calls across several objects, not only within one. Tests clear it to drop the entries
  // made by their setup.
  std::vector<std::string> lines;
};

// The overrides only write to the journal and do not call the base class versions. Whatever order
// the journal shows is the order in which the controllers and the window made the calls.
class Screen : public ViewController {
 public:
  Screen(std::string name, Journal& journal, std::string nib = {})
      : ViewController(std::move(nib)), name_(std::move(name)), journal_(journal) {
    // Uses the member, because the parameter has already been moved from. The title is also what
    // NavigationJournal writes, so its lines carry the same name as the screen's own.
    setTitle(name_);
  }
  void viewDidLoad() override { note("load"); }
  void viewWillAppear(bool) override { note("willAppear"); }
  void viewDidAppear(bool) override { note("didAppear"); }
  void viewWillDisappear(bool) override { note("willDisappear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }
  void didReceiveMemoryWarning() override { note("memory"); }

  // Outlets a layout fills.
  Label* titleLabel = nullptr;
  // Both outlets are plain pointers into the loaded view tree, which owns the views. They stay
  // null until buildCardLayout runs with this screen as owner.
  Button* okButton = nullptr;

 private:
  // A screen named "detail" that loads its view adds "detail.load".
  void note(const char* what) { journal_.lines.push_back(name_ + "." + what); }
  std::string name_;
  Journal& journal_;
};

// Writes into the screens' journal with the prefix "nav.", which shows where the delegate calls
// fall between the appearance calls of the two screens.
struct NavigationJournal : NavigationControllerDelegate {
  explicit NavigationJournal(Journal& j) : journal(j) {}
  void navigationControllerWillShowViewController(NavigationController&, ViewController& c, bool) override {
    journal.lines.push_back("nav.willShow " + c.title());
  }
  void navigationControllerDidShowViewController(NavigationController&, ViewController& c, bool) override {
    journal.lines.push_back("nav.didShow " + c.title());
  }
  Journal& journal;
};

class ViewControllerTest : public UiTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it installs the manual clock and resets the application, and
    // the window has to be made under both.
    UiTest::SetUp();
    window = makeWindow();
  }
  std::shared_ptr<Window> window;
  Journal journal;
};

// The layout of a small card: a label (tag 1) and a button (tag 2), outlets on the owner.
std::shared_ptr<View> buildCardLayout(Screen* owner) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 200));
  root->setBackgroundColor(Color::whiteColor());
  auto label = std::make_shared<Label>(Rect(10, 10, 300, 20));
  label->setTag(1);
  label->setText("标题");
  auto button = std::make_shared<Button>(Rect(10, 40, 100, 44));
  button->setTag(2);
  button->setTitle("好", ControlStateNormal);
  // The order of these two calls matters to the tests, since describe() walks the subviews in
  // order.
  root->addSubview(label);
  root->addSubview(button);
  // The owner is null when the layout is instantiated on its own. The tree is the same then; only
  // the outlets are skipped. The pointers stay valid after the return because the root holds both
  // views.
  if (owner) {
    owner->titleLabel = label.get();
    owner->okButton = button.get();
  }
  return root;
}

// Writes tag, x and width, then the subviews in parentheses, recursively. The card becomes
// "0[0.000000,320.000000](1[10.000000,300.000000])(2[10.000000,100.000000])". Heights and y
// positions are left out, so two trees that differ only in those compare equal.
std::string describe(const View& v) {
  std::string s = std::to_string(v.tag()) + "[" + std::to_string(v.frame().x()) + "," + std::to_string(v.frame().width()) + "]";
  for (auto& sub : v.subviews()) s += "(" + describe(*sub) + ")";
  return s;
}

}  // namespace

TEST_F(ViewControllerTest, ViewLoadsLazilyAndOnlyOnce) {
  auto screen = std::make_shared<Screen>("a", journal);
  // Asking whether the view is loaded must not itself load it.
  EXPECT_FALSE(screen->isViewLoaded());
  auto view = screen->view();
  EXPECT_TRUE(screen->isViewLoaded());
  EXPECT_EQ(screen->view(), view);
  screen->view();
  // view() has been called three times by now, yet there is one load entry.
  EXPECT_EQ(journal.lines, std::vector<std::string>{"a.load"});
  EXPECT_EQ(view->owningViewController(), screen.get());
  // Events a view does not handle go to its controller next, so the responder chain passes through
  // the controller.
  EXPECT_EQ(view->nextResponder(), screen.get());
}

TEST_F(ViewControllerTest, LayoutBuilderMakesTheSameTreeTwiceAndFillsOutlets) {
  LayoutRegistry::shared().registerLayoutFor<Screen>("CardView", buildCardLayout);
  auto first = std::make_shared<Screen>("first", journal, "CardView");
  auto second = std::make_shared<Screen>("second", journal, "CardView");
  // The layout is built here, on the first use of the view, not when the screens were constructed
  // with its name.
  auto a = first->view(), b = second->view();
  EXPECT_NE(a, b);
  EXPECT_EQ(describe(*a), describe(*b));
  ASSERT_NE(first->titleLabel, nullptr);
  // Each outlet has to point into its own screen's tree; a builder that shared views between loads
  // would fail here or in the comparison of the two buttons below.
  EXPECT_EQ(first->titleLabel, a->viewWithTag(1));
  EXPECT_EQ(second->okButton, b->viewWithTag(2));
  EXPECT_NE(first->okButton, second->okButton);
  // A load without an owner (as cells load) builds the views all the same.
  auto ownerless = LayoutRegistry::shared().instantiate("CardView", nullptr);
  ASSERT_TRUE(ownerless);
  EXPECT_EQ(describe(*ownerless), describe(*a));
  EXPECT_EQ(LayoutRegistry::shared().instantiate("NoSuchLayout", nullptr), nullptr);
  // The registry is shared, so the entry is taken out again to keep it from other tests.
  LayoutRegistry::shared().unregisterLayout("CardView");
}

TEST_F(ViewControllerTest, PushAndPopCallTheDelegateAndTheScreensInOrder) {
  auto root = std::make_shared<Screen>("root", journal);
  auto nav = std::make_shared<NavigationController>(root);
  auto delegate = std::make_shared<NavigationJournal>(journal);
  nav->setDelegate(delegate);
  window->setRootViewController(nav);
  // No transition runs for a window's first root controller, so both appearance calls have arrived
  // without a wait.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"root.load", "root.willAppear", "root.didAppear"}));

  journal.lines.clear();
  auto detail = std::make_shared<Screen>("detail", journal);
  nav->pushViewController(detail, true);
  // An animated push makes only the "will" calls before it returns. The delegate hears first, and
  // the new view loads between root's willDisappear and its own willAppear, because nothing asked
  // for it earlier.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"nav.willShow detail", "root.willDisappear", "detail.load",
                                                     "detail.willAppear"}));
  EXPECT_TRUE(nav->isTransitioning());
  // The extra 0.05 seconds carry the clock past the end of the slide, so that its completion has
  // run.
  wait(NavigationController::kTransitionSeconds + 0.05);
  // The "did" calls come with the end of the slide: the old screen first, then the new one, and
  // the delegate last.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"nav.willShow detail", "root.willDisappear", "detail.load",
                                                     "detail.willAppear", "root.didDisappear", "detail.didAppear",
                                                     "nav.didShow detail"}));
  EXPECT_EQ(nav->topViewController(), detail.get());
  EXPECT_EQ(detail->navigationController(), nav.get());
  // A covered screen's view leaves the hierarchy, while its controller stays on the stack.
  EXPECT_EQ(root->view()->superview(), nullptr);

  journal.lines.clear();
  auto popped = nav->popViewControllerAnimated(false);
  EXPECT_EQ(popped, detail);
  // Without animation the "will" and "did" calls all arrive before the pop returns. There is no
  // second "root.load", since the covered screen kept its view.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"nav.willShow root", "detail.willDisappear", "root.willAppear",
                                                     "detail.didDisappear", "root.didAppear", "nav.didShow root"}));
  EXPECT_EQ(detail->parentViewController(), nullptr);
  EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // the root stays
}

TEST_F(ViewControllerTest, PopToAControllerOrTheRootAndSettingTheStack) {
  auto a = std::make_shared<Screen>("a", journal), b = std::make_shared<Screen>("b", journal),
       c = std::make_shared<Screen>("c", journal);
  auto nav = std::make_shared<NavigationController>(a);
  window->setRootViewController(nav);
  nav->pushViewController(b, false);
  nav->pushViewController(c, false);
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  journal.lines.clear();
  auto popped = nav->popToRootViewControllerAnimated(true);
  // The result holds the controllers taken off, b and c, and not the root that remains.
  EXPECT_EQ(popped.size(), 2u);
  wait(1);
  // The middle screen was never on screen: it hears nothing.
  for (auto& line : journal.lines) EXPECT_NE(line.substr(0, 2), "b.");
  EXPECT_EQ(nav->topViewController(), a.get());

  // Replaces the whole stack; the last entry becomes the top. c was popped above and can be used
  // again.
  nav->setViewControllers({a, c}, false);
  EXPECT_EQ(nav->topViewController(), c.get());
  EXPECT_TRUE(nav->popToViewController(b.get(), false).empty());  // not on the stack
  // A push during a running slide first finishes that slide.
  nav->pushViewController(b, true);
  // Cleared after the push, so its "will" calls are gone and the journal starts with whatever the
  // pop causes.
  journal.lines.clear();
  nav->popViewControllerAnimated(false);
  // Stops the test here if there are too few entries, as the next lines index into the list.
  ASSERT_GE(journal.lines.size(), 2u);
  // These two are the outstanding half of the push from c to b. They must come before the pop's
  // own calls, or b would be told to disappear before it had appeared.
  EXPECT_EQ(journal.lines[0], "c.didDisappear");
  EXPECT_EQ(journal.lines[1], "b.didAppear");
}

TEST_F(ViewControllerTest, ModalPresentationLinksBothControllersAndCoversTheWindow) {
  auto root = std::make_shared<Screen>("root", journal);
  window->setRootViewController(root);
  auto modal = std::make_shared<Screen>("modal", journal);
  // The same two controllers go through all three styles, so a link or view left over from one
  // round would show up in the next.
  for (ModalTransitionStyle style : {ModalTransitionStyle::CoverVertical, ModalTransitionStyle::FlipHorizontal,
                                     ModalTransitionStyle::CrossDissolve}) {
    SCOPED_TRACE(static_cast<int>(style));
    journal.lines.clear();
    modal->setModalTransitionStyle(style);
    bool presented = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    // Both links are set as soon as the call returns, while the completion block waits for the
    // animation to end.
    EXPECT_EQ(root->presentedViewController(), modal.get());
    EXPECT_EQ(modal->presentingViewController(), root.get());
    EXPECT_FALSE(presented);
    wait(1);
    EXPECT_TRUE(presented);
    // The presented view is placed directly in the window, not inside the presenting view, which
    // is taken out once it is covered.
    EXPECT_EQ(modal->view()->superview(), window.get());
    EXPECT_EQ(modal->view()->frame(), window->bounds());
    EXPECT_EQ(root->view()->superview(), nullptr);
    bool dismissed = false;
    modal->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    wait(1);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
    EXPECT_EQ(root->view()->superview(), window.get());
    EXPECT_EQ(modal->view()->superview(), nullptr);
    // The incoming screen gets its "will" call first and its "did" call last, around both calls of
    // the outgoing one. Dismissal follows the same pattern with the roles swapped.
    std::vector<std::string> expected = {"modal.willAppear", "root.willDisappear", "root.didDisappear",
                                         "modal.didAppear", "modal.willDisappear", "root.willAppear",
                                         "modal.didDisappear", "root.didAppear"};
    // Only the first round loads the modal's view; later rounds present the view it already has.
    if (style == ModalTransitionStyle::CoverVertical) expected.insert(expected.begin(), "modal.load");
    EXPECT_EQ(journal.lines, expected);
  }
}

// A host zoomed by an animation (a street-view entry scales the screen it opens over) hands the
// covering screen its own place, not its zoomed frame, and keeps its size and zoom when the screen
// goes: presenting again does not grow it.
TEST_F(ViewControllerTest, AZoomedHostGivesThePresentedScreenItsUnzoomedPlace) {
  auto root = std::make_shared<Screen>("root", journal);
  window->setRootViewController(root);
  auto modal = std::make_shared<Screen>("modal", journal);
  // Doubling about the centre (160, 240) makes the host's frame (-160, -240, 640, 960). That is
  // the rectangle the modal must not be given.
  root->view()->setTransform(AffineTransform::scaling(2, 2));
  const Rect place = window->bounds();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    root->presentViewController(modal, false);
    EXPECT_EQ(modal->view()->frame(), place);
    modal->dismissViewControllerAnimated(false);
    // Size, centre and transform are checked one by one because the frame mixes all three. Had the
    // zoomed frame been written back as the plain size, the second round would start from a larger
    // host.
    EXPECT_EQ(root->view()->bounds().size, place.size);
    EXPECT_EQ(root->view()->center(), Point(place.midX(), place.midY()));
    EXPECT_EQ(root->view()->transform(), AffineTransform::scaling(2, 2));
  }
}

TEST_F(ViewControllerTest, RotationAsksTheControllerAndMemoryWarningsReachEveryController) {
  struct Turning : Screen {
    using Screen::Screen;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override { return o != InterfaceOrientationPortraitUpsideDown; }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { ++will; }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override { last = from; }
    int will = 0;
    InterfaceOrientation last = InterfaceOrientationUnknown;
  };
  auto screen = std::make_shared<Turning>("t", journal);
  EXPECT_TRUE(screen->rotateToInterfaceOrientation(InterfaceOrientationLandscapeLeft, 0.3));
  EXPECT_EQ(screen->interfaceOrientation(), InterfaceOrientationLandscapeLeft);
  EXPECT_EQ(screen->last, InterfaceOrientationPortrait);
  // A refusal returns false before willRotate is called, so the count below still stands at 1 from
  // the accepted turn.
  EXPECT_FALSE(screen->rotateToInterfaceOrientation(InterfaceOrientationPortraitUpsideDown, 0.3));
  EXPECT_EQ(screen->will, 1);

  auto root = std::make_shared<Screen>("root", journal);
  auto child = std::make_shared<Screen>("child", journal);
  auto nav = std::make_shared<NavigationController>(root);
  nav->pushViewController(child, false);
  window->setRootViewController(nav);
  journal.lines.clear();
  Application::sharedApplication().receiveMemoryWarning();
  // The covered root is warned as well as the visible child, from the bottom of the stack up.
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"root.memory", "child.memory"}));
}

TEST_F(ViewControllerTest, WindowRotatesWhenTheTopControllerAllowsItAndLayoutIsReported) {
  struct Turnable : Screen {
    using Screen::Screen;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override { return allowed; }
    void viewWillLayoutSubviews() override { ++layouts; }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override {
      // Read inside the call, because a check after the rotation could not tell whether the view
      // was resized before or after it.
      widthAfter = view()->bounds().width();
    }
    bool allowed = false;
    int layouts = 0;
    double widthAfter = 0;
  };
  // Made without a frame, unlike the fixture's 320 × 480 window; turned to landscape it measures
  // 568 × 320.
  auto full = std::make_shared<Window>();
  full->makeKeyAndVisible();
  auto screen = std::make_shared<Turnable>("turn", journal);
  full->setRootViewController(screen);
  settle();
  // Only a lower bound, as the number of passes needed to show a screen is not what is tested.
  EXPECT_GE(screen->layouts, 1);
  // The window asks its root controller, which still answers no.
  EXPECT_FALSE(full->rotateToInterfaceOrientation(InterfaceOrientationLandscapeRight));
  screen->allowed = true;
  EXPECT_TRUE(full->rotateToInterfaceOrientation(InterfaceOrientationLandscapeRight));
  EXPECT_EQ(full->bounds().size, (Size{568, 320}));
  EXPECT_EQ(screen->widthAfter, 568);  // the view had its new size by the did-rotate call
  EXPECT_EQ(Application::sharedApplication().statusBarOrientation(), InterfaceOrientationLandscapeRight);
  // The application object is shared, so its orientation is put back to portrait.
  Application::sharedApplication().setStatusBarOrientation(InterfaceOrientationPortrait);
}
