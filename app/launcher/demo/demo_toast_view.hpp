#pragma once
// A short message over the screen: a dark rounded panel with white text that fades away by
// itself. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"

class DemoToastView : public platform::View {
 public:
  static constexpr double kFadeSeconds = 0.3;

  DemoToastView();
  ~DemoToastView() override;

  // Shows the message centred in `host` (added to it) for `seconds`, then fades out and leaves it.
  void showInView(platform::View& host, const std::string& message, double seconds);
  const std::string& message() const { return label_->text(); }
  bool isShowing() const { return superview() != nullptr; }

 private:
  std::shared_ptr<platform::Label> label_;
};
