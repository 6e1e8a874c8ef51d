// Feeds arbitrary bytes to the zip extractor: it must never crash, never write outside its
// folder and never leave a temporary file behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/gv_zip_file.hpp"
#include "platform/foundation/log.hpp"

namespace fs = std::filesystem;

namespace {

// One scratch folder for the whole run, removed when the process ends.
class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern = (fs::temp_directory_path() / "zip-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& workFolder() {
  static const WorkFolder folder;
  return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Bad archives are the point here: a warning for each would drown the fuzzer's own output.
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path out = workFolder() / "out";
  fs::create_directories(out);
  GVZipFile zip("");
  zip.setMaxTotalOutputBytes(64 << 20);
  zip.extractArchive({data, size}, out.string());
  for (const auto& entry : fs::directory_iterator(workFolder())) {
    if (entry.path() != out) std::abort();  // something landed beside the output folder
  }
  // A temporary left behind shows as ".<name>.tmp-<pid>-<n>", unless an entry itself was given
  // such a name.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.find(".tmp-") == std::string_view::npos) {
    for (const auto& entry : fs::directory_iterator(out)) {
      if (entry.path().filename().string().find(".tmp-") != std::string::npos) std::abort();
    }
  }
  fs::remove_all(out);
  return 0;
}
