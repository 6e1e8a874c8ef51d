#pragma once
// FavoriteAddToController: adds a place to the favourites under a name the user types, or renames
// a favourite. Saving refuses an empty name ("名称不能为空") and one of blanks only ("名称不能全为
// 空格"); a rename to the same name changes nothing; otherwise the place is stored through the
// favourites' add-or-rename sequence ("收藏夹已满，请整理收藏夹后再试" when the store is full).
// The delegate hears when the screen is done (saved or left). Main thread only.
#include <memory>

#include "account/favorites/favorite_data_manager.hpp"
#include "core/place/json_poi_info.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class FavoriteAddToController;

class FavoriteAddToDelegate {
 public:
  virtual ~FavoriteAddToDelegate() = default;
  virtual void favoriteAddToFinished(FavoriteAddToController& controller) = 0;
};

class FavoriteAddToController : public platform::ViewController, public platform::TextFieldDelegate {
 public:
  explicit FavoriteAddToController(std::shared_ptr<FavoriteDataManager> manager = nullptr);

  void setInfo(std::shared_ptr<JsonPOIInfo> info) { info_ = std::move(info); }
  const std::shared_ptr<JsonPOIInfo>& info() const { return info_; }
  void setRenameMode(bool rename) { isRenameMode_ = rename; }
  bool isRenameMode() const { return isRenameMode_; }
  void setDelegate(std::weak_ptr<FavoriteAddToDelegate> delegate) { delegate_ = std::move(delegate); }
  // Without a delegate the screen pops itself when done.

  void viewDidLoad() override;
  // The save button (which counts "I_PD_FAV") and the return key.
  void handleSaveButton();
  bool save();
  void finish();
  bool textFieldShouldReturn(platform::TextField& field) override;

  platform::TextField* textName() const { return textName_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_; }
  // The last alert's message (empty when none was shown).
  const std::string& lastAlert() const { return lastAlert_; }

 private:
  void alert(const std::string& message);

  std::shared_ptr<FavoriteDataManager> manager_;
  std::shared_ptr<JsonPOIInfo> info_;
  bool isRenameMode_ = false;
  std::weak_ptr<FavoriteAddToDelegate> delegate_;
  std::shared_ptr<platform::TextField> textName_;
  GVNavigationBar* navigationBar_ = nullptr;
  std::string lastAlert_;
};
