#pragma once
// The seam through which a stop's card asks for the detail of a bus line that passes the stop,
// focused on that stop. The bus-line manager of the transit feature answers it; the application
// plugs it in at launch. Until then, and after it unplugs, a query does nothing. Main thread only.
#include <functional>
#include <string>

class BusLineDetailQuery {
 public:
  using Handler = std::function<void(const std::string& lineUid, const std::string& focusStationName)>;
  // Replaces the handler (empty: queries off).
  static void setHandler(Handler handler);
  static void querySelectedBuslineInfo(const std::string& lineUid, const std::string& focusStationName);
};
