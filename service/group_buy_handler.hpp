#pragma once
// The local group-buy server: the group-buy commands as common packets of protocol 11, POSTed to
// the packet service's root path, answered from the sample city's deals (group_buy_deals.hpp);
// and the deals' list icons ("tuan/icon/<deal>.png") and web pages ("tuan/deal/<deal>.html").
//
// Deals are searched in the sample city only (another city has none): around the request's
// point within its radius when no region is named, else in the named district or business
// area; narrowed to a category of either level; sorted by the request's option; cut into pages.
//
// Read-only after construction but for the base address (set before serving); any thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"
#include "service/group_buy_deals.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class GroupBuyService {
 public:
  static constexpr int kMaximumLimit = 50;
  static constexpr size_t kMaximumBodyBytes = 64 * 1024;

  explicit GroupBuyService(const PlaceCatalog& catalog);

  // The address the icons and pages are found under, with a trailing "/".
  void setBaseAddress(std::string address) { baseAddress_ = std::move(address); }

  // Whether a POSTed body is a group-buy packet (protocol 11).
  static bool handles(platform::ByteView body);
  // A request packet to its reply packet; 400 for a body that is not a group-buy request.
  ServiceAnswer answer(platform::ByteView body, int64_t unixSeconds) const;

  static bool handlesPath(std::string_view path) { return path.starts_with("tuan/"); }
  // The icons and pages.
  ServiceAnswer answerPath(const ServiceRequest& request) const;

  const GroupBuyDeals& deals() const { return deals_; }

 private:
  std::vector<char> searchDeals(const std::vector<char>& body) const;
  std::vector<char> regions(const std::vector<char>& body) const;
  std::vector<char> categories() const;
  std::vector<char> sortInfos() const;
  std::vector<char> searchBusinesses(const std::vector<char>& body) const;
  std::vector<char> dealsOfBusiness(const std::vector<char>& body) const;

  GroupBuyDeals deals_;
  std::string baseAddress_ = "http://127.0.0.1/";
};
