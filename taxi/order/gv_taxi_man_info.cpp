/*
 * Clears the driver's texts, so the accepted-order phone number is gone.
 */
#include "taxi/order/gv_taxi_man_info.hpp"

void GVTaxiManInfo::reset() {
  sourceType_.reset();
  name_.reset();
  taxiCompany_.reset();
  taxiNum_.reset();
  phoneNum_.reset();
}
