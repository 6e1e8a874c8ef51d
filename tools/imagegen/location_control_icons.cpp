// The locate-me button's and the navigation tool bar's icons.
#include "icons.hpp"

namespace imagegen {

void addLocationControlIcons(std::vector<Icon>& icons) {
  (void)icons;
}

}  // namespace imagegen
