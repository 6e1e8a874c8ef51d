#pragma once
// The street-view recommendations the service offers through the configuration channel
// ("street_view"), made from the sample panoramas: one city whose scenic spots are the
// panoramas of the walk outside the scenic area, each named after its nearest place and looked
// at toward it, with its thumbnail as picture; one topic whose page ("svtopic?road=…") walks the
// street. The topic page's links call back into the app through the query "id": a share request
// ("diaoyudaofenxiang") and a title change ("namechange").
//
// Pure functions; any thread.
#include <string>

#include "service/streetview/panorama_sites.hpp"

// The configuration text (JSON, "detail" with version, notify, ad, slogan, topics, scenics);
// `base` is the service's address ("http://127.0.0.1:PORT/").
std::string streetViewRecommendationDocument(const PanoramaSites& sites, const std::string& base, int version);
// The topic page of a street (HTML); empty when the street is not the sample's.
std::string streetViewTopicPage(const PanoramaSites& sites, const std::string& road, const std::string& base);
