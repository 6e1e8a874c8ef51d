#pragma once
// GVTaxiManInfo: the driver who took the order. A phone number means an order was accepted.
// Main thread only.
#include <optional>
#include <string>

class GVTaxiManInfo {
 public:
  const std::optional<std::string>& sourceType() const { return sourceType_; }
  void setSourceType(std::optional<std::string> v) { sourceType_ = std::move(v); }
  float longitude() const { return longitude_; }
  void setLongitude(float v) { longitude_ = v; }
  float latitude() const { return latitude_; }
  void setLatitude(float v) { latitude_ = v; }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }
  const std::optional<std::string>& taxiCompany() const { return taxiCompany_; }
  void setTaxiCompany(std::optional<std::string> v) { taxiCompany_ = std::move(v); }
  const std::optional<std::string>& taxiNum() const { return taxiNum_; }
  void setTaxiNum(std::optional<std::string> v) { taxiNum_ = std::move(v); }
  const std::optional<std::string>& phoneNum() const { return phoneNum_; }
  void setPhoneNum(std::optional<std::string> v) { phoneNum_ = std::move(v); }
  int starlevel() const { return starlevel_; }
  void setStarlevel(int v) { starlevel_ = v; }
  int orderCount() const { return orderCount_; }
  void setOrderCount(int v) { orderCount_ = v; }

  // Clears the texts; the position, star level and order count keep their values.
  void reset();

 private:
  std::optional<std::string> sourceType_;
  float longitude_ = 0;
  float latitude_ = 0;
  std::optional<std::string> name_;
  std::optional<std::string> taxiCompany_;
  std::optional<std::string> taxiNum_;
  std::optional<std::string> phoneNum_;
  int starlevel_ = 0;
  int orderCount_ = 0;
};
