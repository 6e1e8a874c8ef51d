#pragma once
// JsonPOIInfo: the full place record. It keeps the route and place server's dictionary for one
// place as it arrived ("content"), wrapped in an outer dictionary that adds what the client knows
// itself: the display "name", the cloud favourite "id" and its "last_edit_time". Every property is
// read from those dictionaries on demand; a missing or wrong-typed value reads as nil, 0 or the
// stated default and never fails.
//
// The dictionaries are platform::Value, so a record and its copy never share nested containers.
// Records are handed around as std::shared_ptr (subclasses: the user's location, a friend's
// location, bus stations, street-view recommendations). Main thread only; no locking.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/zg_map_point.hpp"
#include "platform/foundation/value.hpp"

// Posted by setChanged with the record (std::shared_ptr<JsonPOIInfo>) as object.
inline constexpr std::string_view GVJsonPOIInfoInfoDidUpdateNotification = "GVJsonPOIInfoInfoDidUpdateNotification";
// The key under which saveToArray keeps the category inside the outer dictionary.
inline constexpr std::string_view POICategoryPersistentStoreKey = "POICategoryPersistentStoreKey";

class JsonPOIInfo : public std::enable_shared_from_this<JsonPOIInfo> {
 public:
  static constexpr const char* kUnknownPlaceName = "未知地点";

  // A record with an empty outer dictionary.
  JsonPOIInfo() = default;
  virtual ~JsonPOIInfo() = default;
  JsonPOIInfo(const JsonPOIInfo&) = delete;
  JsonPOIInfo& operator=(const JsonPOIInfo&) = delete;

  // A record around a service dictionary (see updateWithContent; the caller's dictionary gains an
  // empty "uid" when it had none).
  static std::shared_ptr<JsonPOIInfo> initWithContent(platform::Value& content);
  static std::shared_ptr<JsonPOIInfo> initWithContent(platform::Value&& content) { return initWithContent(content); }
  // A record that adopts a stored outer dictionary (favourites): a "content" kept as JSON text is
  // parsed, nulls removed, and replaces the text in the caller's dictionary too.
  static std::shared_ptr<JsonPOIInfo> initWithDictionary(platform::Value& dictionary);

  // Stores an empty "uid" in the given dictionary when it has none, then makes the outer
  // dictionary {"content": content, "name": content's "name"}; a previous id or edit stamp goes.
  void updateWithContent(platform::Value& content);
  void updateWithContent(platform::Value&& content) { updateWithContent(content); }

  // The outer dictionary and its content.
  const platform::Value& dictionary() const { return dictionary_; }
  void setDictionary(platform::Value dictionary) { dictionary_ = std::move(dictionary); }
  const platform::Value& content() const { return dictionary_["content"]; }
  // The content for editing; made an empty dictionary when there is none.
  platform::Value& mutableContent();

  // Stored fields.
  const std::optional<std::string>& imageFileName() const { return imageFileName_; }
  void setImageFileName(std::optional<std::string> name) { imageFileName_ = std::move(name); }
  const std::optional<std::string>& category() const { return category_; }
  void setCategory(std::optional<std::string> category) { category_ = std::move(category); }
  float angle() const { return angle_; }
  void setAngle(float angle) { angle_ = angle; }

  // Values of the content dictionary.
  std::string uid() const;
  // The outer "name"; "未知地点" when missing or empty.
  std::string name() const;
  // Stores into the outer "name"; nothing for nil.
  void setName(const std::optional<std::string>& name);
  // The content's "addr"; "" when missing.
  std::string addr() const;
  // Stores into the content's "addr"; nothing for nil.
  void setAddr(const std::optional<std::string>& addr);
  std::optional<std::string> phone() const;
  int poitype() const;
  // "公交站", "地铁站", "公交线路" for poitype 1, 2, 3; "" otherwise.
  std::string typeName() const;
  // As stored (text or number), server units.
  const platform::Value& pointx() const { return content()["pointx"]; }
  const platform::Value& pointy() const { return content()["pointy"]; }

  // richInfo values; nil or 0 unless "richInfo" is a dictionary.
  int cmtNum() const;
  int cmtLevel() const;
  int avPrice() const;
  const platform::Value& m_middle1() const { return richInfoValue("m_middle1"); }
  const platform::Value& m_middle2() const { return richInfoValue("m_middle2"); }
  const platform::Value& m_comment() const { return richInfoValue("m_comment"); }
  const platform::Value& m_intro() const { return richInfoValue("m_intro"); }
  const platform::Value& m_pic_id() const { return richInfoValue("m_pic_id"); }
  int m_has_rich() const;
  // The text when it is a non-empty string.
  std::optional<std::string> m_poiInfo() const;
  // The dictionary when it is one, else null.
  const platform::Value& m_best_comment() const;
  const platform::Value& m_coupon() const { return richInfoValue("m_coupon"); }
  // m_coupon "num" and "title", null unless m_coupon is a dictionary.
  const platform::Value& discountNumber() const { return m_coupon()["num"]; }
  const platform::Value& discountInfo() const { return m_coupon()["title"]; }
  bool isRich() const;

  const platform::Value& pic_url_prefix() const { return content()["pic_url_prefix"]; }
  const platform::Value& classTypePath() const { return content()["classes"]; }

  // Street view ("xpinfo"); nil or 0 unless "xpinfo" is a dictionary.
  std::optional<std::string> svid() const;
  int svsrc() const;
  const platform::Value& svPointx() const { return xpinfoValue("x"); }
  const platform::Value& svPointy() const { return xpinfoValue("y"); }
  bool hasStreetview() const;

  bool isSpecialPoi() const;

  // The favourite's cloud id and edit stamp (null when absent); nil removes the key.
  const platform::Value& identify() const { return dictionary_["id"]; }
  void setIdentify(const platform::Value& identify);
  const platform::Value& lastEditTime() const { return dictionary_["last_edit_time"]; }
  void setLastEditTime(const platform::Value& time);

  // Keeps only "content" and "name" of the outer dictionary.
  void removeServerInformation();

  // The annotation answers. coordinate: pointx and pointy read as 32-bit floats, truncated toward
  // zero and converted from server to client units.
  virtual _ZGMapPoint coordinate() const;
  virtual std::string title() const { return name(); }
  virtual std::string subtitle() const { return addr(); }
  std::string keyword() const { return name(); }
  // addr when non-empty, else typeName.
  std::string address() const;

  // The content as JSON text with every "&" written as "\u0026"; nothing when the content has no
  // JSON form.
  std::optional<std::string> jsonString() const;

  // A plain JsonPOIInfo (whatever this record's class) over a copy of the dictionaries, with the
  // same image name and category; angle 0.
  std::shared_ptr<JsonPOIInfo> copy() const;

  // Posts GVJsonPOIInfoInfoDidUpdateNotification with this record, whatever the flag.
  void setChanged(bool changed);

  // Appends the outer dictionary, with the category under POICategoryPersistentStoreKey, to the
  // array (which becomes an array when null).
  void saveToArray(platform::Value& array);
  // Adopts the dictionary at the index, taking the category from it and removing that key.
  // False, and nothing changed, when there is no dictionary at the index.
  bool loadFromArray(platform::Value& array, size_t index);

  // Equal when both have an id and the ids are equal, or else when the integer values of pointx
  // and of pointy are equal.
  bool isEqual(const JsonPOIInfo& other) const;

 private:
  const platform::Value& richInfoValue(std::string_view key) const;
  const platform::Value& xpinfoValue(std::string_view key) const;

  platform::Value dictionary_ = platform::Value::dictionary();
  std::optional<std::string> imageFileName_;
  std::optional<std::string> category_;
  float angle_ = 0;
};
