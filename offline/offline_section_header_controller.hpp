#pragma once
// The header of a province section in the offline city list: its background, the province's name
// and the arrow that shows whether the section is open. Its views come from the layout
// "OfflineSectionHeader". Main thread only.
#include <memory>
#include <string_view>

#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view_controller.hpp"

class OfflineSectionHeaderController : public platform::ViewController {
 public:
  static constexpr std::string_view kLayout = "OfflineSectionHeader";
  static constexpr double kHeight = 60;

  void loadView() override;

  // Outlets, filled by the layout.
  std::shared_ptr<platform::ImageView> backgroundImageView;
  std::shared_ptr<platform::Label> labelTitle;
  std::shared_ptr<platform::ImageView> imageViewCollapse;
};

// Registers the offline list's layouts: the screen "OfflineDataViewLayout", "OfflineSectionHeader"
// and the row "OfflineDataCell".
// Before the list loads; a layout already registered stays.
void registerOfflineListLayouts();
