// The traffic button and the floating tool bar's layer switches.
#include "icons.hpp"

namespace imagegen {

void addToolBarIcons(std::vector<Icon>& icons) {
  (void)icons;
}

}  // namespace imagegen
