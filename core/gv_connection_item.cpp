/*
 * Builds request items and decodes their answers to text. An item holds its delegate weakly for
 * calls and by plain address for comparison, and setDelegate keeps the two in step.
 */
#include "core/gv_connection_item.hpp"

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/text_encoding.hpp"

std::shared_ptr<GVConnectionItem> GVConnectionItem::itemWithCmd(
    int32_t cmd, std::string url, const std::shared_ptr<GVConnectionItemDelegate>& delegate, std::any context,
    bool noCache) {
  auto item = std::make_shared<GVConnectionItem>();
  item->setCmd(cmd);
  item->setUrlString(std::move(url));
  item->setDelegate(delegate);
  item->setContext(std::move(context));
  item->setNoCache(noCache);
  return item;
}

void GVConnectionItem::setDelegate(const std::shared_ptr<GVConnectionItemDelegate>& delegate) {
  delegate_ = delegate;
  // This address outlives the weak pointer's validity, so it is only good for comparing, never for
  // calling. A null delegate clears both.
  delegateIdentity_ = delegate.get();
}

std::optional<std::string> GVConnectionItem::responseString(bool inflate) const {
  const bool chinese = encodingType_ && (*encodingType_ == "gbk" || *encodingType_ == "gb2312" ||
                                         *encodingType_ == "gb18030");
  const auto encoding = chinese ? platform::TextEncoding::GB18030 : platform::TextEncoding::UTF8;
  std::optional<platform::Data> inflated;
  if (inflate) {
    // A body that does not inflate yields nothing, rather than being decoded as it stands.
    inflated = inflateValue(responseData_);
    if (!inflated) return std::nullopt;
  }
  const platform::Data& bytes = inflated ? *inflated : responseData_;
  auto text = platform::decodeText(bytes, encoding);
  if (!text.ok()) return std::nullopt;
  return std::move(text).value();
}
