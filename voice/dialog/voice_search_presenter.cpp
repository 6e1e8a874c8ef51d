#include "voice/dialog/voice_search_presenter.hpp"

#include "route/search/gv_route_edit_view_controller.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "voice/dialog/gv_voice_alert_view.hpp"

namespace {

// Hands the dialog's candidates to a screen that may have gone away meanwhile.
template <typename Screen>
class RecognizedPlaces final : public GVVoiceAlertViewDelegate {
 public:
  explicit RecognizedPlaces(std::weak_ptr<Screen> screen) : screen_(std::move(screen)) {}
  void audioRecognizeFinished(const std::vector<std::shared_ptr<GVPointInfo>>& results) override {
    if (const auto screen = screen_.lock()) screen->audioRecognizeFinished(results);
  }

 private:
  std::weak_ptr<Screen> screen_;
};

// The dialog does not own its delegate: the one shown last keeps its listener here.
std::shared_ptr<GVVoiceAlertViewDelegate>& currentListener() {
  static std::shared_ptr<GVVoiceAlertViewDelegate> listener;
  return listener;
}

template <typename Screen>
void presentDialog(Screen& screen, platform::View& host) {
  auto shared = std::static_pointer_cast<Screen>(screen.shared_from_this());
  currentListener() = std::make_shared<RecognizedPlaces<Screen>>(shared);
  const auto dialog = GVVoiceAlertView::initWithFrame(platform::Rect(0, 0, 230, 216));
  dialog->setDelegate(currentListener());
  dialog->showInView(host);
}

}  // namespace

void plugVoiceSearch() {
  POISearchController::setVoiceSearchPresenter(presentDialog<POISearchController>);
  GVRouteEditViewController::setVoiceInputPresenter(presentDialog<GVRouteEditViewController>);
}
