#pragma once
// Facts about the machine the process runs on. Any thread.
#include <string>

namespace platform {

// The hardware name the kernel reports ("x86_64", "aarch64"); empty when it cannot be read.
std::string machineHardwareName();

}  // namespace platform
