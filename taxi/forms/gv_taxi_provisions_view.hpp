#pragma once
// GVTaxiProvisionsView: the full-page terms of the taxi service ("服务条款"), opened by the phone
// verification page and the cancel page. Its back item removes the page and posts
// GVTaxiProvisionsOkNotification with the observer it was made for as the object (a
// `const void*`), so that only that screen reacts. The observer is not owned.
// Main thread only.
#include <memory>
#include <string_view>

#include "platform/ui/text_view.hpp"
#include "platform/ui/view.hpp"

class GVNavigationBar;

inline constexpr std::string_view GVTaxiProvisionsOkNotification = "GVTaxiProvisionsOkNotification";

class GVTaxiProvisionsView : public platform::View {
 public:
  GVTaxiProvisionsView(const platform::Rect& frame, const void* observer);

  // Scrolls the text back to the top.
  void resetContentViewOffset();
  void handleOKButton();

  const void* observer() const { return observer_; }
  platform::TextView& contentTextView() { return *contentTextView_; }
  GVNavigationBar& navigationBar() { return *navigationBar_; }

  // The terms: an introduction and five clauses.
  static const std::string& provisionsText();

 private:
  const void* observer_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::TextView> contentTextView_;
};
