#pragma once
// The pages of the taxi forms (the text order form, the hold-to-talk input panel, the tip
// selector, phone verification, the settings page, the terms page) as the taxi screen opens
// them. The forms plug their builders in at launch; until a builder is set its page is missing
// from this build and the taxi screen logs that instead of opening it.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/place/gv_point_info.hpp"
#include "platform/ui/view.hpp"
#include "platform/ui/view_controller.hpp"

// The hold-to-talk panel of the entrance state. It reports operation 1 to 4: 1 touched, 2 a
// recording long enough, 3 a recording too short, 4 the keyboard button.
class TaxiInputPanel : public platform::View {
 public:
  using View::View;
  using OperationHandler = std::function<void(int operation)>;
  // NO stops a recording under way (and its toast).
  virtual void setIsShowToast(bool show) = 0;
  virtual void setOperationHandler(OperationHandler handler) = 0;
};

// The tip selector of the confirm panel: index 0 to 3 (no tip, 5, 10, 20 yuan).
class TaxiTipSelector : public platform::View {
 public:
  // Tall enough for a segment's title above its coins and the ring round them.
  static constexpr double kHeight = 46;
  using View::View;
  virtual int selectedIndex() const = 0;
  virtual void setSelectedIndex(int index, bool animated) = 0;
};

// The terms page as made for one page: the view, and the call that scrolls its text back to the top.
struct TaxiTermsPage {
  std::shared_ptr<platform::View> view;
  std::function<void()> resetContentViewOffset;
};

struct TaxiFormScreens {
  // The text order form with its start and end, telling `committed` once the order was sent.
  std::function<std::shared_ptr<platform::ViewController>(std::shared_ptr<GVPointInfo> start,
                                                          std::shared_ptr<GVPointInfo> end,
                                                          std::function<void()> committed)>
      textOrderForm;
  std::function<std::shared_ptr<TaxiInputPanel>()> inputPanel;
  std::function<std::shared_ptr<TaxiTipSelector>()> tipSelector;
  // Phone verification, telling `verified` with the number.
  std::function<std::shared_ptr<platform::ViewController>(std::function<void(const std::string&)> verified)>
      loginPage;
  // The settings and history page, already asked for the history.
  std::function<std::shared_ptr<platform::ViewController>()> settingsPage;
  // The terms over a page's bounds; closing them names `observer`, the page that opened them.
  std::function<TaxiTermsPage(const platform::Rect& bounds, const void* observer)> provisionsView;
  // The verified phone number; nothing while unverified.
  std::function<std::optional<std::string>()> verifiedPhone;

  static TaxiFormScreens& shared();
  // Says in the log that the page is not in this build.
  static void logMissing(const char* page);
};
