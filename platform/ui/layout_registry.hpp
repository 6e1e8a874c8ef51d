#pragma once
// Named layouts that stand in for interface files: a screen or cell that loads its views "from a
// layout" gets a builder registered under the layout's name, which makes the views, sets their
// tags and images, and fills the owner's outlets. Building the same name twice makes two equal,
// independent trees.
//
// Register builders at start-up (or in a test's set-up); main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/responder.hpp"

namespace platform {

class View;

class LayoutRegistry {
 public:
  // Builds the layout's top view for `owner` (null for cells and other owner-less loads).
  using Builder = std::function<std::shared_ptr<View>(Responder* owner)>;

  static LayoutRegistry& shared();

  void registerLayout(std::string name, Builder builder);
  // A builder that fills the outlets of a known owner type; the owner it gets is null when the
  // load has no owner or one of another type.
  template <typename Owner>
  void registerLayoutFor(std::string name, std::function<std::shared_ptr<View>(Owner* owner)> builder) {
    registerLayout(std::move(name), [builder = std::move(builder)](Responder* owner) {
      return builder(dynamic_cast<Owner*>(owner));
    });
  }
  // The same, unless a layout of the name is registered already (a stand-in a test put there stays).
  void registerLayoutIfAbsent(std::string name, Builder builder) {
    if (!hasLayout(name)) registerLayout(std::move(name), std::move(builder));
  }
  template <typename Owner>
  void registerLayoutForIfAbsent(std::string name, std::function<std::shared_ptr<View>(Owner* owner)> builder) {
    if (!hasLayout(name)) registerLayoutFor<Owner>(std::move(name), std::move(builder));
  }
  void unregisterLayout(std::string_view name);
  bool hasLayout(std::string_view name) const;
  // The layout's views, or null (logged) when no layout has the name.
  std::shared_ptr<View> instantiate(std::string_view name, Responder* owner) const;

 private:
  std::map<std::string, Builder, std::less<>> builders_;
};

}  // namespace platform
