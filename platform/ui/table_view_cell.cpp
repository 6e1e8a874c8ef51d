/*
 * Builds and lays out one table row: a content view holding labels and an image, an accessory at
 * the right, the controls for deleting, and the selected look behind the content. Parts are
 * created when first needed, and adding or removing one requests a layout, so layoutSubviews is
 * the single place that divides up the row's width. Selection and highlight are separate flags
 * that updateHighlightLook merges into one appearance. Taps on the cell's buttons go to the table
 * through table_, which may be null and is checked at each use. The cell asks the table for its
 * editing style, so table_ has to be set before editing is turned on.
 */
#include "platform/ui/table_view_cell.hpp"

#include <algorithm>

#include "platform/graphics/font.hpp"
#include "platform/ui/table_view.hpp"

namespace platform {

namespace {

const Color kTint = Color::rgb255(0, 122, 255);
const Color kSelectionBlue = Color::rgb255(0, 122, 255);
const Color kSelectionGray = Color::rgb255(217, 217, 217);
const Color kDetailGray = Color::rgb255(142, 142, 147);
const Color kDeleteRed = Color::rgb255(255, 59, 48);

// The glyph of a disclosure indicator or a checkmark.
class AccessoryGlyph : public View {
 public:
  // The 20 by 20 frame is both the square drawRect's coordinates assume and the size accessoryRect
  // uses to place the glyph. It takes no touches itself, so a tap on it counts as a tap on the
  // row.
  explicit AccessoryGlyph(TableViewCellAccessoryType type) : View(Rect(0, 0, 20, 20)), type_(type) {
    setOpaque(false);
    setUserInteractionEnabled(false);
  }
  void drawRect(BitmapContext& c, const Rect&) override {
    c.save();
    c.setLineCap(LineCap::Round);
    c.setLineJoin(LineJoin::Round);
    c.beginPath();
    if (type_ == TableViewCellAccessoryCheckmark) {
      c.setStrokeColor(kTint);
      c.setLineWidth(2.2);
      c.moveTo({4, 10.5});
      c.lineTo({8, 14.5});
      c.lineTo({16, 5.5});
    } else {
      c.setStrokeColor(Color::rgb255(199, 199, 204));
      c.setLineWidth(2);
      c.moveTo({8, 5});
      c.lineTo({13, 10});
      c.lineTo({8, 15});
    }
    c.strokePath();
    c.restore();
  }

 private:
  TableViewCellAccessoryType type_;
};

// A round blue "i": the detail disclosure button's face.
ImageRef detailButtonImage(bool pressed) {
  auto c = BitmapContext::create({22, 22}, 2);
  Color ring = pressed ? Color::rgb255(0, 80, 180) : kTint;
  c->setStrokeColor(ring);
  c->setLineWidth(1.2);
  c->strokeEllipse(Rect(1.5, 1.5, 19, 19));
  c->setFillColor(ring);
  c->fillEllipse(Rect(10, 5.5, 2.2, 2.2));
  c->fillRect(Rect(10.1, 9, 2, 7.5));
  return c->makeImage();
}

// A red disc with a white bar: the delete control of a row in editing mode.
ImageRef deleteControlImage() {
  auto c = BitmapContext::create({22, 22}, 2);
  c->setFillColor(kDeleteRed);
  c->fillEllipse(Rect(1, 1, 20, 20));
  c->setFillColor(Color::whiteColor());
  c->fillRect(Rect(5.5, 10, 11, 2));
  return c->makeImage();
}

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, kDefaultHeight)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  setBackgroundColor(Color::whiteColor());
  contentView_ = std::make_shared<View>(bounds());
  // The content view stays clear so that the cell's white ground, or the background and selected
  // look inserted beneath it, show through.
  contentView_->setBackgroundColor(std::nullopt);
  contentView_->setOpaque(false);
  addSubview(contentView_);
}

TableViewCell::~TableViewCell() = default;

// Resets the states that belong to the row just left. Texts, image, accessory and editing state
// stay as they were, so whoever reuses the cell must set each of them again, including those the
// new row leaves empty.
void TableViewCell::prepareForReuse() {
  setSelected(false, false);
  setHighlighted(false, false);
  hideDeleteConfirmation();
}

// The label is made on first use and then kept, so a cell that never asks for it carries none. The
// white highlighted colour set here shows when updateHighlightLook highlights the label.
Label& TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setBackgroundColor(std::nullopt);
    textLabel_->setOpaque(false);
    textLabel_->setHighlightedTextColor(Color::whiteColor());
    bool small = style_ == TableViewCellStyleValue2;
    textLabel_->setFont(small ? Font::boldSystemFont(12) : Font::systemFont(style_ == TableViewCellStyleSubtitle ? 17 : 18));
    if (small) {
      textLabel_->setTextColor(kTint);
      textLabel_->setTextAlignment(TextAlignment::Right);
    }
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return *textLabel_;
}

// Returns null for the default style, which has no second label, so callers must check. Otherwise
// the label belongs to the cell and the pointer must not outlive it.
Label* TableViewCell::detailTextLabel() {
  if (style_ == TableViewCellStyleDefault) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setBackgroundColor(std::nullopt);
    detailTextLabel_->setOpaque(false);
    detailTextLabel_->setHighlightedTextColor(Color::whiteColor());
    switch (style_) {
      case TableViewCellStyleValue1:
        detailTextLabel_->setFont(Font::systemFont(17));
        detailTextLabel_->setTextColor(kDetailGray);
        detailTextLabel_->setTextAlignment(TextAlignment::Right);
        break;
      case TableViewCellStyleValue2:
        detailTextLabel_->setFont(Font::boldSystemFont(15));
        break;
      // The default style has already returned above, so the subtitle style lands here.
      default:
        detailTextLabel_->setFont(Font::systemFont(12));
        detailTextLabel_->setTextColor(kDetailGray);
        break;
    }
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_.get();
}

ImageView& TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    // Index 0 keeps the image beneath the labels even when they were created first.
    contentView_->insertSubview(imageView_, 0);
    setNeedsLayout();
  }
  return *imageView_;
}

// Replaces the built-in accessory. The detail type gets a real button that reports to the table;
// the other types get a passive glyph.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  if (type == accessoryType_) return;
  accessoryType_ = type;
  if (accessoryGlyph_) accessoryGlyph_->removeFromSuperview();
  accessoryGlyph_.reset();
  if (type == TableViewCellAccessoryDetailDisclosureButton) {
    auto button = std::make_shared<Button>(Rect(0, 0, 44, 44));
    button->setImage(detailButtonImage(false), ControlStateNormal);
    button->setImage(detailButtonImage(true), ControlStateHighlighted);
    button->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) {
      if (table_) table_->accessoryButtonTapped(*this);
    });
    accessoryGlyph_ = button;
  } else if (type != TableViewCellAccessoryNone) {
    accessoryGlyph_ = std::make_shared<AccessoryGlyph>(type);
  }
  // A custom accessory view takes precedence. The glyph is still built and kept, but stays out of
  // the view tree until setAccessoryView clears the custom view and adds it back.
  if (accessoryGlyph_ && !accessoryView_) addSubview(accessoryGlyph_);
  setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryGlyph_) {
    if (accessoryView_) {
      accessoryGlyph_->removeFromSuperview();
    } else {
      addSubview(accessoryGlyph_);
    }
  }
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  // Index 0 puts the background under the content view and also under a selected look that is
  // already showing.
  if (backgroundView_) insertSubview(backgroundView_, 0);
  setNeedsLayout();
}

// The look is recomputed at once: a lit cell shows the new view, or falls back to the default
// colour when the view is null.
void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  updateHighlightLook();
}

void TableViewCell::setSelected(bool selected, bool animated) {
  if (selected_ == selected) return;
  selected_ = selected;
  if (animated && !selected) {
    // A deselection fades out the selected look.
    View* shown = selectedBackgroundView_ ? selectedBackgroundView_.get() : defaultSelectedBackground_.get();
    // Fading makes sense only while the look is in this cell; otherwise the plain update below
    // handles the change.
    if (shown && shown->superview() == this) {
      auto keep = shown->retainedSelf();
      // The look is reused, so its alpha must return to 1 or the next selection would be
      // invisible. The completion recomputes from the flags as they then are, so a cell selected
      // again during the fade keeps its look. It holds the look strongly but the cell weakly, so a
      // cell destroyed meanwhile is skipped. White text stays white until the fade ends.
      View::animateWithDuration(0.3, [&] { shown->setAlpha(0); }, [weakCell = weak_from_this(), keep](bool) {
        keep->setAlpha(1);
        if (auto cell = std::static_pointer_cast<TableViewCell>(weakCell.lock())) cell->updateHighlightLook();
      });
      return;
    }
  }
  updateHighlightLook();
}

// Highlight is independent of selection: ending it on a selected cell leaves the cell lit.
void TableViewCell::setHighlighted(bool highlighted, bool) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  updateHighlightLook();
}

// Derives the whole appearance from the current state, so it can be called after any change. For
// example, a selected cell with gray style and no custom view is lit, gets the gray default view
// and keeps its text colour; with blue style the text turns white.
void TableViewCell::updateHighlightLook() {
  bool lit = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyleNone;
  std::shared_ptr<View> look = selectedBackgroundView_;
  if (!look && lit) {
    if (!defaultSelectedBackground_) defaultSelectedBackground_ = std::make_shared<View>();
    defaultSelectedBackground_->setBackgroundColor(selectionStyle_ == TableViewCellSelectionStyleGray ? kSelectionGray
                                                                                                   : kSelectionBlue);
    look = defaultSelectedBackground_;
  }
  // When the cell is not lit and has no custom view, look is null, and this line is what takes the
  // default view away.
  if (defaultSelectedBackground_ && defaultSelectedBackground_ != look) defaultSelectedBackground_->removeFromSuperview();
  if (look) {
    if (lit) {
      look->setFrame(bounds());
      // The order from back to front is background view, selected look, content view. Without a
      // background view the look goes to index 0, still behind the content.
      insertSubviewAbove(look, backgroundView_.get());
      if (!backgroundView_) insertSubview(look, 0);
    } else {
      look->removeFromSuperview();
    }
  }
  // White text over the blue look; the gray look keeps the text as it is.
  bool whiteText = lit && (selectedBackgroundView_ || selectionStyle_ == TableViewCellSelectionStyleBlue);
  // A custom selected background turns the text white even with the gray style. The image follows
  // lit alone, so it is highlighted under the gray look too.
  if (textLabel_) textLabel_->setHighlighted(whiteText);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(whiteText);
  if (imageView_) imageView_->setHighlighted(lit);
  setNeedsDisplay();
}

// Does nothing when the state is unchanged, so a cell put into editing without a table gets no
// delete control until editing is turned off and on again. Rows whose editing style is not delete
// enter editing without the control, but still lose their accessory, since accessoryRect returns
// null while editing.
void TableViewCell::setEditing(bool editing, bool animated) {
  if (editing_ == editing) return;
  editing_ = editing;
  if (!editing) hideDeleteConfirmation();
  bool wantsControl = editing && table_ &&
                      table_->editingStyleForCell(*this) == TableViewCellEditingStyleDelete;
  if (wantsControl && !deleteControl_) {
    auto control = std::make_shared<Button>(Rect(0, 0, kEditingControlWidth, kDefaultHeight));
    control->setImage(deleteControlImage(), ControlStateNormal);
    control->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) {
      if (table_) table_->deleteControlTapped(*this);
    });
    deleteControl_ = control;
    addSubview(deleteControl_);
  } else if (!editing && deleteControl_) {
    deleteControl_->removeFromSuperview();
    deleteControl_.reset();
  }
  if (animated) {
    // The layout is forced inside the block so that the frame changes happen there and are
    // animated; left pending, they would come later without animation.
    View::animateWithDuration(0.3, [this] {
      setNeedsLayout();
      layoutIfNeeded();
    });
  } else {
    setNeedsLayout();
  }
}

// A second call while the button shows is ignored, so the first title stays. The layout runs at
// once, giving the button its frame before this returns.
void TableViewCell::showDeleteConfirmation(const std::string& title) {
  if (deleteButton_) return;
  auto button = std::make_shared<Button>();
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(Color::whiteColor(), ControlStateNormal);
  button->titleLabel().setFont(Font::systemFont(17));
  button->setBackgroundColor(kDeleteRed);
  button->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) {
    if (table_) table_->commitDelete(*this);
  });
  deleteButton_ = button;
  addSubview(deleteButton_);
  setNeedsLayout();
  layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation() {
  if (!deleteButton_) return;
  deleteButton_->removeFromSuperview();
  deleteButton_.reset();
  setNeedsLayout();
}

// Gives the accessory's place, or a null rectangle when there is none or the cell is editing. In a
// 320 by 44 cell a 20-point glyph gets x = 320 - 10 - 20 = 290 and y = 12; the 44-point detail
// button has no margin and gets x = 276.
Rect TableViewCell::accessoryRect() const {
  const View* accessory = accessoryView_ ? accessoryView_.get() : accessoryGlyph_.get();
  if (!accessory || editing_) return Rect::null();
  Size s = accessory->frame().size;
  Rect b = bounds();
  double rightMargin = accessoryType_ == TableViewCellAccessoryDetailDisclosureButton && !accessoryView_ ? 0 : 10;
  return Rect(b.maxX() - rightMargin - s.width, (b.height() - s.height) / 2, s.width, s.height);
}

// A cell taken out of the view tree has no superview to continue the responder chain, so it passes
// events to its table directly.
Responder* TableViewCell::nextResponder() const {
  if (!superview() && table_) return table_;
  return View::nextResponder();
}

// Narrows the span from left to right as each control claims its part, gives the rest to the
// content view, then places image and labels inside that. The controls must therefore come first.
void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
  if (defaultSelectedBackground_) defaultSelectedBackground_->setFrame(b);

  double left = 0, right = b.width();
  if (deleteControl_) {
    deleteControl_->setFrame(Rect(0, 0, kEditingControlWidth, b.height()));
    left = kEditingControlWidth;
  }
  Rect accessory = accessoryRect();
  View* accessoryShown = accessoryView_ ? accessoryView_.get() : accessoryGlyph_.get();
  if (accessoryShown) {
    // Hiding rather than removing the accessory lets it return at the next layout after editing
    // ends.
    accessoryShown->setHidden(accessory.isNull());
    if (!accessory.isNull()) {
      accessoryShown->setFrame(accessory);
      right = accessory.x();
    }
  }
  if (deleteButton_) {
    Size title = deleteButton_->sizeThatFits(b.size);
    // The button is the title plus 30 points, but at least 64: a 40-point title gives 70, a
    // 20-point one still 64.
    double width = std::max(64.0, title.width + 30);
    deleteButton_->setFrame(Rect(b.maxX() - width, 0, width, b.height()));
    // The minimum matters because the accessory may already have moved the edge further left than
    // the button does.
    right = std::min(right, b.maxX() - width);
  }
  contentView_->setFrame(Rect(left, 0, std::max(0.0, right - left), b.height()));

  Rect content = contentView_->bounds();
  // Each indentation level adds 10 points to the 15-point margin, so level 2 starts at 35.
  double x = 15 + 10 * indentationLevel_;
  if (imageView_ && imageView_->image()) {
    Size s = imageView_->image()->size();
    // The image keeps its own size and is centred vertically; one taller than the row gets a
    // negative y and extends past both edges. A 40-point-wide image at level 0 moves the text to
    // 15 + 40 + 15 = 70.
    imageView_->setFrame(Rect(x, (content.height() - s.height) / 2, s.width, s.height));
    x += s.width + 15;
  } else if (imageView_) {
    imageView_->setFrame(Rect(x, 0, 0, 0));
  }
  // The right margin is 5 points beside a visible accessory, else 15. With the glyph at 290 and no
  // image, the text gets 290 - 15 - 5 = 270.
  double width = std::max(0.0, content.width() - x - (accessoryShown && !accessory.isNull() ? 5 : 15));
  // Measures with practically unlimited room, so a long text does not wrap and inflate the height.
  auto lineHeight = [](Label& l) { return l.sizeThatFits({1e6, 1e6}).height; };
  switch (style_) {
    case TableViewCellStyleSubtitle: {
      // The two lines are centred as one block: heights 21 and 15 in a 44-point row start at 4 and
      // 25. With no detail text, the main label takes the full height instead.
      if (textLabel_ && detailTextLabel_ && !detailTextLabel_->text().empty()) {
        double h1 = lineHeight(*textLabel_), h2 = lineHeight(*detailTextLabel_);
        double top = (content.height() - h1 - h2) / 2;
        textLabel_->setFrame(Rect(x, top, width, h1));
        detailTextLabel_->setFrame(Rect(x, top + h1, width, h2));
      } else if (textLabel_) {
        textLabel_->setFrame(Rect(x, 0, width, content.height()));
      }
      break;
    }
    case TableViewCellStyleValue1: {
      // The detail text gets its natural width first, up to all there is, and the main label has
      // what remains less an 8-point gap. With 270 available and an 80-point detail, the label
      // gets 182.
      double detailWidth = detailTextLabel_ ? std::min(width, detailTextLabel_->sizeThatFits({1e6, 1e6}).width) : 0;
      if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x + width - detailWidth, 0, detailWidth, content.height()));
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, std::max(0.0, width - detailWidth - 8), content.height()));
      break;
    }
    case TableViewCellStyleValue2: {
      // The fixed column makes the detail texts line up from row to row: with x at 15 they start
      // at 15 + 67 + 6 = 88.
      double labelWidth = 67;
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, labelWidth, content.height()));
      if (detailTextLabel_)
        detailTextLabel_->setFrame(Rect(x + labelWidth + 6, 0, std::max(0.0, width - labelWidth - 6), content.height()));
      break;
    }
    default:
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, width, content.height()));
      break;
  }
}

// Draws nothing beneath the subviews; separators are drawn in drawOverSubviews so that the content
// and the selected look cannot cover them.
void TableViewCell::drawRect(BitmapContext&, const Rect&) {}

void TableViewCell::drawOverSubviews(BitmapContext& context, const Rect&) {
  if (separatorStyle_ == TableViewCellSeparatorStyleNone) return;
  Rect b = bounds();
  context.save();
  constexpr double kHairline = 0.5;
  context.setFillColor(separatorColor_);
  // The line lies inside the cell's bottom edge, from 43.5 to 44 in a 44-point row, shortened by
  // the insets. The top separator below ignores the insets and spans the full width.
  context.fillRect(Rect(separatorLeftInset_, b.maxY() - kHairline, b.width() - separatorLeftInset_ - separatorRightInset_, kHairline));
  if (drawsTopSeparator_) context.fillRect(Rect(0, 0, b.width(), kHairline));
  if (separatorStyle_ == TableViewCellSeparatorStyleSingleLineEtched) {
    context.setFillColor(Color::whiteColor());
    // The etched style adds a white line directly above the coloured one, from 43 to 43.5 in the
    // same row.
    context.fillRect(Rect(separatorLeftInset_, b.maxY() - 2 * kHairline, b.width() - separatorLeftInset_ - separatorRightInset_, kHairline));
  }
  context.restore();
}

}  // namespace platform
