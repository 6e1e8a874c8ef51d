#pragma once
// FavoriteSynchronizeDelegate: hears the progress of a favourites cloud sync (the favourites
// screen). Main thread only.
#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"

class FavoriteSynchronizeDelegate {
 public:
  virtual ~FavoriteSynchronizeDelegate() = default;
  virtual void favoriteSynchronizeDidBegin() = 0;
  // {"SyncPOICount": n, "SyncRouteCount": 0}
  virtual void favoriteSynchronizeDidFinished(const platform::Value& result) = 0;
  virtual void favoriteSynchronizeDidFailWithError(const platform::Error& error) = 0;
  virtual void favoriteSynchronizeDidCancel() = 0;
};
