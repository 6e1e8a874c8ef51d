#pragma once
// FavoriteDataManager: the user's favourite places and routes for the whole process, in list
// order (oldest first), stored in the user folder; the cloud ids of places deleted or renamed
// locally since the last sync; whether the favourite stars show on the map; and the cloud sync
// that keeps the places in step with the user's favourites on the map user server.
//
// Files, in the user folder, each written whole and atomically (old or new, never torn):
//   "favorite.dat"   {"tag": "POIs", "version": "2.4", "fav_list": [outer dictionaries]}
//   "routes.idx"     archive: count byte, then each route's file name as an archive string
//   "<ms>.r"         archive: one data field, the route's JSON
//   "deletedIDs.dat", "renamedIDs.dat"   property lists {"POIs": [ids]}
// A "favorite.dat" that cannot be read is never written over: it is renamed aside to
// "favorite.dat.damaged-<seconds since 1970>" for the user, and the list starts empty.
//
// Limits: 1000 places, 100 routes. Main thread only; no lock (the shared instance is made once).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/favorites/favorite_cloud_account.hpp"
#include "account/favorites/favorite_synchronize_delegate.hpp"
#include "core/place/json_poi_info.hpp"
#include "platform/foundation/value.hpp"
#include "route/model/json_route.hpp"

// Posted with no object after the places were loaded or written and after `hidden` changed.
inline constexpr std::string_view GVFavoriteChangedNotification = "GVFavoriteChangedNotification";
// The user default of the last synchronisation with the cloud (a date); a change of account drops it.
inline constexpr std::string_view kFavoriteLastSyncTimeKey = "LastSyncTime";

class FavoriteDataManager : public std::enable_shared_from_this<FavoriteDataManager> {
 public:
  static constexpr size_t kMaximumPlaces = 1000;
  static constexpr size_t kMaximumRoutes = 100;
  static constexpr size_t kSyncBatch = 10;
  static constexpr const char* kPlacesFile = "favorite.dat";
  static constexpr const char* kRoutesIndexFile = "routes.idx";
  static constexpr const char* kDeletedIDsFile = "deletedIDs.dat";
  static constexpr const char* kRenamedIDsFile = "renamedIDs.dat";
  static constexpr const char* kDamagedSuffix = ".damaged-";
  // Sync steps (the account's step counter).
  enum SyncStep : int { SyncDelete = 1, SyncIdList = 2, SyncUpload = 3, SyncIdListAgain = 4, SyncDownload = 5, SyncDone = 6 };

  // The shared instance over the user directory.
  static std::shared_ptr<FavoriteDataManager> defaultManager();
  // A manager over a folder of its own (tests, and the shared instance).
  explicit FavoriteDataManager(std::filesystem::path folder);

  const std::filesystem::path& path() const { return folder_; }

  // ---- Files.
  void loadFromArchive();
  void saveToArchive();
  // The id files alone.
  void loadDeletedIDs();
  // The deleted and renamed ids: with the places in "favorite.dat" (one write, so a removal
  // never reaches the disk without the id the sync must delete), then the two id files.
  void saveDeletedIDs();
  // The places of a "favorite.dat"; a damaged file is set aside (see above).
  std::vector<std::shared_ptr<JsonPOIInfo>> loadPOIs(const std::filesystem::path& file);
  // As saveDeletedIDs, then GVFavoriteChangedNotification.
  void savePOIs();
  void loadRoutes(const std::filesystem::path& indexFile);
  void saveRoutes();
  // The damaged files set aside so far, newest last (for the user).
  std::vector<std::filesystem::path> damagedFiles() const;

  // ---- Places.
  long findPOI(const JsonPOIInfo& place) const;
  bool isPOIExist(const JsonPOIInfo& place) const { return findPOI(place) >= 0; }
  // NO at the limit, even when the place would replace an equal one; else replaces or appends.
  bool addPOI(std::shared_ptr<JsonPOIInfo> place);
  void addPOIs(const std::vector<std::shared_ptr<JsonPOIInfo>>& places);
  void addRenamePOIAtIndex(size_t index);
  // Remembers the cloud id as deleted, removes the place and writes "favorite.dat".
  void removePOIAtIndex(size_t index);
  // The add screen's sequence: an equal stored place is recorded as renamed and removed; the
  // copy gets `name`, loses its cloud information and is added; written on success. False (and
  // nothing added) when the store is full.
  bool addOrRenamePOI(const JsonPOIInfo& place, const std::string& name);
  // Forgets what came from the cloud account (another account signed in).
  void clearItemsWithIdentify();

  // ---- Routes.
  long findRoute(const JsonRoute& route) const;
  bool isRouteExist(const JsonRoute& route) const { return findRoute(route) >= 0; }
  bool addRoute(std::shared_ptr<JsonRoute> route);
  void removeRouteAtIndex(size_t index);

  const std::vector<std::shared_ptr<JsonPOIInfo>>& POIs() const { return POIs_; }
  void setPOIs(std::vector<std::shared_ptr<JsonPOIInfo>> places) { POIs_ = std::move(places); }
  const std::vector<std::shared_ptr<JsonRoute>>& routes() const { return routes_; }
  const std::vector<platform::Value>& deletedPOIIDs() const { return deletedPOIIDs_; }
  const std::vector<platform::Value>& renamePOIIDs() const { return renamePOIIDs_; }

  // ---- The stars on the map: the hook hides or shows the map's favourite overlay.
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden);
  static void setOverlayHider(std::function<void(bool hidden)> hider);

  // ---- Cloud sync (favorite_data_manager_sync.cpp).
  // The account the sync runs under (the login manager) and the opener of the login form, which
  // answers through KXLoginDidFinish / KXLoginDidCancel.
  void setCloudAccount(std::shared_ptr<FavoriteCloudAccount> account) { account_ = std::move(account); }
  void setLoginFormOpener(std::function<void(FavoriteDataManager&)> opener) { loginFormOpener_ = std::move(opener); }
  std::shared_ptr<FavoriteSynchronizeDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<FavoriteSynchronizeDelegate>& delegate) { delegate_ = delegate; }
  bool isSynchronizing() const { return isSynchronizing_; }
  // Starts a run under the messenger account; NO while one runs.
  bool synchronize();
  void backgroundSynchronize();
  // The messaging-app account a run may go under instead (null: none in this build).
  void setMessagingAppAccount(std::shared_ptr<FavoriteMessagingAppAccount> account) { peloryAccount_ = std::move(account); }
  // Starts a run under the messaging-app account; nothing while one runs. Without its map user
  // server session the account is asked to sign in there and no run starts: the favourites
  // screen starts it again once the session is there.
  void peloryFavoriteSynchronization();
  void peloryFavoriteBKSynchronization();
  // The run goes under the messaging-app account.
  bool isPeloryRun() const { return peloryRun_; }
  void synchronizeAfterLoginOK();
  void cancelSynchronize();
  void callBackOfFinishReceive(const platform::Data* data, const platform::Error* error);
  void KXLoginDidFinish();
  void KXLoginDidCancel();
  void showKXLogin();
  platform::Value syncResult() const;

  static bool isPOIOrRouteUpdatedInIdList(const JsonPOIInfo& place, const platform::Value& entries);
  static bool isPOIOrRouteUpdatedInList(const platform::Value& entry,
                                        const std::vector<std::shared_ptr<JsonPOIInfo>>& places);
  static bool isPOIOrRouteDeletedInIdList(const JsonPOIInfo& place, const platform::Value& entries);
  // A reply body: inflated, GB 18030 text, JSON; nothing when any step fails.
  static std::optional<platform::Value> readReply(const platform::Data& data);

 private:
  void setAside(const std::filesystem::path& file) const;
  struct PlacesFile {
    std::vector<std::shared_ptr<JsonPOIInfo>> places;
    std::optional<std::vector<platform::Value>> deleted, renamed;  // when the file carries them
  };
  PlacesFile readPlacesFile(const std::filesystem::path& file);
  // Removes the place and records its cloud id as deleted; writes nothing.
  void forgetPOIAtIndex(size_t index);
  // "favorite.dat": the places with the deleted and renamed ids.
  void writePlaces();
  void sendCurrentStep();
  // Resets the counters and the kept lists for a new run.
  void beginRun();
  // Performs the current step under the run's account.
  void continueRun();
  void finishRun(bool notify);
  int step() const;
  void setStep(int step);

  std::filesystem::path folder_;
  std::vector<std::shared_ptr<JsonPOIInfo>> POIs_;
  std::vector<std::shared_ptr<JsonRoute>> routes_;
  std::vector<platform::Value> deletedPOIIDs_;
  std::vector<platform::Value> renamePOIIDs_;
  bool hidden_ = false;

  std::shared_ptr<FavoriteCloudAccount> account_;
  std::shared_ptr<FavoriteMessagingAppAccount> peloryAccount_;
  bool peloryRun_ = false;
  std::function<void(FavoriteDataManager&)> loginFormOpener_;
  std::weak_ptr<FavoriteSynchronizeDelegate> delegate_;
  bool isSynchronizing_ = false;
  int deletedPOICount_ = 0;
  int renamedPOICount_ = 0;
  int localDeletedPOICount_ = 0;
  int uploadedPOICount_ = 0;
  int downloadedPOICount_ = 0;
  platform::Value jsonDetailOfidListFromKXCloud_;
  size_t startIdx_ = 0;
  std::vector<std::shared_ptr<JsonPOIInfo>> poiList_;  // the upload batch
  std::vector<platform::Value> idBatch_;               // the download batch
};
