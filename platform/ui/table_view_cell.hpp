#pragma once
// A row of a table: a content view holding the text label, the detail label and the image view
// (made on first use, placed by the cell's style), an accessory at the trailing edge (a drawn
// glyph by type, or the owner's own view), background and selected-background views, the
// selection look, and the delete control and confirmation button of editing. Cells are reused:
// a cell with a reuse identifier that scrolls away is kept by its table and handed out again
// after prepareForReuse. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class TableView;

enum TableViewCellStyle : int {
  TableViewCellStyleDefault = 0,  // image, one label
  TableViewCellStyleValue1 = 1,   // label on the left, detail right-aligned on the right
  TableViewCellStyleValue2 = 2,   // small blue label on the left, detail next to it
  TableViewCellStyleSubtitle = 3, // label with the detail under it
};

enum TableViewCellAccessoryType : int {
  TableViewCellAccessoryNone = 0,
  TableViewCellAccessoryDisclosureIndicator = 1,
  TableViewCellAccessoryDetailDisclosureButton = 2,
  TableViewCellAccessoryCheckmark = 3,
};

enum TableViewCellSelectionStyle : int {
  TableViewCellSelectionStyleNone = 0,
  TableViewCellSelectionStyleBlue = 1,
  TableViewCellSelectionStyleGray = 2,
};

enum TableViewCellEditingStyle : int {
  TableViewCellEditingStyleNone = 0,
  TableViewCellEditingStyleDelete = 1,
  TableViewCellEditingStyleInsert = 2,
};

enum TableViewCellSeparatorStyle : int {
  TableViewCellSeparatorStyleNone = 0,
  TableViewCellSeparatorStyleSingleLine = 1,
  TableViewCellSeparatorStyleSingleLineEtched = 2,
};

class TableViewCell : public View {
 public:
  static constexpr double kDefaultHeight = 44;
  static constexpr double kAccessoryWidth = 20;
  static constexpr double kEditingControlWidth = 38;

  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyleDefault, std::string reuseIdentifier = {});
  ~TableViewCell() override;

  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Called before the table hands the cell out again: clears the selection and the editing state.
  virtual void prepareForReuse();

  View& contentView() { return *contentView_; }
  // Made and added on first use.
  Label& textLabel();
  // Null for the default style, which has no detail.
  Label* detailTextLabel();
  ImageView& imageView();

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  // Shown instead of the accessory type's glyph.
  const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }
  int indentationLevel() const { return indentationLevel_; }
  void setIndentationLevel(int level) { indentationLevel_ = level; setNeedsLayout(); }

  bool isSelected() const { return selected_; }
  void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted, bool animated = false);

  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);
  // Whether the delete confirmation button shows (after a swipe or the delete control).
  bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
  Button* deleteConfirmationButton() const { return deleteButton_.get(); }

  void layoutSubviews() override;
  void drawRect(BitmapContext& context, const Rect& rect) override;
  void drawOverSubviews(BitmapContext& context, const Rect& rect) override;

  // Set by the table while the cell is one of its rows.
  TableView* tableView() const { return table_; }

  // A cell its table took off screen (a reload) still passes the touch that began in it to the
  // table, so the finger's lift reaches the row.
  Responder* nextResponder() const override;

 private:
  friend class TableView;
  void updateHighlightLook();
  void showDeleteConfirmation(const std::string& title);
  void hideDeleteConfirmation();
  Rect accessoryRect() const;

  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryNone;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<View> accessoryGlyph_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  std::shared_ptr<View> defaultSelectedBackground_;
  std::shared_ptr<View> deleteControl_;
  std::shared_ptr<Button> deleteButton_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyleBlue;
  int indentationLevel_ = 0;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;

  // Row decoration the table sets.
  TableView* table_ = nullptr;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyleSingleLine;
  Color separatorColor_ = Color::rgb255(200, 199, 204);
  double separatorLeftInset_ = 15;
  double separatorRightInset_ = 0;
  bool drawsTopSeparator_ = false;
};

}  // namespace platform
