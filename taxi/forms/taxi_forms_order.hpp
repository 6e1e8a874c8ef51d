#pragma once
// The taxi order as the forms see it: what the text order form and the input panel write into
// the order the taxi screen follows (order type, start, end, tip, phone, the server's order id
// and driver counts, the module flags) and the voice recorder the input panel starts and stops.
// The taxi screen's order data plug in with `setShared`; until then a plain record of its own
// keeps the order for the forms, and recording a voice order logs that voice orders are not in
// this build.
//
// Main thread only.
#include <memory>
#include <string>

class GVPointInfo;
namespace platform {
class NavigationController;
}

class TaxiFormsOrder {
 public:
  virtual ~TaxiFormsOrder() = default;

  virtual int taxiOrderType() const = 0;
  virtual void setTaxiOrderType(int type) = 0;
  virtual std::shared_ptr<GVPointInfo> start() const = 0;
  virtual void setStart(std::shared_ptr<GVPointInfo> point) = 0;
  virtual std::shared_ptr<GVPointInfo> end() const = 0;
  virtual void setEnd(std::shared_ptr<GVPointInfo> point) = 0;
  virtual int price() const = 0;
  virtual void setPrice(int tip) = 0;
  virtual std::string phoneNum() const = 0;
  virtual void setPhoneNum(std::string phone) = 0;
  virtual std::string taxiOrderID() const = 0;
  virtual void setTaxiOrderID(std::string id) = 0;
  virtual int infoTaximanNum() const = 0;
  virtual void setInfoTaximanNum(int count) = 0;
  virtual int infoTaximanMaxNum() const = 0;
  virtual void setInfoTaximanMaxNum(int count) = 0;
  virtual bool isInTaxiModule() const = 0;
  virtual void setIsInTaxiModule(bool inside) = 0;
  virtual void setIsPushMapViewController(bool pushed) = 0;
  // The route screen opened the flow with a start and an end ({"showtaxi", "startpoint", "endpoint"}).
  virtual bool hasContext() const = 0;
  virtual void clearContext() = 0;

  virtual void startRecordVoice() = 0;
  virtual void stopRecordVoice() = 0;

  // After an order from the route screen went out: the main screen enters taxi ordering with
  // the map page pushed over the navigation stack.
  virtual void showTaxiScreenAfterRouteOrder(platform::NavigationController* navigation) = 0;

  static std::shared_ptr<TaxiFormsOrder> shared();
  static void setShared(std::shared_ptr<TaxiFormsOrder> order);
};

// The forms' own record of an order, used until the taxi screen's order data are plugged in.
class TaxiFormsOrderRecord : public TaxiFormsOrder {
 public:
  int taxiOrderType() const override { return orderType_; }
  void setTaxiOrderType(int type) override { orderType_ = type; }
  std::shared_ptr<GVPointInfo> start() const override { return start_; }
  void setStart(std::shared_ptr<GVPointInfo> point) override { start_ = std::move(point); }
  std::shared_ptr<GVPointInfo> end() const override { return end_; }
  void setEnd(std::shared_ptr<GVPointInfo> point) override { end_ = std::move(point); }
  int price() const override { return price_; }
  void setPrice(int tip) override { price_ = tip; }
  std::string phoneNum() const override { return phone_; }
  void setPhoneNum(std::string phone) override { phone_ = std::move(phone); }
  std::string taxiOrderID() const override { return orderId_; }
  void setTaxiOrderID(std::string id) override { orderId_ = std::move(id); }
  int infoTaximanNum() const override { return taximen_; }
  void setInfoTaximanNum(int count) override { taximen_ = count; }
  int infoTaximanMaxNum() const override { return maximumTaximen_; }
  void setInfoTaximanMaxNum(int count) override { maximumTaximen_ = count; }
  bool isInTaxiModule() const override { return inTaxiModule_; }
  void setIsInTaxiModule(bool inside) override { inTaxiModule_ = inside; }
  void setIsPushMapViewController(bool pushed) override { pushedMap_ = pushed; }
  bool isPushMapViewController() const { return pushedMap_; }
  bool hasContext() const override { return hasContext_; }
  void clearContext() override { hasContext_ = false; }
  void setHasContext(bool context) { hasContext_ = context; }
  void startRecordVoice() override;
  void stopRecordVoice() override {}
  void showTaxiScreenAfterRouteOrder(platform::NavigationController* navigation) override;

 private:
  int orderType_ = 0;
  std::shared_ptr<GVPointInfo> start_, end_;
  int price_ = 0;
  std::string phone_;
  std::string orderId_;
  int taximen_ = 0;
  int maximumTaximen_ = 0;
  bool inTaxiModule_ = false;
  bool pushedMap_ = false;
  bool hasContext_ = false;
};
