#pragma once
// Shared pieces of the analytics tests: a fresh sandbox with the SDK's shared state forgotten, a
// stored record kind whose content is its payload, and running a command-line tool on bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "analytics/ana_local_data_record_interface.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/analytics_persist_object.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "tests/support/temporary_folder.hpp"

namespace anatest {

// A record whose encoding is its payload. A payload "refuse" makes setEncodeData answer false,
// "throw" makes it raise.
class PayloadRecord : public AnalyticsPersistObject {
 public:
  platform::Data payload;

  std::optional<platform::Data> encodeData() const override { return payload; }
  bool setEncodeData(platform::ByteView data) override {
    const std::string_view text = platform::stringView(data);
    if (text == "refuse") return false;
    if (text == "throw") throw std::runtime_error("bad record");
    payload.assign(data.begin(), data.end());
    return true;
  }
};

inline std::shared_ptr<PayloadRecord> record(std::string_view payload, int type = AnaPersistTypeEventRecord,
                                             int priority = 0) {
  auto r = std::make_shared<PayloadRecord>();
  r->payload = platform::dataFromString(payload);
  r->setType(type);
  r->setPriority(priority);
  return r;
}

inline std::string payloadOf(const AnalyticsPersistObject& object) {
  const auto* r = dynamic_cast<const PayloadRecord*>(&object);
  return r ? std::string(platform::stringView(r->payload)) : std::string("<not a payload record>");
}
inline std::string payloadOf(const std::shared_ptr<AnalyticsPersistObject>& object) {
  return object ? payloadOf(*object) : std::string("<nothing>");
}

// Every test starts as a first run of the SDK in an empty sandbox.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UserDefaults::resetStandardForTesting();
    AnaModel::resetForTesting();
    AnaSqlitePersistHandler::resetForTesting();
    AnaLocalDataRecordInterface::resetForTesting();
    AnalyticsPersistObjectRegister::sharedInstance().resetForTesting();
    for (int type : {AnaPersistTypeEventRecord, AnaPersistTypeEarlyEventRecord, AnaPersistTypeLocalStrategy}) {
      AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<PayloadRecord>(type);
    }
  }
  void TearDown() override {
    AnaSqlitePersistHandler::resetForTesting();
    AnaModel::resetForTesting();
    platform::Clock::setCurrent(nullptr);
  }

  testsupport::TemporarySandbox sandbox_;
};

// Runs `command` (a shell command reading the file named by $IN) and returns its standard output.
inline std::optional<platform::Data> runTool(const std::string& command, platform::ByteView input = {}) {
  testsupport::TemporaryFolder folder;
  const auto in = folder / "in", out = folder / "out", script = folder / "command.sh";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), input.size());
  std::ofstream(script) << command << "\n";
  const std::string line =
      "IN='" + in.string() + "' sh '" + script.string() + "' > '" + out.string() + "' 2>/dev/null";
  if (std::system(line.c_str()) != 0) return std::nullopt;
  std::ifstream result(out, std::ios::binary);
  return platform::Data(std::istreambuf_iterator<char>(result), std::istreambuf_iterator<char>());
}

inline std::string hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
  }
  return out;
}

}  // namespace anatest
