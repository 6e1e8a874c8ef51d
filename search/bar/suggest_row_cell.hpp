#pragma once
// SuggestRowCell: a row of the suggestion list and of the commonly-used page: an icon (tag 101)
// that tells favourite, history and online suggestion apart, the name (102), the address (103,
// empty for a typed word: the name then sits in the middle of the row) and an arrow (104) that
// copies the row's word into the search field. Reused under the identifier "SuggestionCell".
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/table_view_cell.hpp"

class SuggestRowCell : public platform::TableViewCell {
 public:
  enum class Icon { Favorite, History, Suggestion };
  static constexpr const char* kReuseIdentifier = "SuggestionCell";
  // The arrow of row `index` (-1: a row without arrow) with the row's name.
  using ArrowAction = std::function<void(int index, const std::string& name)>;

  static std::shared_ptr<SuggestRowCell> dequeue(platform::TableView& tableView, ArrowAction arrow);
  // The one row of an empty list: `text` centred in grey, 8 points down, not selectable.
  static std::shared_ptr<platform::TableViewCell> promptCell(std::string_view text);
  SuggestRowCell();

  // A negative index hides the arrow.
  void show(const std::string& name, const std::string& addr, Icon icon, int index);
  platform::Label& nameLabel() { return *name_; }
  platform::Label& addressLabel() { return *address_; }
  platform::Button& arrowButton() { return *arrow_; }
  platform::View& iconView() { return *icon_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::View> icon_;
  std::shared_ptr<platform::Label> iconMark_;
  std::shared_ptr<platform::Label> name_;
  std::shared_ptr<platform::Label> address_;
  std::shared_ptr<platform::Button> arrow_;
  ArrowAction action_;
  int index_ = -1;
};
