#pragma once
// The keyed-archive forms of messages, share objects and ad items, under the keys the messenger
// reads. A message archives its object as a separate archive (bytes under "object") whose root is
// a "KXApiObjectCoderImpl" naming the object's kind in "objectType". Only the fields of each kind
// that the messenger reads are archived. Damaged archives give an error, never a crash.
#include <memory>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "share/sdk/kx/kx_api_object.hpp"

inline constexpr std::string_view kKXApiCodingErrorDomain = "KXApiCoding";

platform::Result<platform::Data> archiveKXApiMessage(const KXApiMessage& message);
// An archive whose "ApiVersion" is 0 or less gives an empty message (type 0, no object).
platform::Result<std::shared_ptr<KXApiMessage>> unarchiveKXApiMessage(platform::ByteView data);

// The object wrapper's archive; a null object archives an empty wrapper.
platform::Result<platform::Data> archiveKXApiObject(const KXApiObject* object);
// Null for an unknown "objectType" or an empty wrapper.
platform::Result<std::shared_ptr<KXApiObject>> unarchiveKXApiObject(platform::ByteView data);

platform::Value archivedKXApiAdItem(const KXApiAdItem& item);
// Fields are read only when "version" is exactly 1; otherwise the item stays empty.
KXApiAdItem kxApiAdItemFromArchived(const platform::Value& value);

// The archived form of a URL (the platform's URL object with its relative text).
platform::Value archivedURL(const std::string& url);
std::string urlFromArchived(const platform::Value& value);
