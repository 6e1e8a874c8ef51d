/*
 * Returns the machine field of uname(), or empty text on failure.
 */
#include "platform/foundation/system_info.hpp"

#include <sys/utsname.h>

namespace platform {

std::string machineHardwareName() {
  struct utsname names {};
  if (::uname(&names) != 0) return {};
  return names.machine;
}

}  // namespace platform
