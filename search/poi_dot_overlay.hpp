#pragma once
// POIDotOverlay: a small dot for every other place of the current keyword around the visible map,
// from scale level 11 on and while the last search answer carried marks. It asks only once the
// map has rested: every camera change restarts a one-second ticker, and the third tick after the
// last change sends the query (between two and three seconds after the map stopped). The places
// of the shown result page have numbered markers and get no dot. The marker whose mini callout is
// open survives a reload of the dots. Main thread only.
#include <memory>

#include "markers/place_marker_overlay.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/timer.hpp"
#include "search/poi_dot_data_manager.hpp"
#include "search/poi_search_data_manager.hpp"

class POIDotOverlay : public PlaceMarkerOverlay {
 public:
  static constexpr const char* kImageName = "marker_poi_sub.png";
  static constexpr int32_t kMinimumScale = 11;

  // Over the shared managers, or the given ones.
  explicit POIDotOverlay(std::shared_ptr<POISearchDataManager> search = nullptr,
                         std::shared_ptr<POIDotDataManager> dots = nullptr);
  ~POIDotOverlay() override;

  int type() const override { return GVOverlayTypePOIDot; }
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;
  void setHidden(bool hidden) override;

  // Every camera change (the main screen calls it); the flag is not used.
  void mapPositionChanged(bool scaleChanged);
  void handlePOIResultChanged(const platform::Notification& notification);
  void handleDotResultChanged(const platform::Notification& notification);

  void queryDotsAfterDelay();
  void startTimer();
  void stopTimer();
  void timerProc();
  virtual void queryDots();

  bool isTimerRunning() const { return timer_ != nullptr; }
  int32_t timerCount() const { return timerCount_; }
  int32_t lastTimerCount() const { return lastTimerCount_; }

 private:
  int32_t mapScale() const;
  bool dotsWanted() const;

  std::shared_ptr<POISearchDataManager> search_;
  std::shared_ptr<POIDotDataManager> dots_;
  std::shared_ptr<platform::Timer> timer_;
  int32_t timerCount_ = 0;
  int32_t lastTimerCount_ = 0;
  platform::ObserverToken dotChanged_, resultChanged_;
};
