/*
 * Fills a StreetInfo from two XML documents: the street information under the root "kxsv" and the
 * photo list under "photos". Both pass through parseRoot, which checks the nesting, parses the
 * text and finds the root element; the readers then walk the children by name. A new record joins
 * its owning list before its attributes are read, so the StreetInfo owns it from the start. An
 * absent or unreadable attribute leaves its field as it was. The lists are not emptied first, so
 * parsing again into the same object appends.
 */
#include "streetview/engine/street_info_parser.hpp"

#include <tinyxml.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "streetview/engine/sv_string.hpp"

namespace {

// A number counts only when the text starts with one (after blanks): digits, a sign or a point.
// The rest of the text is ignored, as the server sometimes appends units.
const char* numberStart(const TiXmlElement* element, const char* name) {
  const char* text = element->Attribute(name);
  if (!text) return nullptr;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char c = *p;
  // Keeps words such as "nan" or "inf" from strtod. A lone sign or point passes here and is caught
  // by the callers, whose conversion then consumes nothing.
  if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')) return nullptr;
  return p;
}

// Reads the leading whole number: "12.7m" gives 12. ".5" passes numberStart but holds no integer,
// so the result is false and the field keeps its value.
bool readInt(const TiXmlElement* element, const char* name, int32_t* field) {
  const char* text = numberStart(element, name);
  if (!text) return false;
  char* end = nullptr;
  // strtoll stops at the limits of long long on overflow, so even a far longer number still ends
  // up pinned below.
  const long long value = std::strtoll(text, &end, 10);
  if (end == text) return false;
  // Out-of-range values are pinned to the field's range rather than wrapped.
  if (value > std::numeric_limits<int32_t>::max()) {
    *field = std::numeric_limits<int32_t>::max();
  } else if (value < std::numeric_limits<int32_t>::min()) {
    *field = std::numeric_limits<int32_t>::min();
  } else {
    *field = static_cast<int32_t>(value);
  }
  return true;
}

// T is float for the panorama's dir and double for the other fields. "12.5m" gives 12.5.
template <typename T>
void readReal(const TiXmlElement* element, const char* name, T* field) {
  const char* text = numberStart(element, name);
  if (!text) return;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // "-inf" gets through numberStart by its sign, and a huge exponent overflows to infinity.
  // Neither may reach a coordinate or an angle.
  if (end == text || !std::isfinite(value)) return;
  *field = static_cast<T>(value);
}

// An integer attribute kept in a double field (the photo angles).
void readIntAsReal(const TiXmlElement* element, const char* name, double* field) {
  // The fraction is dropped: "45.8" is stored as 45.
  int32_t value = 0;
  if (readInt(element, name, &value)) *field = value;
}

// Taking the array by reference keeps its size in the type, which a pointer parameter would lose.
template <size_t N>
void readText(const TiXmlElement* element, const char* name, char (&field)[N]) {
  if (const char* text = element->Attribute(name)) SVCopyField(field, text);
}

bool named(const TiXmlNode* node, const char* name) {
  // The type test comes first because a text node's value is its text, which could equal the name.
  // It also ensures that ToElement in forEachChild does not give null.
  return node->Type() == TiXmlNode::TINYXML_ELEMENT && std::strcmp(node->Value(), name) == 0;
}

// Calls read(element) for every child element of `list` named `name`, in document order.
template <typename Read>
void forEachChild(const TiXmlNode* list, const char* name, Read read) {
  for (const TiXmlNode* child = list->FirstChild(); child; child = child->NextSibling()) {
    if (named(child, name)) read(child->ToElement());
  }
}

// All values are attributes of the one element. Should a second "basic" follow, it overwrites only
// the fields whose attributes it carries.
void readBasic(const TiXmlElement* e, StreetInfo* info) {
  readText(e, "svid", info->svid);
  readReal(e, "dir", &info->dir);
  readReal(e, "x", &info->x);
  readReal(e, "y", &info->y);
  readReal(e, "orix", &info->orix);
  readReal(e, "oriy", &info->oriy);
  readInt(e, "forward_step", &info->forward_step);
  readText(e, "mlevel0", info->mlevel0);
  readText(e, "mlevel1", info->mlevel1);
  readInt(e, "mln", &info->mln);
  readText(e, "mclevel0", info->mclevel0);
  readText(e, "mclevel1", info->mclevel1);
  readInt(e, "mcln", &info->mcln);
  readText(e, "mode", info->mode);
  readText(e, "quit_name", info->quit_name);
  readText(e, "quit_svid", info->quit_svid);
  readText(e, "scenic_name", info->scenic_name);
  readText(e, "append_addr", info->append_addr);
  readReal(e, "best_dir", &info->best_dir);
  readReal(e, "best_pitch", &info->best_pitch);
  readText(e, "scenic_id", info->scenic_id);
}

void readRoads(const TiXmlNode* list, StreetInfo* info) {
  forEachChild(list, "road", [info](const TiXmlElement* e) {
    auto* road = new Road;
    // Setting the element at the current size appends it, which keeps the list in document order.
    info->roads.SetAtGrow(info->roads.size(), road);
    readText(e, "id", road->id);
    readText(e, "name", road->name);
    readInt(e, "valid", &road->valid);
    readInt(e, "width", &road->width);
    // Only the first child element counts, and only when it is the points list.
    const TiXmlElement* first = e->FirstChildElement();
    // Text or a comment ahead of the list fails this test too. The road then stays in the list
    // without points, so its users must allow for an empty one.
    if (!first || e->FirstChild() != first || std::strcmp(first->Value(), "points") != 0) return;
    forEachChild(first, "point", [road](const TiXmlElement* p) {
      auto* point = new Point;
      road->points.SetAtGrow(road->points.size(), point);
      // Road::PointBefore and PointAfter use this value as an index into the list, so it has to
      // agree with the order in which the points are appended.
      readInt(p, "order", &point->order);
      readText(p, "svid", point->svid);
      readReal(p, "x", &point->x);
      readReal(p, "y", &point->y);
    });
  });
}

void readVpoints(const TiXmlNode* list, StreetInfo* info) {
  forEachChild(list, "vpoint", [info](const TiXmlElement* e) {
    auto* vpoint = new Vpoint;
    info->vpoints.SetAtGrow(info->vpoints.size(), vpoint);
    readText(e, "id", vpoint->id);
    readText(e, "rdid", vpoint->rdid);
    readText(e, "svid", vpoint->svid);
    readReal(e, "x", &vpoint->x);
    readReal(e, "y", &vpoint->y);
    // Links are direct children of the vpoint, with no list element between. Their rdid is what
    // RoadOverlay matches against a road's id to find the name.
    forEachChild(e, "link", [vpoint](const TiXmlElement* l) {
      auto* link = new Link;
      vpoint->links.SetAtGrow(vpoint->links.size(), link);
      readText(l, "rdid", link->rdid);
      readText(l, "svid", link->svid);
      readReal(l, "x", &link->x);
      readReal(l, "y", &link->y);
    });
  });
}

void readPoints(const TiXmlNode* list, StreetInfo* info) {
  forEachChild(list, "point", [info](const TiXmlElement* e) {
    auto* point = new Point;
    info->points.SetAtGrow(info->points.size(), point);
    // Unlike on a road, order is no index here but carries the "connected" attribute.
    readInt(e, "connected", &point->order);
    readText(e, "svid", point->svid);
    readReal(e, "x", &point->x);
    readReal(e, "y", &point->y);
  });
}

void readLinkpois(const TiXmlNode* list, StreetInfo* info) {
  forEachChild(list, "linkpoi", [info](const TiXmlElement* e) {
    auto* poi = new Linkpoi;
    info->linkpois.SetAtGrow(info->linkpois.size(), poi);
    readText(e, "svid", poi->svid);
    readText(e, "name", poi->name);
    readText(e, "icon", poi->icon);
    readReal(e, "x", &poi->x);
    readReal(e, "y", &poi->y);
  });
}

void readRegion(const TiXmlNode* region, StreetInfo* info) {
  // Entrances from several "entrances" elements, or several regions, all end up in the one list.
  forEachChild(region, "entrances", [info](const TiXmlElement* entrances) {
    forEachChild(entrances, "entrance", [info](const TiXmlElement* e) {
      auto* entrance = new Entrance;
      info->entrances.SetAtGrow(info->entrances.size(), entrance);
      readReal(e, "h", &entrance->h);
      readText(e, "icon", entrance->icon);
      readText(e, "name", entrance->name);
      readText(e, "reid", entrance->reid);
      readReal(e, "rex", &entrance->rex);
      readReal(e, "rey", &entrance->rey);
      readText(e, "svid", entrance->svid);
      readReal(e, "svx", &entrance->svx);
      readReal(e, "svy", &entrance->svy);
    });
  });
}

// TinyXML parses nested elements recursively; a hostile document nested thousands deep would
// exhaust the stack, so documents deeper than any real one are refused before parsing.
constexpr int kMaximumDepth = 256;
constexpr size_t kReadPastEndPadding = 16;

// Counts tags without parsing. "<a><b/></a>" goes to 1, 2, back to 1 at "/>" and to 0 at the end
// tag; the 257th level is refused. Declarations and comments add no level themselves, but tags
// written inside a comment are counted.
bool nestedTooDeep(const std::string& text) {
  int depth = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '<') {
      const char next = text[i + 1];
      if (next == '/') {
        // Stops at 0 so that surplus end tags cannot offset start tags that come later.
        depth = depth > 0 ? depth - 1 : 0;
      } else if (next != '!' && next != '?' && ++depth > kMaximumDepth) {
        return true;
      }
    } else if (text[i] == '/' && text[i + 1] == '>') {
      depth = depth > 0 ? depth - 1 : 0;
    }
  }
  return false;
}

// TinyXML wants a terminated buffer; the reply is not, and may hold a NUL of its own, which
// then ends the document as it would for the server's C reader.
const TiXmlElement* parseRoot(TiXmlDocument& document, const char* data, size_t length, const char* rootName) {
  // The element returned belongs to the document, which is why the caller supplies it and must
  // keep it alive while reading. Null stands for no data, nesting too deep, a parse error or
  // another root name.
  if (!data) return nullptr;
  std::string text(data, strnlen(data, length));
  if (nestedTooDeep(text)) return nullptr;
  // TinyXML's entity reader looks a few bytes past an "&" at the very end of the text; padding
  // keeps those reads inside the buffer.
  text.append(kReadPastEndPadding, '\0');
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  // On an error the tree may be partly built, so nothing is taken from it.
  if (document.Error()) return nullptr;
  return document.FirstChildElement(rootName);
}

}  // namespace

bool StreetInfoParser::Parse(StreetInfo* info, const char* data, size_t length) {
  TiXmlDocument document;
  const TiXmlElement* root = parseRoot(document, data, length, "kxsv");
  // Nothing has been written at this point, so a refused document leaves the information
  // unchanged.
  if (!root || !info) return false;
  // Sections may come in any order and unknown ones are passed over, so a document with none of
  // them still returns true.
  for (const TiXmlNode* child = root->FirstChild(); child; child = child->NextSibling()) {
    if (child->Type() != TiXmlNode::TINYXML_ELEMENT) continue;
    const char* name = child->Value();
    if (std::strcmp(name, "roads") == 0) {
      readRoads(child, info);
    } else if (std::strcmp(name, "vpoints") == 0) {
      readVpoints(child, info);
    } else if (std::strcmp(name, "basic") == 0) {
      readBasic(child->ToElement(), info);
    } else if (std::strcmp(name, "region") == 0) {
      readRegion(child, info);
    } else if (std::strcmp(name, "points") == 0) {
      readPoints(child, info);
    } else if (std::strcmp(name, "linkpois") == 0) {
      readLinkpois(child, info);
    }
  }
  return true;
}

// Adds to the photos already there; a caller wanting to replace them calls ClearPhotos first.
// Angles are read as whole degrees, positions with their fractions.
bool StreetInfoParser::ParsePhotos(StreetInfo* info, const char* data, size_t length) {
  TiXmlDocument document;
  const TiXmlElement* root = parseRoot(document, data, length, "photos");
  if (!root || !info) return false;
  forEachChild(root, "scenes", [info](const TiXmlElement* scenes) {
    forEachChild(scenes, "scene", [info](const TiXmlElement* e) {
      auto* photo = new Photo;
      info->photos.SetAtGrow(info->photos.size(), photo);
      readIntAsReal(e, "dir", &photo->dir);
      readText(e, "name", photo->name);
      readIntAsReal(e, "pitch", &photo->pitch);
      readText(e, "svid", photo->svid);
      readReal(e, "x", &photo->x);
      readReal(e, "y", &photo->y);
    });
  });
  return true;
}
