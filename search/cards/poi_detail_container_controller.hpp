#pragma once
// POIDetailContainerController: the strip of place cards over the main map. It owns one
// GVCardContainerView and feeds it one POIMiniCardViewController per place (the search results, so
// the user pages from one to the next, or a single place), keeps the map in step with the
// selected card (centred on it, its marker selected 0.4 s after a focus) and tells the main map
// screen by notifications when the strip shows, expands or hides.
//
// The places are the markers' models (GVPlaceAnnotation), so that a focus request names the very
// model an overlay shows. The card controllers only grow in number: surplus ones wait for reuse.
//
// Main thread only. The main map screen makes it once and keeps it for its life.
#include <memory>
#include <string_view>
#include <vector>

#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_card_container_view.hpp"

class POIMiniCardViewController;

inline constexpr std::string_view GVPOIMiniDetailDidShowNotification = "GVPOIMiniDetailDidShowNotification";
inline constexpr std::string_view GVPOIMiniDetailDidExpandNotification = "GVPOIMiniDetailDidExpandNotification";
inline constexpr std::string_view GVPOIMiniDetailDidHideNotification = "GVPOIMiniDetailDidHideNotification";
// Dragging the strip to another card while it is mini.
inline constexpr std::string_view kPlaceCardDragStatisticsKey = "I_PM_C_D";

class POIDetailContainerController : public platform::ViewController, public GVCardContainerViewDataSource {
 public:
  static constexpr double kCardHeight = 84;
  static constexpr double kCalloutDelaySeconds = 0.4;

  POIDetailContainerController();
  ~POIDetailContainerController() override;

  // The view lets touches outside the cards through to the map beneath.
  void loadView() override;
  void viewDidLoad() override;

  // Shows the cards of the list (null or empty: the place alone) and selects the place's card.
  void setCurrentAnnotation(std::shared_ptr<GVPlaceAnnotation> place,
                            const std::vector<std::shared_ptr<GVPlaceAnnotation>>* annotations);
  // The place of the selected card (which is marked focused), or null.
  std::shared_ptr<GVPlaceAnnotation> currentAnnotation();
  const std::vector<std::shared_ptr<GVPlaceAnnotation>>& annotations() const { return annotations_; }
  const std::vector<std::shared_ptr<POIMiniCardViewController>>& cardViewControllers() const {
    return cardViewControllers_;
  }
  GVCardContainerView* cardContainerView() const { return cardContainerView_.get(); }

  void show();
  void hide();
  int32_t cardState() const { return cardContainerView_ ? cardContainerView_->state() : 0; }
  void restoreCardState(int32_t state);
  bool isShowingFullscreen();
  // Whether the strip is shown (its view loaded and not hidden).
  bool isShowing();

  void focusAnnotation(const std::shared_ptr<GVPlaceAnnotation>& place, bool animated);
  void showAnnotationCallout(const std::shared_ptr<GVPlaceAnnotation>& place);

  // GVCardContainerViewDataSource
  int32_t numberOfCardsInContainerView(GVCardContainerView& container) override;
  double containerViewHeightForCardAtColumn(GVCardContainerView& container, int32_t column) override;
  std::shared_ptr<GVCardViewController> containerViewViewForCardAtColumn(GVCardContainerView& container,
                                                                         int32_t column) override;
  void containerViewDidSelectCardViewController(GVCardContainerView& container, GVCardViewController* card,
                                                bool drag) override;
  void containerViewDidChangeState(GVCardContainerView& container, int32_t state, int32_t prevState,
                                   bool animated) override;

 private:
  void post(std::string_view name, std::any object = {});

  std::vector<std::shared_ptr<GVPlaceAnnotation>> annotations_;
  std::vector<std::shared_ptr<POIMiniCardViewController>> cardViewControllers_;
  std::shared_ptr<GVCardContainerView> cardContainerView_;
  GVCardViewController* curViewController_ = nullptr;
  bool didSnapshot_ = false;
  bool hasCallStateChange_ = false;
  std::vector<platform::ObserverToken> observers_;
};
