// The cancel page opens the forms' terms page as the launcher plugs it: made once for the page,
// and back at the top of its text each time it opens again.
#include <gtest/gtest.h>

#include "app/launcher/taxi/taxi_form_plugs.hpp"
#include "taxi/forms/gv_taxi_provisions_view.hpp"
#include "taxi/screens/taxi_cancel_order_view_controller.hpp"

using namespace platform;

namespace {

GVTaxiProvisionsView* termsOver(View& page) {
  for (const auto& child : page.subviews())
    if (auto* terms = dynamic_cast<GVTaxiProvisionsView*>(child.get())) return terms;
  return nullptr;
}

}  // namespace

TEST(CancelPageTerms, ReopenAtTheTopForThePageThatOpenedThem) {
  plugTaxiFormPages();
  auto page = std::make_shared<TaxiCancelOrderViewController>();
  page->setStrOrderId(std::string("order-1"));
  View& root = *page->view();
  page->handleProvisionsButton();
  GVTaxiProvisionsView* terms = termsOver(root);
  ASSERT_TRUE(terms);
  EXPECT_EQ(terms->frame(), root.bounds());
  EXPECT_EQ(terms->observer(), static_cast<const void*>(page.get()));

  terms->contentTextView().setContentOffset(Point(0, 200));
  terms->handleOKButton();
  EXPECT_EQ(termsOver(root), nullptr);
  page->handleProvisionsButton();
  ASSERT_EQ(termsOver(root), terms) << "the page keeps the terms it made";
  EXPECT_EQ(terms->contentTextView().contentOffset(), Point(0, 0));
  unplugTaxiFormPages();
}
