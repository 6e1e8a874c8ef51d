#pragma once
// The pull-to-refresh header of a table: dragged past 86 points and released, it asks its
// delegate to refresh, spins while the data load and slides back when the owner reports the end
// of loading. The owner forwards its scroll view's scrolling, end of dragging and end of loading
// to the three refreshScrollView… calls. Main thread only.
#include <memory>

#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/view.hpp"

class GVRefreshTableHeaderView;

class RefreshTableHeaderDelegate {
 public:
  virtual ~RefreshTableHeaderDelegate() = default;
  virtual void refreshTableHeaderDidTriggerRefresh(GVRefreshTableHeaderView& header) = 0;
  virtual bool refreshTableHeaderDataSourceIsLoading(GVRefreshTableHeaderView& header) = 0;
  // Answered (true) by delegates that take refreshAutoSrollToTop.
  virtual bool respondsToRefreshAutoSrollToTop() const { return false; }
  virtual void refreshAutoSrollToTop() {}
};

class GVRefreshTableHeaderView : public platform::View {
 public:
  enum State : int { StateCreated = -1, StatePulling = 0, StateNormal = 1, StateLoading = 2 };
  static constexpr double kTriggerOffset = -86;
  static constexpr double kLoadingInsetCap = 60;
  static constexpr double kLoadingInset = 80;

  GVRefreshTableHeaderView(const platform::Rect& frame, const platform::Color& textColor);
  // Black text.
  static std::shared_ptr<GVRefreshTableHeaderView> initWithExFrame(const platform::Rect& frame);

  int state() const { return state_; }
  void setState(int state);

  void refreshScrollViewDidScroll(platform::ScrollView& scrollView);
  void refreshScrollViewDidEndDragging(platform::ScrollView& scrollView);
  void refreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView& scrollView);
  void refreshSrollToTop();

  std::weak_ptr<RefreshTableHeaderDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<RefreshTableHeaderDelegate> delegate) { delegate_ = std::move(delegate); }
  bool startHidde() const { return startHidde_; }
  void setStartHidde(bool startHidde) { startHidde_ = startHidde; }
  platform::Label* curLocationLabel() const { return curLocationLabel_.get(); }
  void setCurLocationLabel(std::shared_ptr<platform::Label> label) { curLocationLabel_ = std::move(label); }

  platform::Label* statusLabel() const { return statusLabel_.get(); }
  platform::ImageView* arrowImage() const { return arrowImage_.get(); }
  platform::ActivityIndicatorView* activityView() const { return activityView_.get(); }

 private:
  bool delegateIsLoading();

  std::weak_ptr<RefreshTableHeaderDelegate> delegate_;
  int state_ = StateCreated;
  bool startHidde_ = false;
  std::shared_ptr<platform::Label> curLocationLabel_;
  std::shared_ptr<platform::Label> statusLabel_;
  std::shared_ptr<platform::ImageView> arrowImage_;
  std::shared_ptr<platform::ActivityIndicatorView> activityView_;
  std::shared_ptr<platform::View> lineView_;
};
