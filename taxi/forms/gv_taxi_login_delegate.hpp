#pragma once
// GVTaxiLoginDelegate: told the number once the phone verification page verified it. Adopted by
// the text order form, the taxi screen and the taxi settings page. Main thread only.
#include <string>

class GVTaxiLoginDelegate {
 public:
  virtual ~GVTaxiLoginDelegate() = default;
  virtual void phoneNumberVerified(const std::string& phoneNumber) {}
};
