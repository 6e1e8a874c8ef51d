#pragma once
// MicroBlogDelegate: the composer that hands a post to the microblog manager hears how it goes.
// Every call comes on the main thread. An error's domain is the message to show, its code the
// reason; a failed HTTP request of a post comes without an error.
#include <optional>

#include "platform/foundation/error.hpp"

namespace platform {
class NavigationController;
}

class MicroBlogDelegate {
 public:
  virtual ~MicroBlogDelegate() = default;
  virtual void microBlogDidBegin() = 0;
  virtual void microBlogDidFinished() = 0;
  virtual void microBlogDidFailWithError(const std::optional<platform::Error>& error) = 0;
  virtual void microBlogDidCancel() = 0;
  // Where the manager pushes the login form (the sharing screen's navigation controller).
  virtual platform::NavigationController* microBlogNavigationController() = 0;
};
