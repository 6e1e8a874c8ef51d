// Every picture the product's code asks for by a written name is a resource (made by the image
// generator, tools/imagegen, or shipped): each imageNamed("….png") in a product folder resolves
// the way the image library looks it up (the 2× or 1× file; a "_press" or "_disable" variant may
// be derived from its base).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/bundle.hpp"

namespace {

namespace fs = std::filesystem;

// Folders whose code is not the product's own screens.
bool outsideTheProduct(const fs::path& relative) {
  const std::string top = relative.begin()->string();
  return top == "tests" || top == "tools" || top == "service" || top == "bench" || top == "resources" ||
         top == "docs" || top == "cmake" || top == "scripts" || top.starts_with("build") || top.starts_with(".");
}

bool resolves(const platform::Bundle& bundle, std::string name) {
  const size_t dot = name.rfind('.');
  const std::string type = name.substr(dot + 1);
  std::string base = name.substr(0, dot);
  if (base.ends_with("@2x")) base.resize(base.size() - 3);
  if (bundle.pathForResource(base + "@2x", type) || bundle.pathForResource(base, type)) return true;
  for (const std::string suffix : {"_press", "_disable"}) {
    if (base.ends_with(suffix)) return resolves(bundle, base.substr(0, base.size() - suffix.size()) + "." + type);
  }
  return false;
}

TEST(ImageNames, EveryNameTheProductWritesIsAResource) {
  const fs::path root(VURN_SOURCE_DIR);
  const platform::Bundle bundle(root / "resources");
  const std::regex asked(R"re(imageNamed(?:IfPresent)?\(\s*"([^"]+\.(?:png|jpg))")re");
  std::vector<std::string> missing;
  size_t names = 0;
  for (auto walker = fs::recursive_directory_iterator(root); walker != fs::recursive_directory_iterator(); ++walker) {
    const fs::path relative = fs::relative(walker->path(), root);
    if (walker->is_directory() && outsideTheProduct(relative)) {
      walker.disable_recursion_pending();
      continue;
    }
    const auto extension = walker->path().extension();
    if (!walker->is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    std::ifstream file(walker->path());
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator match(source.begin(), source.end(), asked), end; match != end; ++match) {
      ++names;
      const std::string name = (*match)[1];
      if (!resolves(bundle, name)) missing.push_back(relative.string() + ": " + name);
    }
  }
  EXPECT_GT(names, 0u) << "the scan found the product's code";
  EXPECT_TRUE(missing.empty()) << [&] {
    std::string all;
    for (const auto& line : missing) all += line + "\n";
    return all;
  }();
}

}  // namespace
