#pragma once
// The layouts of the bus-line screens: the line list "BuslineSearchResultViewLayout" (its table and
// page cell in the screen's outlets), the line detail "BuslineDetailViewLayout" and its station
// row "BuslineDetailViewCell" (views found by tag). Main thread only.

// Registers the three layouts; a layout already registered stays. The screens call it as they are
// made.
void registerBusLineLayouts();
