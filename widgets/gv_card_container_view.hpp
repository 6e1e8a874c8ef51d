#pragma once
// The sliding panel that carries detail cards over the map: a row of cards paged sideways (the
// pager) on a sheet that rests at one of three heights (mini, half, full) and is dragged up and
// down inside a vertical scroll view. Where no card shows, touches reach the map beneath (the
// container is a pass-through view; the vertical scroll view passes touches only when mini).
//
// The data source (not retained) supplies the cards and hears of the centred card and of every
// state change. The views are built when the data source is first set; `reloadData` loads the
// cards. Every state change goes through `setCardMode`. User actions are counted through
// GVUserActionStatistics. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/image_view.hpp"
#include "widgets/gv_card_view_controller.hpp"
#include "widgets/gv_passthrough_scroll_view.hpp"
#include "widgets/gv_passthrough_view.hpp"

enum CardContainerState : int32_t {
  CardContainerStateMini = 1,
  CardContainerStateHalf = 2,
  CardContainerStateFull = 3,
};

class GVCardContainerView;

class GVCardContainerViewDataSource {
 public:
  virtual ~GVCardContainerViewDataSource() = default;
  virtual int32_t numberOfCardsInContainerView(GVCardContainerView& container) = 0;
  // The height of a card's strip when mini; only column 0 is asked, once, when the views are built.
  virtual double containerViewHeightForCardAtColumn(GVCardContainerView& container, int32_t column) = 0;
  // Asked on every reload and layout: the same card for the same column until the next reload.
  virtual std::shared_ptr<GVCardViewController> containerViewViewForCardAtColumn(GVCardContainerView& container,
                                                                                 int32_t column) = 0;
  // `drag`: the user's paging ended it (else a move by program).
  virtual void containerViewDidSelectCardViewController(GVCardContainerView& container, GVCardViewController* card,
                                                        bool drag) = 0;
  // Sent at the end of every mode change, also when the state stayed.
  virtual void containerViewDidChangeState(GVCardContainerView& container, int32_t state, int32_t prevState,
                                           bool animated) = 0;
};

class GVCardContainerView : public GVPassthroughView, public GVCardViewControllerDelegate {
 public:
  // Height of the strip that shows in the mini state; the sheet's drawn height.
  static constexpr double kMiniStripHeight = 84;
  static constexpr double kSheetHeight = 568;
  // Release speed (points per second) above which a flick goes straight to mini or full.
  static constexpr double kFlickVelocity = 1500;

  explicit GVCardContainerView(const platform::Rect& frame = platform::Rect());
  ~GVCardContainerView() override;

  std::shared_ptr<GVCardContainerViewDataSource> datasource() const { return datasource_.lock(); }
  // Builds the views the first time; setting the same data source again does nothing.
  void setDatasource(std::weak_ptr<GVCardContainerViewDataSource> datasource);

  int32_t state() const { return state_; }
  bool wantsFullScreenLayout() const { return wantsFullScreenLayout_; }
  void setWantsFullScreenLayout(bool wants) { wantsFullScreenLayout_ = wants; }

  platform::ScrollView* horizontalScrollView() const { return horizontalScrollView_.get(); }
  platform::View* horizontalScrollViewContainer() const { return horizontalScrollViewContainer_.get(); }
  GVPassthroughScrollView* verticalScrollView() const { return verticalScrollView_.get(); }
  platform::ImageView* topArrowImageView() const { return topArrowImageView_.get(); }
  const std::vector<std::shared_ptr<GVCardViewController>>& cardViewControllers() const { return cards_; }

  void loadView();
  void reloadData();
  void selectCardViewControllerAtIndex(int32_t index, bool animated);
  int32_t selectedCardViewControllerIndex() const;
  GVCardViewController* selectedCardViewController() const;

  void expand(bool animated);
  void shrink();
  void shrinkToMini();
  void setCardMode(int32_t mode, bool animated);

  double fullOffset() const;
  double halfOffset() const;
  double miniOffset() const { return 0; }
  platform::Rect rectOfMiniMap() const;
  bool isLandscape() const { return bounds().height() <= 320; }
  platform::Point scrollVelocity() const;
  platform::Point scrollDirection() const;
  // Picks the next state after a drag: `velocity.y` < 0 heads for the top; `difference` is the margin.
  void handleDraggingWithVelocity(platform::Point velocity, double difference);

  void setHorizontalContentOffset(platform::Point offset, bool animated);
  void setVerticalContentOffset(platform::Point offset, bool animated);
  void horizontalScrollDidEndScrolling(bool drag);
  void verticalScrollDidEndScrolling();

  void layoutSubviews() override;
  bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;

  // GVCardViewControllerDelegate
  void cardViewControllerDidClickTopButton(GVCardViewController& card, platform::Button* button) override;
  void cardViewControllerDidScroll(GVCardViewController& card, platform::ScrollView& scrollView) override;
  void cardViewControllerDidEndDragging(GVCardViewController& card, platform::ScrollView& scrollView,
                                        bool willDecelerate) override;
  void cardViewControllerWillBeginDecelerating(GVCardViewController& card, platform::ScrollView& scrollView) override;

 private:
  class ScrollDelegate;
  void applyContentSizes(int32_t count);
  void frameCard(GVCardViewController& card, int32_t column);

  std::weak_ptr<GVCardContainerViewDataSource> datasource_;
  int32_t state_ = 0;
  bool wantsFullScreenLayout_ = false;
  std::shared_ptr<platform::ScrollView> horizontalScrollView_;
  std::shared_ptr<platform::View> horizontalScrollViewContainer_;
  std::shared_ptr<GVPassthroughScrollView> verticalScrollView_;
  std::shared_ptr<platform::ImageView> topArrowImageView_;
  std::vector<std::shared_ptr<GVCardViewController>> cards_;
  platform::Rect oldBounds_;
  std::shared_ptr<ScrollDelegate> scrollDelegate_;
};
