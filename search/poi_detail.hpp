#pragma once
// POIDetail: the detail source of a place card. The card feeds it the text of the place-detail
// answer, asks it for the card's kind-specific table sections (a ready-made "fix" section and a
// "flex" section made row by row) and forwards taps on their rows. The base class reads answers
// for places without a uid (long-pressed, shared-in and tapped map points) and gives neutral
// answers everywhere else; NormalPOIDetail, BusStop and SubwayStop override what their kind needs.
// A wrong or failed answer never changes the record. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "platform/ui/view_controller.hpp"

// Posted with the name of the bus line the user picked (std::string): the main search bar shows it.
inline constexpr std::string_view GVSetMainPOISearchControllerTextNoitification =
    "GVSetMainPOISearchControllerTextNoitification";
// Counted when the user opens a bus line from a stop's card.
inline constexpr std::string_view kPOIDetailBusLineStatisticsKey = "I_PD_BUS";

// Categories of records that need a detail source's attention.
inline constexpr std::string_view kPOICategoryClickable = "可点POI";
inline constexpr std::string_view kPOICategoryLongPressed = "长按选择的点";
inline constexpr std::string_view kPOICategorySharedIn = "分享进来的点";

class POIDetail {
 public:
  using Cells = std::vector<std::shared_ptr<platform::TableViewCell>>;
  using ControllerSlot = std::shared_ptr<platform::ViewController>;

  explicit POIDetail(std::shared_ptr<JsonPOIInfo> poi) : poiTest_(std::move(poi)) {}
  virtual ~POIDetail() = default;

  // A POIDetail for a record without uid; else a SubwayStop (poitype 2), a BusStop (1) or a
  // NormalPOIDetail. A null record gets a POIDetail.
  static std::shared_ptr<POIDetail> poiDetailWithPOI(std::shared_ptr<JsonPOIInfo> poi);

  const std::shared_ptr<JsonPOIInfo>& poiTest() const { return poiTest_; }

  // Type 19 (the place under detail "poi", with the street view of detail "xpinfo") or 77 (the
  // place is detail itself): the place becomes the record's content, keeping the record's own
  // position and name. Answers the record, or null (nothing changed) for any other answer.
  virtual std::shared_ptr<JsonPOIInfo> parseDetail(std::string_view text);

  virtual std::string address() const;

  // Null for none.
  virtual const Cells* fixSection() { return nullptr; }
  virtual double heightForFixSection(int row) const { return 0; }
  virtual std::optional<std::string> titleForHeaderInFixSection() const { return std::nullopt; }
  virtual bool didSelectRowInFixSection(int row, ControllerSlot& nextController) { return false; }

  virtual std::shared_ptr<platform::TableViewCell> cellFor(platform::TableView* tableView, int row) { return nullptr; }
  virtual double heightInFlexSection(int row) const { return 0; }
  virtual int numberOfRowsInFlexSection() const { return 0; }
  virtual std::optional<std::string> titleForHeaderInFlexSection() const { return std::nullopt; }
  // True: the card goes back to its top page.
  virtual bool didSelectRowInFlexSection(int row, ControllerSlot& nextController) { return false; }
  virtual bool didTapAccessoryInFlexSection(int row, ControllerSlot& nextController) { return false; }

  // True when the cell was filled.
  virtual bool configureInfoCell(platform::TableViewCell& cell) { return false; }

  bool hasEraseAnnotationsCell() const;
  bool isClickablePOI() const;

 protected:
  // Opens a line through this stop: counts it, asks for the line's detail focused on the stop and
  // puts the line's name in the main search bar. False, and nothing done, for an index that names
  // no line.
  bool openLineThroughStop(const platform::Value& lines, int index) const;

 private:
  std::shared_ptr<JsonPOIInfo> poiTest_;
};
