#pragma once
// The route end point search ("qt=poibus"): the places of the sample city whose names hold the
// keyword ("wd"), best fits first (the exact name, then names that begin with it, then names that
// hold it), at most "rn" of them (10 when missing), as {"pois": [{uid, name, addr, pointx,
// pointy}]} with the positions in degrees. A city ("c") outside the sample city answers, unless
// the search is held to that city ("nj=1"), with the place-search answer of results in other
// cities (info type 8) naming the sample city when it has matches; held to another city, or
// without any match, the list is empty. Any thread.
#include "service/place_catalog.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

ServiceAnswer answerRoutePointSearch(const PlaceCatalog& catalog, const ServiceRequest& request);
