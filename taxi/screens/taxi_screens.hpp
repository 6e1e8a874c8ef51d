#pragma once
// The taxi screens' place in the application: the map's my-location marker learns from the
// order data whether the user is in the taxi flow, plays the voice order from its bubble and
// gives the order its start name; the taxi
// requests' heads name the city at the centre of the main map. The launch calls plugTaxiScreens once. Main thread only.
void plugTaxiScreens();
