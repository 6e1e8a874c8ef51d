/*
 * Keeps a versioned JSON document on disk and serves the records parsed from it. Construction
 * reads it once, through load() and parseJson(), which also sets localVersion_. Later
 * queryConfig() hands a request to the connection pool, and connectionItemDidFinish() weighs the
 * answer's version against localVersion_ before it touches the disk. The channel is one static
 * slot shared by the instances, so it must be set before a query can go out.
 */
#include "search/nearby/gv_circum_json.hpp"

#include "core/gv_connection_pool.hpp"
#include "core/gv_file_manager.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/text.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

constexpr const char* kCircumJsonTag = "GVCircumJson";

// Empty until setConfigChannel() fills it. Its users copy the pointer, so the channel outlives
// their calls even if the slot is replaced meanwhile.
std::shared_ptr<GVCircumConfigChannel>& configChannel() {
  static platform::NeverDestroyed<std::shared_ptr<GVCircumConfigChannel>> channel;
  return *channel;
}

// The file's text when it is readable UTF-8 with something in it.
std::optional<std::string> readText(const std::filesystem::path& path) {
  if (!platform::fileExists(path)) return std::nullopt;
  auto bytes = platform::readFile(path);
  if (!bytes.ok() || bytes->empty()) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!platform::isValidUTF8(text)) return std::nullopt;
  return text;
}

}  // namespace

void GVCircumJson::setConfigChannel(std::shared_ptr<GVCircumConfigChannel> channel) { configChannel() = std::move(channel); }

std::shared_ptr<GVCircumJson> GVCircumJson::create() {
  const auto resource = platform::Bundle::main().pathForResource("circum_category", "json");
  return std::make_shared<GVCircumJson>(GVFileManager::defaultManager()->downloadDirectory(),
                                        resource.value_or(std::filesystem::path()));
}

GVCircumJson::GVCircumJson(std::filesystem::path downloadRoot, std::filesystem::path defaultDocument)
    : imageManager_(std::make_shared<GVImageManager>(kNamespace, std::move(downloadRoot))),
      defaultDocument_(std::move(defaultDocument)) {
  // Needs both members: imageManager_ for the stored path and defaultDocument_ as the fallback.
  load();
}

GVCircumJson::~GVCircumJson() { imageManager_->clearPicCache(); }

std::filesystem::path GVCircumJson::storedPath() const { return imageManager_->downloadDirectory() / kFileName; }

void GVCircumJson::load() {
  const std::filesystem::path stored = storedPath();
  std::optional<std::string> text = readText(stored);
  if (!text) {
    text = readText(defaultDocument_);
    if (!text) {
      platform::log(platform::LogLevel::Error, kCircumJsonTag, "no nearby-category document among the resources");
      return;
    }
    // A failed write costs only the stored copy, since the text in memory is parsed all the same.
    if (auto written = platform::writeFileAtomically(stored, *text); !written) {
      platform::logf(platform::LogLevel::Warning, kCircumJsonTag, "the nearby categories were not stored: %s",
                     written.error().description.c_str());
    }
  }
  localCategory_ = parseJson(*text);
}

std::vector<CircumCategory> GVCircumJson::parseJson(std::string_view text) {
  CircumDocument document = parseCircumDocument(text);
  // A document without a version leaves localVersion_ as it was, 0 in a fresh object.
  if (document.version) localVersion_ = *document.version;
  return document.categories.value_or(std::vector<CircumCategory>());
}

void GVCircumJson::queryConfig() {
  platform::assertMainThread("GVCircumJson::queryConfig");
  const auto channel = configChannel();
  if (!channel) {
    platform::log(platform::LogLevel::Info, kCircumJsonTag, "no configuration channel: the nearby categories stay as they are");
    return;
  }
  // shared_from_this() needs a shared_ptr owner, so the constructor could not make this call. The
  // channel completes the item before the pool gets it.
  auto item = GVConnectionItem::itemWithCmd(kCommandCircumConfig, serverURL(kStatisticsServerSetting, ""),
                                            shared_from_this(), {});
  channel->getConfigData(*item);
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void GVCircumJson::removeIcons() {
  std::error_code error;
  const std::filesystem::path folder = imageManager_->downloadDirectory();
  // With the error_code overload a folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename() == kFileName) continue;
    (void)platform::removeItem(entry.path());
  }
  imageManager_->clearPicCache();
}

void GVCircumJson::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  platform::assertMainThread("GVCircumJson::connectionItemDidFinish");
  // Must run before the response data is read, because the channel may replace that data.
  if (const auto channel = configChannel()) channel->parseConfigData(*item);
  if (item->responseData().empty()) return;
  const std::string text(item->responseData().begin(), item->responseData().end());
  if (!platform::isValidUTF8(text)) return;
  const CircumDocument document = parseCircumDocument(text);
  // With version 5 held, an answer of 4 or 5 ends here and 6 goes on; so does an answer without a
  // version end here.
  if (!document.version || *document.version <= localVersion_) return;
  // Icons go only once the answer has passed the checks above, so a rejected one leaves the folder
  // alone.
  removeIcons();
  // The list of this object stays the one it was created with; objects made later read the new one.
  (void)parseJson(text);
  if (auto written = platform::writeFileAtomically(storedPath(), text); !written) {
    // The held document stays on disk; the next configuration check offers the new one again.
    platform::logf(platform::LogLevel::Warning, kCircumJsonTag, "the new nearby categories were not stored: %s",
                   written.error().description.c_str());
    return;
  }
  auto& defaults = platform::UserDefaults::standard();
  // parseJson() has already moved localVersion_ to the new number. Both settings wait for the
  // successful write, so a failed one leaves them as they were.
  defaults.setInteger(KCircumNewVersion, localVersion_);
  defaults.setBool(KCircumCanUpdate, false);
}
