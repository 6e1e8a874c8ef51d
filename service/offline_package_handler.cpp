/*
 * Turns a package path and an optional Range header into a status, a Content-Range and a view of
 * the mapped bytes, and separately builds the update information from the store's list. The body
 * is not copied, so the store must outlive the answer. parseRange tells a malformed header, which
 * gets the whole package, from a range outside it, which gets 416.
 */
#include "service/offline_package_handler.hpp"

#include "core/base/zlib_stream.hpp"
#include "platform/foundation/json.hpp"

namespace {

struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;
};

// One range of "bytes=…" within a body of `size` bytes; nothing when unsatisfiable or malformed.
std::optional<ByteRange> parseRange(std::string_view header, uint64_t size, bool& malformed) {
  // Set first, so that each early return below counts as malformed. It is cleared once the syntax
  // is accepted, and from then on an empty result means unsatisfiable.
  malformed = true;
  if (!header.starts_with("bytes=")) return std::nullopt;
  header.remove_prefix(6);
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  const size_t dash = header.find('-');
  if (dash == std::string_view::npos || header.find(',') != std::string_view::npos) return std::nullopt;
  const std::string_view first = header.substr(0, dash);
  const std::string_view last = header.substr(dash + 1);
  const auto number = [](std::string_view text) { return parseDecimal(text, 0, INT64_MAX); };
  // A suffix counts from the end: with 1000 bytes, "-300" gives 700 to 999, and "-5000" is cut to
  // the whole body, 0 to 999.
  if (first.empty()) {
    const auto suffix = number(last);
    if (!suffix) return std::nullopt;
    malformed = false;
    if (*suffix == 0 || size == 0) return std::nullopt;
    const uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(*suffix), size);
    return ByteRange{size - length, size - 1};
  }
  const auto from = number(first);
  // An open end becomes the largest number and is cut to the last byte below.
  const auto to = last.empty() ? std::optional<int64_t>(INT64_MAX) : number(last);
  if (!from || !to || *to < *from) return std::nullopt;
  malformed = false;
  // This also catches an empty body, so size - 1 below cannot wrap. With 1000 bytes, "900-2000"
  // becomes 900 to 999.
  if (static_cast<uint64_t>(*from) >= size) return std::nullopt;
  return ByteRange{static_cast<uint64_t>(*from), std::min<uint64_t>(static_cast<uint64_t>(*to), size - 1)};
}

}  // namespace

PackageAnswer answerPackage(const OfflinePackageStore& store, std::string_view path,
                            std::optional<std::string_view> range, const PackageFaults& faults) {
  PackageAnswer answer;
  const OfflinePackageStore::Package* package = store.find(path);
  if (!package) {
    answer.status = 404;
    answer.error = "no such package";
    return answer;
  }
  const std::span<const uint8_t> bytes = package->bytes();
  answer.body = bytes;
  if (!range || faults.ignoreRange) return answer;
  bool malformed = false;
  const std::optional<ByteRange> asked = parseRange(*range, bytes.size(), malformed);
  if (malformed) {
    // A Range the server does not understand is ignored, as HTTP lets it.
    return answer;
  }
  if (!asked) {
    answer.status = 416;
    answer.contentRange = "bytes */" + std::to_string(bytes.size());
    answer.body = {};
    answer.error = "range not satisfiable";
    return answer;
  }
  answer.status = 206;
  // Both ends are inclusive, hence the + 1: 900 to 999 is 100 bytes.
  answer.body = bytes.subspan(asked->first, asked->last - asked->first + 1);
  // The fault shifts the header and leaves the body alone: bytes 0 to 99 of 1000 are named 1-100.
  // The last position stays inside the package.
  const uint64_t namedFirst = asked->first + (faults.wrongContentRange ? 1 : 0);
  const uint64_t namedLast = std::min<uint64_t>(asked->last + (faults.wrongContentRange ? 1 : 0), bytes.size() - 1);
  answer.contentRange = "bytes " + std::to_string(namedFirst) + "-" + std::to_string(namedLast) + "/" +
                        std::to_string(bytes.size());
  return answer;
}

ServiceAnswer answerCityDataVersion(const OfflinePackageStore& store, const ServiceRequest& request) {
  // The client's version is checked for form and otherwise unused: the full list goes out whatever
  // version it holds.
  if (const std::string* held = request.value("ver"); held && !parseDecimal(*held, INT32_MIN, INT32_MAX)) {
    return ServiceAnswer::badRequest("ver is no version");
  }
  platform::Value updates = platform::Value::array();
  for (const auto& package : store.packages()) {
    updates.push(platform::Value::dictionary({{"id", package.id},
                                              {"ver", package.version},
                                              {"size", static_cast<int64_t>(package.bytes().size())}}));
  }
  const auto json = platform::writeJSON(platform::Value::dictionary({{"updateData", std::move(updates)}}));
  if (!json.ok()) return ServiceAnswer::dataError("cannot write the update information");
  const auto deflated = deflateAll(std::span(reinterpret_cast<const uint8_t*>(json->data()), json->size()),
                                   ZlibFormat::Zlib);
  if (!deflated) return ServiceAnswer::dataError("cannot deflate the update information");
  // The version line stays outside the deflated data, so a client can read it before inflating the
  // rest.
  const std::string head = std::to_string(store.version()) + "\n";
  std::vector<uint8_t> body(head.begin(), head.end());
  body.insert(body.end(), deflated->begin(), deflated->end());
  return ServiceAnswer::ok("application/octet-stream", std::move(body));
}
