#pragma once
// The second screen of the demonstration, pushed from the first: a few facts about the sample
// data and a button back. Main thread only.
#include <memory>

#include "platform/ui/button.hpp"
#include "platform/ui/view_controller.hpp"

class DemoDetailsViewController : public platform::ViewController {
 public:
  DemoDetailsViewController();
  void loadView() override;
  platform::Button* backButton() const { return backButton_.get(); }

 private:
  std::shared_ptr<platform::Button> backButton_;
};
