#pragma once
// The marker tests' pieces: a place model, an overlay of one configurable type that makes pin
// markers and counts the views it creates, and a window holding the real map view over the
// sample city on the hand-driven clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "map/view/gv_map_view.hpp"
#include "markers/gv_annotation_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/gv_overlay.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/screen.hpp"
#include "tests/map/view/tile_test_support.hpp"
#include "tests/platform/ui/ui_test_support.hpp"

namespace markertest {

class Place : public GVAnnotation {
 public:
  Place(std::string title, std::string subtitle, _ZGMapPoint point) : title_(std::move(title)), subtitle_(std::move(subtitle)), point_(point) {}
  std::string title() const override { return title_; }
  std::string subtitle() const override { return subtitle_; }
  _ZGMapPoint coordinate() const override { return point_; }
  void calloutWillAppear() override { ++calloutsOpened; }
  std::optional<int> cmtLevel() const override { return level; }
  bool hasStreetview() const override { return streetview; }

  void setTitle(std::string title) { title_ = std::move(title); }
  std::optional<int> level;  // set: a place record
  bool streetview = false;
  int calloutsOpened = 0;

 private:
  std::string title_, subtitle_;
  _ZGMapPoint point_;
};

// The pin the test markers show: its point is the bottom centre.
inline constexpr const char* kPin = "marker_selected";
inline constexpr platform::Point kPinAnchor{17, 46};

class PinOverlay : public GVOverlay {
 public:
  explicit PinOverlay(int type) : type_(type) {}
  int type() const override { return type_; }
  void doLoad() override { setAnnotationSet(places); }
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> view) override {
    if (view) {
      view->setAnnotation(annotation);
    } else {
      view = std::make_shared<GVAnnotationView>(annotation);
      ++viewsCreated;
    }
    view->setImageName(kPin);
    view->setAnchorPoint(kPinAnchor);
    view->setCanShowCallout(true);
    view->setLeftCalloutAccessoryView(left);
    view->setRightCalloutAccessoryView(right);
    return view;
  }
  bool respondsToClickCalloutView() const override { return true; }
  void clickCalloutView(GVCalloutView&) override { ++calloutBodyTaps; }

  std::vector<std::shared_ptr<GVAnnotation>> places;
  std::shared_ptr<platform::View> left, right;
  int viewsCreated = 0;
  int calloutBodyTaps = 0;

 private:
  int type_;
};

// A window of 320 × 480 points with the map view filling it, at level 16 over the sample city.
class MapWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::string reason;
    if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
    platform::Screen::mainScreen().setScale(2);
    window_ = makeWindow();
    map_ = GVMapView::create({0, 0, 320, 480}, nullptr, tiletest::sampleRoot());
    ASSERT_TRUE(map_);
    window_->addSubview(map_);
    map_->setCenterCoordinate(centre(), 16, false, true);
    map_->layoutSubviews();
    stepEngine();
  }
  void TearDown() override {
    closeCallouts();
    map_.reset();
    window_.reset();
    platform::GLContext::clearCurrent();
    UiTest::TearDown();
  }
  static _ZGMapPoint centre() { return {tiletest::sampleCentre().x, tiletest::sampleCentre().y}; }
  // The map point under a point of the screen.
  _ZGMapPoint at(platform::Point p) { return map_->devToGeo(p); }
  // Lets the engine's animations run out (and report the moves).
  void stepEngine() {
    for (int i = 0; i < 90; ++i) GLMapStepAnimations(map_->engine(), engineTime_ += 1.0 / 60);
  }
  // The callouts are shared by every test: each ends closed, shown, with no animation left.
  static void closeCallouts() {
    if (auto* callout = GVCalloutView::existingCalloutView()) {
      callout->clear();
      callout->setHidden(false);
      stopAnimations(*callout);
    }
    if (auto* mini = GVMiniCalloutView::existingCalloutView()) {
      mini->doClear();
      mini->setHidden(false);
      stopAnimations(*mini->markerView());
    }
  }
  // Animations left from another test's clock never end: stop them, in the subviews too (a
  // stopped stage may start the next one, so until none runs).
  static void stopAnimations(platform::View& view) {
    for (int i = 0; i < 8 && !view.layer().animationKeys().empty(); ++i) {
      view.layer().removeAllAnimations();
      platform::RunLoop::main().runUntilIdle();
    }
    view.setTransform(platform::AffineTransform::identity());
    for (const auto& subview : view.subviews()) stopAnimations(*subview);
  }

  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<GVMapView> map_;
  double engineTime_ = 100;
};

}  // namespace markertest
