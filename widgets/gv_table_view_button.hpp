#pragma once
// A button placed in a table cell that carries the record it acts on (`context`, kept alive by
// the button). Its image darkens only while a finger is on it. Main thread only.
#include <any>
#include <memory>

#include "platform/ui/button.hpp"
#include "platform/ui/table_view_cell.hpp"

class GVTableViewButton : public platform::Button {
 public:
  explicit GVTableViewButton(const platform::Rect& frame = platform::Rect());

  const std::any& context() const { return context_; }
  void setContext(std::any context) { context_ = std::move(context); }
  // The table cell among the button's ancestors, stopping at a window; null when none.
  platform::TableViewCell* cell() const;

  static void enableAdjustImageWhenHighlighted(platform::Button& sender) { sender.setAdjustsImageWhenHighlighted(true); }
  static void disableAdjustImageWhenHighlighted(platform::Button& sender) { sender.setAdjustsImageWhenHighlighted(false); }

 private:
  std::any context_;
};
