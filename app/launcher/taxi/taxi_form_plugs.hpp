#pragma once
// The taxi forms as the taxi screen's pages: the builders of taxi/screens/taxi_form_screens.hpp
// filled with the forms of taxi/forms (the input panel, the tip selector, the text order form,
// phone verification, the settings page, the terms), and the forms' view of the order
// (TaxiFormsOrder) answered by the taxi screen's order data. Main thread only.
void plugTaxiFormPages();
void unplugTaxiFormPages();
