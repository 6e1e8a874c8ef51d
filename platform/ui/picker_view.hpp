#pragma once
// A picker: side-by-side wheels (components) of rows, one row of each chosen under the
// selection band across the middle. The data source gives the counts; the delegate gives each
// row's title or view (handed a view that scrolled away to reuse), the components' widths and
// row heights, and hears which row the user settled on. A wheel that is flicked coasts and then
// settles on the nearest row. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.hpp"

namespace platform {

class PickerView;
class PickerColumn;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int numberOfComponentsInPickerView(PickerView& pickerView) = 0;
  virtual int pickerViewNumberOfRowsInComponent(PickerView& pickerView, int component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::optional<double> pickerViewWidthForComponent(PickerView& pickerView, int component) { return std::nullopt; }
  virtual std::optional<double> pickerViewRowHeightForComponent(PickerView& pickerView, int component) { return std::nullopt; }
  virtual std::optional<std::string> pickerViewTitleForRow(PickerView& pickerView, int row, int component) { return std::nullopt; }
  // A view for the row; `reusingView` is one that scrolled away (or null). Null falls back to the title.
  virtual std::shared_ptr<View> pickerViewViewForRow(PickerView& pickerView, int row, int component,
                                                     std::shared_ptr<View> reusingView) {
    return nullptr;
  }
  virtual void pickerViewDidSelectRow(PickerView& pickerView, int row, int component) {}
};

class PickerView : public View {
 public:
  static constexpr double kDefaultHeight = 216;
  static constexpr double kDefaultRowHeight = 32;
  static constexpr double kSideMargin = 9;
  static constexpr double kComponentGap = 5;

  explicit PickerView(const Rect& frame = Rect(0, 0, 320, kDefaultHeight));
  ~PickerView() override;

  std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource) { dataSource_ = std::move(dataSource); reloadAllComponents(); }
  std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PickerViewDelegate> delegate) { delegate_ = std::move(delegate); reloadAllComponents(); }
  bool showsSelectionIndicator() const { return showsSelectionIndicator_; }
  void setShowsSelectionIndicator(bool shows) { showsSelectionIndicator_ = shows; setNeedsDisplay(); }

  int numberOfComponents() const { return static_cast<int>(columns_.size()); }
  int numberOfRowsInComponent(int component) const;
  Size rowSizeForComponent(int component) const;
  // The view showing a row when it is on screen, else null.
  View* viewForRow(int row, int component) const;

  void reloadAllComponents();
  void reloadComponent(int component);
  // Programmatic: the delegate does not hear of it. Out-of-range rows are clamped.
  void selectRow(int row, int component, bool animated);
  // -1 when the component has no rows (or does not exist).
  int selectedRowInComponent(int component) const;

  void layoutSubviews() override;
  void drawRect(BitmapContext& context, const Rect& rect) override;
  void drawOverSubviews(BitmapContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override { return {size.width, kDefaultHeight}; }

 private:
  friend class PickerColumn;
  void columnSettled(int component, int row);
  std::vector<double> componentWidths() const;

  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  bool showsSelectionIndicator_ = false;
  std::vector<std::shared_ptr<PickerColumn>> columns_;
};

}  // namespace platform
