#pragma once
// The message objects that app-to-app requests carry, with their keyed coding (the class names and
// keys travel in the archive, so the maker's apps decode them by name) and their size checks.
// Sizes are bytes for data and UTF-16 units for text; a missing value has length 0.
//
// Plain records; any thread.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"

inline constexpr size_t kCorvathMessageFieldLimit = 1048576;
inline constexpr size_t kCorvathImageDataLimit = 10485760;

class CorvathBaseMessageObj {
 public:
  virtual ~CorvathBaseMessageObj() = default;
  explicit CorvathBaseMessageObj(int32_t version = 0) : nVersion(version) {}

  int32_t nVersion = 0;
  std::string sName;
  platform::Value dictExpandInfo;  // a dictionary or null

  virtual std::string className() const { return "CorvathBaseMessageObj"; }
  virtual bool isVaild() const;
  // The object in the keyed archive's Value form, base fields first.
  virtual platform::Value archive() const;

  // The object an archive's Value describes (by its decoded class); nothing for another kind.
  static std::shared_ptr<CorvathBaseMessageObj> fromArchive(const platform::Value& object);

 protected:
  platform::Value archiveBase(const std::string& name, std::initializer_list<std::string> chain) const;
  void readBase(const platform::Value& object);
};

class CorvathTextMessageObjV1 : public CorvathBaseMessageObj {
 public:
  CorvathTextMessageObjV1() : CorvathBaseMessageObj(0) {}
  // Kind 0 and the text kept.
  explicit CorvathTextMessageObjV1(std::string text) : CorvathBaseMessageObj(0), sText(std::move(text)) {}
  std::string sText;
  std::string className() const override { return "CorvathTextMessageObjV1"; }
  bool isVaild() const override;
  bool isValid() const { return isVaild(); }
  platform::Value archive() const override;
};

class CorvathImageMessageObjV1 : public CorvathBaseMessageObj {
 public:
  CorvathImageMessageObjV1() : CorvathBaseMessageObj(1) {}
  static std::shared_ptr<CorvathImageMessageObjV1> initWithImageData(platform::Data data);
  static std::shared_ptr<CorvathImageMessageObjV1> initWithImageUrl(std::string url);
  static std::shared_ptr<CorvathImageMessageObjV1> initWithType(int32_t type);

  platform::Data dataImage;
  std::string sUrl;
  platform::Data dataThumbImage;
  std::string sDescription;
  float imageWidth = 0, imageHeight = 0;
  int32_t nType() const { return nType_; }

  std::string className() const override { return "CorvathImageMessageObjV1"; }
  bool isVaild() const override;
  platform::Value archive() const override;
  void read(const platform::Value& object);

 private:
  int32_t nType_ = 0;
};

class CorvathAudioMessageObjV1 : public CorvathBaseMessageObj {
 public:
  CorvathAudioMessageObjV1() : CorvathBaseMessageObj(2) {}
  std::string sUrl, sImagePreviewUrl;
  platform::Data dataImagePreview;
  std::string sDescription;
  std::string className() const override { return "CorvathAudioMessageObjV1"; }
  bool isVaild() const override;
  platform::Value archive() const override;
  void read(const platform::Value& object);
};

class CorvathVideoMessageV1 : public CorvathBaseMessageObj {
 public:
  CorvathVideoMessageV1() : CorvathBaseMessageObj(3) {}
  static std::shared_ptr<CorvathVideoMessageV1> initWithVideoUrl(std::string url, int32_t type);
  std::string sUrl;
  std::string sImagePreviewUrl;
  platform::Data dataImagePreview;
  std::string sDescription;
  int32_t nType() const { return nType_; }
  std::string className() const override { return "CorvathVideoMessageV1"; }
  bool isVaild() const override;
  platform::Value archive() const override;
  void read(const platform::Value& object);

 private:
  int32_t nType_ = 0;
};

// Holds one payload: an image or a video address, never both.
class CorvathImageAndVideoMessageObjV1 : public CorvathBaseMessageObj {
 public:
  CorvathImageAndVideoMessageObjV1() : CorvathBaseMessageObj(4) {}
  static std::shared_ptr<CorvathImageAndVideoMessageObjV1> initWithMessage(const platform::Data& imageData, const std::string& videoUrl);
  const std::shared_ptr<CorvathImageMessageObjV1>& objImageMessage() const { return image_; }
  const std::shared_ptr<CorvathVideoMessageV1>& objVideoMessage() const { return video_; }
  void setObjImageMessage(std::shared_ptr<CorvathImageMessageObjV1> image);
  void setObjVideoMessage(std::shared_ptr<CorvathVideoMessageV1> video);
  void setDataImage(const platform::Data& data);
  void setVideoUrl(const std::string& url);

  std::string className() const override { return "CorvathImageAndVideoMessageObjV1"; }
  bool isVaild() const override;
  platform::Value archive() const override;
  void read(const platform::Value& object);

 private:
  std::shared_ptr<CorvathImageMessageObjV1> image_;
  std::shared_ptr<CorvathVideoMessageV1> video_;
};

// Whether the bytes decode as an image (PNG or JPEG).
bool corvathDataIsImage(const platform::Data& data);
