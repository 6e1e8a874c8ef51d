#pragma once
// GVAnnotation: the model of everything shown on the map as a marker (a place record, a route
// end, a bus stop, the user's position). A model answers its title, subtitle and map position;
// the rest has defaults, so a plain model overrides only those three. Place records answer the
// callout's questions about ratings and street view. Main thread only, like the markers that
// show the models.
#include <optional>
#include <string>

#include "core/zg_map_point.hpp"

class GVAnnotation {
 public:
  virtual ~GVAnnotation() = default;

  virtual std::string title() const = 0;
  virtual std::string subtitle() const = 0;
  virtual _ZGMapPoint coordinate() const = 0;

  // Sent by the callouts as one opens for this model. Most models do nothing.
  virtual void calloutWillAppear() {}

  // What the callout reads of a place record; a model that is no place answers none.
  // The comment level (10 and more shows the stars instead of the subtitle).
  virtual std::optional<int> cmtLevel() const { return std::nullopt; }
  virtual bool hasStreetview() const { return false; }
  // The user's own position while its address is still being looked up: its callout shows no
  // rating and its bubble does not light up when touched.
  virtual bool isLocatingOwnPosition() const { return false; }
};
