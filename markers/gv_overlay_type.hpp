#pragma once
// The type id of every overlay of the application: the engine keeps one marker overlay per id,
// and a tapped marker behaves by its overlay's id. No overlay uses 0 or 14. Plain constants.
enum GVOverlayType : int {
  GVOverlayTypeBase = -1,             // GVOverlay itself; no engine overlay uses it
  GVOverlayTypeFavorite = 1,          // FavoriteOverlay
  GVOverlayTypePOIDot = 2,            // POIDotOverlay: small dots of a search's places in view
  GVOverlayTypeRouteSearchResult = 3, // RouteSearchResultOverlay: markers of the selected route
  GVOverlayTypePOISearchResult = 4,   // POISearchResultOverlay: numbered search results
  GVOverlayTypeReversePoint = 5,      // ReversePointResultOverlay: the long-pressed point
  GVOverlayTypeBusline = 6,           // BuslineOverlay: stops of the selected bus line
  GVOverlayTypeStreetview = 7,        // StreetviewOverlay: recommended street-view places
  GVOverlayTypeLocation = 8,          // LocationOverlay: the user's position
  GVOverlayTypeTextAnnotation = 9,    // GVTextAnnotationOverlay: the clicked map label
  GVOverlayTypeCircle = 10,           // no overlay; the map view's circle marker looks for it
  GVOverlayTypeLocationShare = 11,    // LocationShareOverlay: the friend's position
  GVOverlayTypeLocationForShare = 12, // LocationOverlay while it serves location sharing
  GVOverlayTypeRouteGuidance = 13,    // RouteGuidanceOverlay: start and end of the navigation route
  GVOverlayTypeTaxi = 15,             // GVTaxiOverlay
  GVOverlayTypeShuttle = 16,          // ZGShuttleOverlay: live shuttle buses
};
