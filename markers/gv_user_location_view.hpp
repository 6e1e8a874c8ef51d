#pragma once
// GVUserLocationView: the marker of the user's own position; a plain annotation view, its own
// class so that taps and callouts can tell it apart. Main thread only.
#include "markers/gv_annotation_view.hpp"

class GVUserLocationView : public GVAnnotationView {
 public:
  using GVAnnotationView::GVAnnotationView;
};
