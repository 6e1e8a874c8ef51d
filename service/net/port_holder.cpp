/*
 * Names the process that holds a TCP port, in two steps through /proc. The kernel's socket tables
 * give the inode of the listening socket, then the open descriptors of the running processes are
 * searched for a link to that inode. bindFailure puts the result into the text for a failed bind.
 * A step that finds nothing ends in a vaguer message.
 */
#include "service/net/port_holder.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace servicenet {
namespace {

// The inode of the listening socket at the port, from /proc/net/tcp (and tcp6 for a wildcard).
std::optional<std::string> listeningInode(uint16_t port) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeouts, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeouts >> inode;
      const size_t colon = local.rfind(':');
      // The local field is a hexadecimal address and port, such as 0100007F:1F90, where 1F90 is
      // port 8080.
      if (colon == std::string::npos || state != "0A") continue;  // 0A: LISTEN
      if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port) continue;
      return inode;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> portHolder(uint16_t port) {
  const auto inode = listeningInode(port);
  if (!inode) return std::nullopt;
  const std::string wanted = "socket:[" + *inode + "]";
  std::error_code error;
  // With an error_code, a directory that cannot be opened gives an empty range. The fd folder of
  // another user's process is thus skipped and the search goes on.
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
      std::error_code linkError;
      if (std::filesystem::read_symlink(fd.path(), linkError).string() != wanted) continue;
      std::string name;
      std::getline(std::ifstream(process.path() / "comm"), name);
      return "pid " + pid + (name.empty() ? "" : " (" + name + ")");
    }
  }
  return std::nullopt;
}

std::string bindFailure(int port, int error) {
  std::string message = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(error);
  // The range check comes before the cast, which would otherwise turn 65616 into port 80.
  if (error == EADDRINUSE && port > 0 && port <= 65535) {
    const auto holder = portHolder(static_cast<uint16_t>(port));
    message += holder ? " (held by " + *holder + ")" : " (held by another program)";
  }
  return message;
}

}  // namespace servicenet
