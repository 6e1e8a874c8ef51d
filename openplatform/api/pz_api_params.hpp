/*
 * Gives each kind of API call its own set of typed accessors over the parameter store inherited
 * from PZAPIRequest. The application makes a record with dictionary(), fills it through the
 * setters, and toValue() then turns the store into a script dictionary. The records add no data
 * members of their own: two macros generate the accessors, which tie a C++ name to an API key. No
 * setter checks that a needed key is present or that values fit together, so a record carries just
 * what was set.
 */
#pragma once
// The parameter records with which an application fills an open API call: each is a request
// dictionary whose "param…" setters put the value under the API's key (nil removes it). They
// travel to the script as the dictionary of toValue() (a picture as JPEG bytes).
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "openplatform/api/pz_api_request.hpp"
#include "platform/foundation/value.hpp"

namespace platform {
// A declaration is enough here, since pictures are handled only through shared pointers.
class Image;
}

class PZAPIParamRecord : public PZAPIRequest {
 public:
  PZAPIParamRecord() : PZAPIRequest(std::string(), std::string()) {}
  // The record as a script dictionary: texts as texts, data as data, a picture as JPEG (0.4).
  platform::Value toValue() const;
};

// Makes a getter and a setter on one key: PZ_RECORD_TEXT(Con, "con") gives paramCon() and
// setParamCon(). The key is spelled out because it does not always follow from the name, as with
// ThirdSource and "third_source". Numbers such as coordinates and counts are passed as text too,
// so the caller formats them.
#define PZ_RECORD_TEXT(Name, key)                                                          \
  std::optional<std::string> param##Name() const { return textParam(key); }               \
  void setParam##Name(std::optional<std::string> value) { setTextParam(key, std::move(value)); }
// The record shares the picture and does not encode it; the JPEG is made anew on each toValue()
// call.
#define PZ_RECORD_IMAGE(Name, key)                                                                 \
  std::shared_ptr<const platform::Image> param##Name() const { return imageParam(key); }           \
  void setParam##Name(std::shared_ptr<const platform::Image> value) { setImageParam(key, std::move(value)); }

class PZAddTopicDic : public PZAPIParamRecord {
 public:
  // Gives shared ownership, which the inherited cancel() and apiBaseDidResponse() need for
  // shared_from_this(); a record on the stack would not do. The same holds for the other records'
  // dictionary().
  static std::shared_ptr<PZAddTopicDic> dictionary() { return std::make_shared<PZAddTopicDic>(); }
  PZ_RECORD_TEXT(Richtype, "richtype")
  PZ_RECORD_TEXT(Richval, "richval")
  PZ_RECORD_TEXT(Con, "con")
  PZ_RECORD_TEXT(Lbs_nm, "lbs_nm")
  PZ_RECORD_TEXT(Lbs_x, "lbs_x")
  PZ_RECORD_TEXT(Lbs_y, "lbs_y")
  PZ_RECORD_TEXT(ThirdSource, "third_source")
};

class PZAddOneBlogDic : public PZAPIParamRecord {
 public:
  static std::shared_ptr<PZAddOneBlogDic> dictionary() { return std::make_shared<PZAddOneBlogDic>(); }
  PZ_RECORD_TEXT(Title, "title")
  PZ_RECORD_TEXT(Content, "content")
};

// Priv, Question and Answer are independent texts here; setting one neither demands nor clears
// another.
class PZAddAlbumDic : public PZAPIParamRecord {
 public:
  static std::shared_ptr<PZAddAlbumDic> dictionary() { return std::make_shared<PZAddAlbumDic>(); }
  PZ_RECORD_TEXT(Albumname, "albumname")
  PZ_RECORD_TEXT(Albumdesc, "albumdesc")
  PZ_RECORD_TEXT(Priv, "priv")
  PZ_RECORD_TEXT(Question, "question")
  PZ_RECORD_TEXT(Answer, "answer")
};

// Holds the picture beside its texts in the same store, so toValue() delivers both in one
// dictionary, the picture as bytes under "picture".
class PZUploadPicDic : public PZAPIParamRecord {
 public:
  static std::shared_ptr<PZUploadPicDic> dictionary() { return std::make_shared<PZUploadPicDic>(); }
  PZ_RECORD_TEXT(Photodesc, "photodesc")
  PZ_RECORD_TEXT(Title, "title")
  PZ_RECORD_TEXT(Albumid, "albumid")
  PZ_RECORD_TEXT(Mobile, "mobile")
  PZ_RECORD_TEXT(X, "x")
  PZ_RECORD_TEXT(Y, "y")
  PZ_RECORD_IMAGE(Picture, "picture")
  PZ_RECORD_TEXT(Needfeed, "needfeed")
  PZ_RECORD_TEXT(Successnum, "successnum")
  PZ_RECORD_TEXT(Picnum, "picnum")
};

class PZAddShareDic : public PZAPIParamRecord {
 public:
  static std::shared_ptr<PZAddShareDic> dictionary() { return std::make_shared<PZAddShareDic>(); }
  PZ_RECORD_TEXT(Title, "title")
  PZ_RECORD_TEXT(Url, "url")
  PZ_RECORD_TEXT(Comment, "comment")
  PZ_RECORD_TEXT(Summary, "summary")
  PZ_RECORD_TEXT(Images, "images")
  PZ_RECORD_TEXT(Type, "type")
  PZ_RECORD_TEXT(Playurl, "playurl")
  PZ_RECORD_TEXT(Site, "site")
  PZ_RECORD_TEXT(Fromurl, "fromurl")
  PZ_RECORD_TEXT(Nswb, "nswb")
};

class PZCheckPageFansDic : public PZAPIParamRecord {
 public:
  static std::shared_ptr<PZCheckPageFansDic> dictionary() { return std::make_shared<PZCheckPageFansDic>(); }
  PZ_RECORD_TEXT(Page_id, "page_id")
};

// The picture's key is "pic" although its accessors are paramImage() and setParamImage(); in
// PZUploadPicDic the key is "picture".
class PZSetUserHeadpic : public PZAPIParamRecord {
 public:
  static std::shared_ptr<PZSetUserHeadpic> dictionary() { return std::make_shared<PZSetUserHeadpic>(); }
  PZ_RECORD_IMAGE(Image, "pic")
  PZ_RECORD_TEXT(FileName, "filename")
};

class PZMatchNickTipsDic : public PZAPIParamRecord {
 public:
  static std::shared_ptr<PZMatchNickTipsDic> dictionary() { return std::make_shared<PZMatchNickTipsDic>(); }
  PZ_RECORD_TEXT(Match, "match")
  PZ_RECORD_TEXT(Reqnum, "reqnum")
};

class PZGetIntimateFriendsDic : public PZAPIParamRecord {
 public:
  static std::shared_ptr<PZGetIntimateFriendsDic> dictionary() { return std::make_shared<PZGetIntimateFriendsDic>(); }
  PZ_RECORD_TEXT(Reqnum, "reqnum")
};

class PZListPhotoDic : public PZAPIParamRecord {
 public:
  static std::shared_ptr<PZListPhotoDic> dictionary() { return std::make_shared<PZListPhotoDic>(); }
  PZ_RECORD_TEXT(Albumid, "albumid")
};

class PZSendStoryDic : public PZAPIParamRecord {
 public:
  static std::shared_ptr<PZSendStoryDic> dictionary() {
    auto record = std::make_shared<PZSendStoryDic>();
    // Presets the "act" text, which the application can replace, or remove with an empty optional.
    // A record made without dictionary() does not have it.
    record->setParamAct(std::string("进入应用"));
    return record;
  }
  PZ_RECORD_TEXT(Title, "title")
  PZ_RECORD_TEXT(Summary, "summary")
  PZ_RECORD_TEXT(Description, "description")
  PZ_RECORD_TEXT(Pics, "pics")
  PZ_RECORD_TEXT(Act, "act")
  PZ_RECORD_TEXT(ShareUrl, "shareurl")
};

#undef PZ_RECORD_TEXT
#undef PZ_RECORD_IMAGE
