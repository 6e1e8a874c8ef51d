#pragma once
// The gallery of the shared controls: one section per widget family, stacked in a scroll view
// (palette, stars, bubble buttons, token fields, page dots, navigation bars, toasts, alert,
// action sheets, the card panel over a map, segmented controls and progress bars, picture-and-text
// rows, styled list cells and buttons, the filter list), each in its states, and a row of buttons that run what moves: the elastic
// pop-in, the countdown alert, a full-screen sheet, a timed toast and the system sheet. The last
// index a sheet or alert reported shows in the status line. Main thread only.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/view_controller.hpp"

class WidgetGalleryViewController : public platform::ViewController {
 public:
  static constexpr double kWidth = 320;

  // The names `--gallery` accepts ("open-platform": the open platform's screens).
  static bool isGalleryName(std::string_view name) { return name == "widgets" || name == "open-platform"; }

  WidgetGalleryViewController();
  ~WidgetGalleryViewController() override;

  void loadView() override;

  // The section boxes in order, with their captions, for pictures of one family at a time.
  struct Section {
    std::string name;  // a file-name-safe name ("toasts")
    platform::View* box;
  };
  const std::vector<Section>& sections() const { return sections_; }
  platform::ScrollView* scrollView() const { return scroll_.get(); }
  platform::Label* statusLabel() const { return status_.get(); }
  // Shown in the status line by the sample delegates.
  void report(const std::string& text);

  // The actions of the last section, also reachable by tests.
  void popBubble();
  void showTimerAlert();
  void showFullScreenSheet();
  void showTimedToast();
  void showSystemSheet();
  // The picker sheet in cascade mode; the browser on the local service and on the legal page.
  void showPickerSheet();
  void openServicePage();
  void openLegalPage();

 private:
  class Delegates;
  platform::View& addSection(const std::string& name, const std::string& caption, double height);
  struct GalleryAction {
    const char* title;
    void (WidgetGalleryViewController::*run)();
  };
  // One 44-point row button per action, from the top of the box; the y below the last row.
  double addActionButtons(platform::View& box, std::span<const GalleryAction> actions);
  void buildPalette();
  void buildStars();
  void buildBubbleButtons();
  void buildTokenFields();
  void buildPageDots();
  void buildNavigationBars();
  void buildToasts();
  void buildAlert();
  void buildActionSheets();
  void buildCardContainer();
  void buildSegmentedControls();
  void buildPicText();
  void buildTableStyling();
  void buildFilterList();
  void buildActions();
  // widget_gallery_text_sections.cpp
  class PickerReporter;
  void buildTextLabels();
  void buildRefreshHeaders();
  void buildPickerAndBrowser();
  void openBrowser(const std::string& url, const std::string& title);
  std::shared_ptr<PickerReporter> pickerReporter_;

  std::shared_ptr<platform::ScrollView> scroll_;
  std::shared_ptr<platform::Label> status_;
  std::shared_ptr<Delegates> delegates_;
  std::shared_ptr<platform::View> popTarget_;
  std::vector<Section> sections_;
  double contentHeight_ = 0;
};
