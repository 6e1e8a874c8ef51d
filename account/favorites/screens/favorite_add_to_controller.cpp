/*
 * Builds a one-field name form and turns what is typed into a stored favourite. The save button
 * and the return key both end in save(), which checks the text, hands place and name to the
 * manager, and calls finish() only on success; the back button calls finish() directly. The place
 * and the rename flag must be set before the view loads, since the title and the field's first
 * text are read from them there.
 */
#include "account/favorites/screens/favorite_add_to_controller.hpp"

#include "platform/foundation/text.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

FavoriteAddToController::FavoriteAddToController(std::shared_ptr<FavoriteDataManager> manager)
    : ViewController("FavoriteAddToLayout"),
      manager_(manager ? std::move(manager) : FavoriteDataManager::defaultManager()) {}

void FavoriteAddToController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  auto bar = GVNavigationBar::navigationBarWithView(root);
  navigationBar_ = bar.get();
  // The bar's handlers hold the screen weakly, so a button it owns does not keep it alive in a
  // cycle.
  std::weak_ptr<ViewController> weak = weak_from_this();
  const auto self = [weak] { return std::static_pointer_cast<FavoriteAddToController>(weak.lock()); };
  bar->setRightBarButtonItem("保存", this, [self](Control&, const Event*) {
    if (auto s = self()) s->handleSaveButton();
  });
  bar->setTitle(isRenameMode_ ? "重命名" : "添加到收藏");
  std::string back = "返回";
  if (NavigationController* navigation = navigationController()) {
    const auto& stack = navigation->viewControllers();
    // The back button takes the title of the screen beneath: in a stack of 3 that is index 1. With
    // no such screen, or an untitled one, it stays "返回".
    if (stack.size() >= 2) {
      const std::string previous = stack[stack.size() - 2]->title();
      if (!previous.empty()) back = previous;
    }
  }
  bar->setBackBarButtonItem(back, this, [self](Control&, const Event*) {
    if (auto s = self()) s->finish();
  });
  auto field = std::make_shared<TextField>(Rect(10, bar->frame().maxY() + 16, root.bounds().width() - 20, 40));
  field->setBackgroundColor(Color::whiteColor());
  field->setFont(Font::systemFont(17));
  field->setText(info_ ? info_->name() : std::string());
  field->setReturnKeyType(ReturnKeyDone);
  field->setDelegate(std::static_pointer_cast<FavoriteAddToController>(shared_from_this()));
  root.addSubview(field);
  textName_ = field;
  field->becomeFirstResponder();
}

bool FavoriteAddToController::textFieldShouldReturn(TextField&) {
  save();
  return true;
}

void FavoriteAddToController::handleSaveButton() {
  GVUserActionStatistics::accumulate("I_PD_FAV");
  save();
}

void FavoriteAddToController::alert(const std::string& message) {
  lastAlert_ = message;
  auto view = std::make_shared<AlertView>("", message, std::weak_ptr<AlertViewDelegate>(), "我知道了");
  view->show();
}

bool FavoriteAddToController::save() {
  if (!info_ || !textName_) return false;
  const std::string& typed = textName_->text();
  if (typed.empty()) {
    textName_->becomeFirstResponder();
    alert("名称不能为空");
    return false;
  }
  // Text that was typed but trims to nothing, such as two spaces, gets its own message. The
  // trimmed name is the one compared and stored, so " Home " is saved as "Home".
  const std::string name = trimWhitespaceAndNewlines(typed);
  if (name.empty()) {
    textName_->becomeFirstResponder();
    alert("名称不能全为空格");
    return false;
  }
  if (isRenameMode_ && name == info_->name()) {
    finish();
    return true;
  }
  // A refused store leaves the screen open with the typed text, so the user can try again.
  if (!manager_->addOrRenamePOI(*info_, name)) {
    alert("收藏夹已满，请整理收藏夹后再试");
    return false;
  }
  finish();
  return true;
}

void FavoriteAddToController::finish() {
  // The delegate or the pop may drop the last other reference to this screen, so one is held until
  // the call returns.
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) {
    delegate->favoriteAddToFinished(*this);
  } else if (NavigationController* navigation = navigationController()) {
    navigation->popViewControllerAnimated(true);
  }
}
