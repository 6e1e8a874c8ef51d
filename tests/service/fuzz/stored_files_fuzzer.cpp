// Statistics uploads and the files the service reads, chosen by the first byte: a posted body as
// sent; an upload packet around fuzzed fields and a fuzzed usage line, so the fields behind the
// packet layer are reached; a configuration check around fuzzed names; and the login accounts
// file. Any bytes are answered, refused or loaded, never a crash.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "service/login/login_accounts.hpp"
#include "service/statistics_handler.hpp"
#include "stats/protocol/userop_packets.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& workFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "service-stored-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

StatisticsService& statistics() {
  static StatisticsService* instance = new StatisticsService(workFolder() / "data");
  return *instance;
}

std::vector<uint8_t> bytesOf(const std::vector<char>& packet) { return {packet.begin(), packet.end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = rest.find('\n');
  const std::string first = rest.substr(0, split);
  const std::string second = split == std::string::npos ? std::string() : rest.substr(split + 1);
  switch (data[0] % 4) {
    case 0: (void)statistics().answer(std::vector<uint8_t>(data + 1, data + size), "127.0.0.1", 1386000000, nullptr); break;
    case 1: {
      userop::UserActionRequest upload;
      upload.strAppVersion = first;
      upload.vUaLog.assign(second.begin(), second.end());
      upload.strUvLog = first;
      (void)statistics().answer(bytesOf(userop::encodeUserActionPacket(upload, 1, 7)), "127.0.0.1", 1386000000, nullptr);
      break;
    }
    case 2: {
      userop::ConfCheckRequest check;
      check.vItems.push_back({});
      check.vItems.back().strName = first;
      (void)statistics().answer(bytesOf(userop::encodeConfCheckPacket(check, 1, 0)), "127.0.0.1", 1386000000, nullptr);
      break;
    }
    default: {
      const fs::path folder = workFolder() / "login";
      fs::create_directories(folder);
      std::ofstream(folder / loginservice::LoginAccounts::kFileName, std::ios::binary | std::ios::trunc) << rest;
      const auto accounts = loginservice::LoginAccounts::load(folder);
      if (accounts.ok()) {
        for (const auto& account : accounts.value().all()) (void)accounts.value().byUin(account.uin);
      }
      break;
    }
  }
  return 0;
}
