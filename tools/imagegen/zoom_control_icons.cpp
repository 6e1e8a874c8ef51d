// The main screen's zoom buttons, zoom slider and its guide.
#include "icons.hpp"

namespace imagegen {

void addZoomControlIcons(std::vector<Icon>& icons) {
  (void)icons;
}

}  // namespace imagegen
