#pragma once
// An action sheet carrying a picker wheel under a toolbar with Cancel and Done. Mode 0 shows
// independent columns (`content` is an array of columns of strings); mode 1 a two-level cascade
// (`content` is [groups, entries of each group]). Disabled entries (mode 0) are drawn grey and
// the wheel moves off them to the nearest enabled entry. Initial selections are matched by text,
// also with "全部" in front. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/index_path.hpp"
#include "platform/ui/picker_view.hpp"

class GVPickerActionSheet;

class GVPickerActionSheetDelegate : public platform::ActionSheetDelegate {
 public:
  virtual void pickerActionSheetDidCancel(GVPickerActionSheet& sheet) {}
  virtual void pickerActionSheetDidPickItems(GVPickerActionSheet& sheet, const std::vector<std::string>& items) {}
};

class GVPickerActionSheet : public platform::ActionSheet,
                            public platform::PickerViewDataSource,
                            public platform::PickerViewDelegate {
 public:
  static constexpr double kRowHeight = 40;
  static constexpr double kToolbarHeight = 44;

  explicit GVPickerActionSheet(std::weak_ptr<GVPickerActionSheetDelegate> delegate);

  const platform::Value& content() const { return content_; }
  void setContent(platform::Value content) { content_ = std::move(content); }
  int mode() const { return mode_; }
  void setMode(int mode) { mode_ = mode; }
  // Index paths of (row, section = column); unset is not the same as empty for the cascade.
  const std::optional<platform::IndexPaths>& disabledItems() const { return disabledItems_; }
  void setDisabledItems(std::optional<platform::IndexPaths> items) { disabledItems_ = std::move(items); }
  const std::vector<std::string>& initialFocus() const { return initialFocus_; }
  void setInitialFocus(std::vector<std::string> focus) { initialFocus_ = std::move(focus); }
  platform::PickerView* pickerView() const { return picker_.get(); }

  void showInView(platform::View& view) override;
  // The sheet shows only in a view.
  void showFromBarButtonItem(platform::BarButtonItem&, bool) override {}
  void showFromRect(const platform::Rect&, platform::View&, bool) override {}
  void showFromTabBar(platform::View&) override {}
  void showFromToolbar(platform::View&) override {}

  void layoutViewInRect(const platform::Rect& rect);
  // Whether content, mode and disabled items fit together; a single column switches to mode 0.
  bool isValidate();
  // The nearest enabled entry for a disabled one (below first, then above), or nothing.
  std::optional<platform::IndexPath> reselectedForItem(const platform::IndexPath& item) const;
  void smartSelectIndex(int row, int component);
  void initialiseSelections();
  void handleLeftButton();
  void handleRightButton();
  // The picked strings Done reports.
  std::vector<std::string> pickedItems() const;

  // Picker data source and delegate.
  int numberOfComponentsInPickerView(platform::PickerView& picker) override;
  int pickerViewNumberOfRowsInComponent(platform::PickerView& picker, int component) override;
  std::optional<double> pickerViewRowHeightForComponent(platform::PickerView& picker, int component) override;
  std::optional<double> pickerViewWidthForComponent(platform::PickerView& picker, int component) override;
  std::shared_ptr<platform::View> pickerViewViewForRow(platform::PickerView& picker, int row, int component,
                                                       std::shared_ptr<platform::View> reusingView) override;
  void pickerViewDidSelectRow(platform::PickerView& picker, int row, int component) override;

 private:
  std::shared_ptr<GVPickerActionSheetDelegate> pickerDelegate() const;
  bool isDisabled(int row, int component) const;
  int columnLength(int component) const;
  // The entries of the group chosen in column 0 (mode 1).
  const platform::Value& chosenGroupEntries() const;
  int selectedRow(int component) const;

  platform::Value content_;
  int mode_ = 0;
  std::optional<platform::IndexPaths> disabledItems_;
  std::vector<std::string> initialFocus_;
  std::shared_ptr<platform::PickerView> picker_;
};
