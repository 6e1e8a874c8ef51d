#pragma once
// The splash adverts: the pictures the statistics server announces, each with an hour window
// (yyyyMMddHH numbers), downloaded once into the splash directory ("pic%d") and chosen at launch.
// The list lives in "advpicdata.archive", a keyed archive whose root is the list of AdvSplashData
// objects under their coding keys; a damaged archive reads as an empty list. A downloaded body that is not
// a PNG or JPEG picture is refused and the record stays not downloaded.
//
// Main thread only; removals and the archive write hold the list's lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "platform/foundation/value.hpp"

// One announced picture.
struct AdvSplashData {
  int64_t startTime = 0;   // "startTime": the first hour of display
  int64_t endTime = 0;     // "endTime": the end hour
  std::string picUrl;      // "picUrl"
  std::string picPath;     // "picPath": empty before the download
  bool isDownLoaded = false;  // "isDownLoaded"

  // The record as an archived AdvSplashData object.
  platform::Value archived() const;
  // Nothing when the object lacks a field or holds one of the wrong kind.
  static std::shared_ptr<AdvSplashData> fromArchived(const platform::Value& value);
};

class AdvSplashManager final : public GVConnectionItemDelegate,
                               public std::enable_shared_from_this<AdvSplashManager> {
 public:
  static std::shared_ptr<AdvSplashManager> defaultManager();
  // A manager of its own splash directory (tests): loads the archive and chooses the picture.
  static std::shared_ptr<AdvSplashManager> create(std::string splashDirectory);
  explicit AdvSplashManager(std::string splashDirectory);

  std::vector<std::shared_ptr<AdvSplashData>>& mPicArray() { return mPicArray_; }
  // The chosen picture's path; empty when none.
  const std::string& mValidPicPath() const { return mValidPicPath_; }
  bool containsPicture(const std::string& url) const;

  void getImageConfig();
  void loadFromArchive();
  void saveToArchive();

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&, const platform::Error&) override {}

  std::string archivePath() const;

 private:
  // Drops ended records and chooses the picture of the current hour.
  void chooseValidPicture();
  std::string picturePathFor(size_t index) const;
  bool isOwnPicturePath(const std::string& path) const;

  std::string splashDirectory_;
  std::vector<std::shared_ptr<AdvSplashData>> mPicArray_;
  std::string mValidPicPath_;
  std::mutex listMutex_;
  GVScopedRequester requester_{this};
};
