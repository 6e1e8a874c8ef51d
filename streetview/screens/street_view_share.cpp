/*
 * Turns the state of a street-view session into what a share needs: a link, a title, a text, a
 * statistics key and a picture. generateURLToShare comes first, because the title and text
 * functions take its result, whose road name stands in for a missing place name. In the link and
 * text the chosen poi generally goes before the street's own. The picture is made separately from
 * raw RGBA pixels, with its size picked by channel.
 */
#include "streetview/screens/street_view_share.hpp"

#include <cstdio>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/bitmap_context.hpp"

namespace {

// RFC 3986 reserved characters and "%" (the quotation mark in the set is non-ASCII and always
// escaped), so a name or an address travels as one value of the link.
constexpr std::string_view kEscapedInLink = ":/?#[]@!$&()*+,;=%";
// The trailing space is part of the prefix: a name without it does not match in
// streetViewShareTitle.
constexpr std::string_view kShareMyLocationPrefix = "我的位置: ";
constexpr std::string_view kShareLongPressCategory = "长按选择的点";
constexpr std::string_view kMyLocationCategory = "我的位置";

// Text that cannot be escaped becomes empty, so its parameter stays in the link without a value.
std::string escaped(std::string_view text) {
  return platform::addingPercentEscapes(text, platform::TextEncoding::UTF8, {}, kEscapedInLink).value_or(std::string());
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Gives a fixed six decimals, so 116.3 becomes "116.300000".
std::string sixDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%lf", value);
  return text;
}

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// Returns nothing without a svid, since the link would have no panorama to open. Otherwise the
// view's parameters go first and the place's are gathered in `place` and appended at the end.
std::optional<StreetViewShareLink> generateURLToShare(const StreetViewShareState& state, std::string_view webPage) {
  const StreetViewShareView& view = state.view;
  if (view.svid.empty()) return std::nullopt;
  // The link counts zoom from one step higher than the view does: a view zoom of 0 is written as
  // zoom=1.
  std::string link = std::string(webPage) +
                     platform::stringWithFormat("#pano=%@&heading=%f&pitch=%f&zoom=%d&ref=ios",
                                                {view.svid, static_cast<double>(view.heading),
                                                 static_cast<double>(view.pitch), view.zoom + 1});
  const auto& poi = state.poi;
  const auto& street = state.streetPOI;
  if (poi && hasText(poi->phone())) link += "&p=" + escaped(*poi->phone());
  if (!view.roadName.empty()) link += "&rn=" + escaped(view.roadName);

  std::string place;
  // A poi with an empty uid falls through to the street's uid, while the type below follows the
  // poi whenever there is one.
  if (poi && !poi->uid().empty()) {
    place += "&i=" + poi->uid();
  } else if (street && !street->uid().empty()) {
    place += "&i=" + street->uid();
  }
  if (poi) {
    place += "&pt=" + std::to_string(poi->poitype());
  } else if (street) {
    place += "&pt=" + std::to_string(street->poitype());
  }
  // displayPOIName decides whether a name is sent at all; in a park view the title bar's text is
  // sent in its place.
  if (!state.displayPOIName.empty()) {
    place += "&n=" + escaped(state.isParkView ? state.titleBarTitle : state.displayPOIName);
  }
  if (poi && !poi->addr().empty()) {
    place += "&a=" + escaped(poi->addr());
  } else if (street && !street->addr().empty()) {
    place += "&a=" + escaped(street->addr());
  }
  // The two sources use different units: a poi holds client map coordinates, a street poi server
  // ones, and each needs its own conversion. With neither, both values stay 0.
  double longitude = 0;
  double latitude = 0;
  if (poi) {
    const _ZGMapPoint point = poi->coordinate();
    longitude = CoordinateTransformer::clientXToLongitude(point.x);
    latitude = CoordinateTransformer::clientYToLatitude(point.y);
  } else if (street) {
    longitude = CoordinateTransformer::serverXToLongitude(static_cast<int32_t>(street->pointx().asInt()));
    latitude = CoordinateTransformer::serverYToLatitude(static_cast<int32_t>(street->pointy().asInt()));
  }
  const std::string coordinate = sixDecimals(longitude) + "," + sixDecimals(latitude);
  // The same pair is sent twice: escaped here, with the comma as %2C, and unescaped in the m
  // parameter.
  place += "&coord=" + escaped(coordinate);
  const std::string category = poi ? poi->category().value_or(std::string()) : std::string();
  // For a poi only the two hand-picked categories set the flag by themselves. The second branch
  // also takes a poi of another category when a street poi is present.
  if (poi && (category == kShareLongPressCategory || category == kMyLocationCategory)) {
    place += "&rvs=1";
  } else if (street) {
    place += "&rvs=1";
  }
  link += place + "&m=" + coordinate;
  return StreetViewShareLink{link, view.roadName.empty() ? std::string(kProductTitle) : view.roadName};
}

// Later rules override earlier ones: place name or road name, then the park title, then a "my
// location" name. For example "我的位置: 中关村" becomes "我在中关村". The timeline title has the text
// appended.
std::string streetViewShareTitle(const StreetViewShareState& state, const StreetViewShareLink& link, std::string_view channel) {
  std::string title = !state.displayPOIName.empty() ? state.displayPOIName : link.roadNameToShare;
  if (state.isParkView) title = state.titleBarTitle;
  if (state.poi && state.poi->name().starts_with(kShareMyLocationPrefix)) title = replaceAll(state.poi->name(), kShareMyLocationPrefix, "我在");
  if (channel == GVShareChannelPeloryTimeline) return title + "\n" + streetViewShareText(state, link, channel);
  return title;
}

// Calls streetViewShareTitle, which calls back here only for the timeline channel. That channel
// returns the bare body before any title is asked for, and this order keeps the two from recursing
// without end.
std::string streetViewShareText(const StreetViewShareState& state, const StreetViewShareLink& link, std::string_view channel) {
  std::optional<std::string> text;
  if (state.poi && !state.poi->addr().empty()) {
    text = state.poi->addr() + "\n";
  } else if (state.streetPOI && !state.streetPOI->addr().empty()) {
    text = state.streetPOI->addr() + "\n";
  }
  // Address "A" and phone "1" give "A\n1", and a phone alone gives "1". The default text is used
  // only when both are missing.
  if (state.poi && hasText(state.poi->phone())) text = text.value_or(std::string()) + *state.poi->phone();
  const std::string body = text.value_or(std::string(kStreetViewShareDefaultText));
  if (channel == GVShareChannelPelorySession || channel == GVShareChannelPeloryTimeline || channel == GVShareChannelMobileKX) {
    return body;
  }
  if (channel == GVShareChannelFenlo || channel == GVShareChannelMarfo) {
    // These channels get a single line: title "T" and body "A\n1" become "T A 1".
    return replaceAll(streetViewShareTitle(state, link, channel) + "\n" + body, "\n", " ");
  }
  if (channel == GVShareChannelSMS) return streetViewShareTitle(state, link, channel) + "\n" + body;
  return body;
}

// A channel without a key, such as mail, gives nullopt, which leaves the caller with nothing to
// count.
std::optional<std::string> streetViewShareChannelKey(std::string_view channel) {
  if (channel == GVShareChannelPelorySession) return "I_SV_SH_HJ";
  if (channel == GVShareChannelPeloryTimeline) return "I_SV_SH_TL";
  if (channel == GVShareChannelMobileKX) return "I_SV_SH_KX";
  if (channel == GVShareChannelFenlo) return "I_SV_SH_YW";
  if (channel == GVShareChannelMarfo) return "I_SV_SH_MARFO";
  if (channel == GVShareChannelSMS) return "I_SV_SH_SMS";
  return std::nullopt;
}

std::shared_ptr<const platform::Image> createImageOfMicroBlog(const std::vector<uint8_t>& pixels, int width, int height) {
  // The factors are widened before multiplying, so a large picture does not overflow int. A buffer
  // longer than needed is accepted and its tail ignored.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return nullptr;
  // The rows come from the bottom of the picture up: turn them upright.
  const size_t row = static_cast<size_t>(width) * 4;
  platform::Data upright(row * static_cast<size_t>(height));
  // With a height of 3, output row 0 is read from source row 2, row 1 from 1 and row 2 from 0.
  for (int y = 0; y < height; ++y) {
    std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(height - 1 - y)), row,
                upright.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(y)));
  }
  return platform::Image::fromRgba(width, height, upright, true);
}

// The whole picture is drawn into the square without keeping its proportions, so a 300 by 150
// source is halved in width only.
std::shared_ptr<const platform::Image> thumbImageConvertedFrom(const std::vector<uint8_t>& pixels, int width, int height) {
  const auto full = createImageOfMicroBlog(pixels, width, height);
  if (!full) return nullptr;
  auto context = platform::BitmapContext::create({150, 150});
  if (!context) return nullptr;
  context->drawImage(*full, platform::Rect(0, 0, 150, 150));
  return context->makeImage();
}

// Three channels get the full picture and three the thumbnail. Others, SMS among them, get null,
// as do pixels that fail the size check.
std::shared_ptr<const platform::Image> streetViewShareImage(const std::vector<uint8_t>& pixels, int width, int height,
                                                            std::string_view channel) {
  if (channel == GVShareChannelFenlo || channel == GVShareChannelMarfo || channel == GVShareChannelMail) {
    return createImageOfMicroBlog(pixels, width, height);
  }
  if (channel == GVShareChannelPelorySession || channel == GVShareChannelPeloryTimeline || channel == GVShareChannelMobileKX) {
    return thumbImageConvertedFrom(pixels, width, height);
  }
  return nullptr;
}
