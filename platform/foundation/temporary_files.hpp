#pragma once
// Names of the temporaries that replace files, and the sweep of those their writers left behind.
// Internal to the file writer; any thread.
#include <string>
#include <string_view>

namespace platform::detail {

// ".<destination name>.tmp-<pid>-<n>": recognisable as a temporary of that destination and of
// the process that made it.
std::string temporaryNameFor(std::string_view destinationName);

// Removes, in the open folder, the temporaries of the destination whose writer is gone: its
// process has ended, or a process of the same id started after the temporary was last written.
void removeStaleTemporariesAt(int folderFd, std::string_view destinationName);

}  // namespace platform::detail
