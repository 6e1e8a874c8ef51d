/*
 * Drives one city's download as a chain of requests. downloadFilePart sends a request,
 * didReceiveResponse decides whether and where its body is stored, didReceiveData writes it, and
 * didFinishLoading either schedules the next request through restart or reports the finished
 * package. The CityData record carries size, progress and state from one step to the next; a total
 * size of 0 means that the size still has to be probed. Failures pass through didFail, which
 * retries, or failWithError, which gives up at once. The delegate may be null, so each use is
 * guarded.
 */
#include "offline/offline_map_data_downloader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/data_traffic_meter.hpp"
#include "core/net_state.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/net/url_error.hpp"

namespace {

// The whole text must be a number: "", "12a" and values too large for 64 bits give nothing. A
// minus sign does parse, so callers have to check the range themselves.
std::optional<int64_t> wholeNumber(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

platform::Error urlError(int64_t code, std::string description) {
  return platform::Error{std::string(platform::kURLErrorDomain), code, std::move(description), {}};
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view value) {
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  const size_t dash = value.find('-');
  const size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto first = wholeNumber(value.substr(0, dash));
  const auto last = wholeNumber(value.substr(dash + 1, slash - dash - 1));
  const auto total = wholeNumber(value.substr(slash + 1));
  // The comparisons also rule out negative numbers that wholeNumber lets through. The upper limit
  // exists because the city record keeps its sizes as 32-bit integers.
  if (!first || !last || !total || *first > *last || *last >= *total || *total > INT32_MAX) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

// Hands the connection's callbacks to the downloader while it exists.
class OfflineMapDataDownloader::Connection : public platform::URLConnectionDelegate {
 public:
  // The downloader owns this object, so a strong pointer back would keep both alive for ever. Each
  // callback locks the weak pointer, which holds the downloader until the call returns. The call
  // may release this object through dropConnection, so no member should be read after it.
  explicit Connection(std::weak_ptr<OfflineMapDataDownloader> owner) : owner_(std::move(owner)) {}
  void connectionDidReceiveResponse(platform::URLConnection&, const platform::URLResponse& response) override {
    if (auto owner = owner_.lock()) owner->didReceiveResponse(response);
  }
  void connectionDidReceiveData(platform::URLConnection&, platform::ByteView data) override {
    if (auto owner = owner_.lock()) owner->didReceiveData(data);
  }
  std::optional<platform::CachedURLResponse> connectionWillCacheResponse(platform::URLConnection&,
                                                                         const platform::CachedURLResponse&) override {
    return std::nullopt;  // packages are never cached
  }
  void connectionDidFinishLoading(platform::URLConnection&) override {
    if (auto owner = owner_.lock()) owner->didFinishLoading();
  }
  void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override {
    if (auto owner = owner_.lock()) owner->didFail(error);
  }

 private:
  std::weak_ptr<OfflineMapDataDownloader> owner_;
};

// The private Passkey makes this the way to construct a downloader, which guarantees a shared_ptr
// owner. The connection delegate, the timer and the finish report depend on that through
// weak_from_this and shared_from_this.
std::shared_ptr<OfflineMapDataDownloader> OfflineMapDataDownloader::create(std::shared_ptr<CityData> city,
                                                                           OfflineDownloadDelegate* delegate,
                                                                           std::string downloadDirectory) {
  return std::make_shared<OfflineMapDataDownloader>(Passkey{}, std::move(city), delegate, std::move(downloadDirectory));
}

OfflineMapDataDownloader::OfflineMapDataDownloader(Passkey, std::shared_ptr<CityData> city,
                                                   OfflineDownloadDelegate* delegate, std::string downloadDirectory)
    : city_(std::move(city)), delegate_(delegate), downloadDirectory_(std::move(downloadDirectory)) {
  if (delegate_) serverIP_ = delegate_->getServer(0);
}

// Closes the partial file but leaves it on disk, so that a later downloader for the same city can
// resume from it. The activity is ended only if this object raised it, to keep begin and end calls
// in balance.
OfflineMapDataDownloader::~OfflineMapDataDownloader() {
  scheduledRequest_.cancel();
  if (connection_) connection_->cancel();
  closePartialFile();
  if (activityRaised_) NetStateEndActivity();
}

std::string OfflineMapDataDownloader::tempLocalFile() const {
  return platform::stringWithFormat("%@/%@.part", {downloadDirectory_, city_->spelling()});
}

// With the update directory known, the first request goes out at once. Otherwise the directory is
// asked for and the request follows after 3 seconds; downloadFilePart then looks it up again and
// falls back to an address without a directory.
void OfflineMapDataDownloader::start() {
  platform::assertMainThread("OfflineMapDataDownloader::start");
  if (city_->curState() == OfflineCityStateInstalled) return;
  if (!activityRaised_) {
    NetStateBeginActivity();
    activityRaised_ = true;
  }
  if (delegate_ && delegate_->getUpdateDate(city_)) {
    downloadFilePart();
    return;
  }
  if (delegate_) delegate_->sendGetUpdateInfo();
  scheduledRequest_.cancel();
  // Set before restart, because restart may pause the download over the cellular prompt. Setting
  // it afterwards would overwrite the paused state.
  city_->setCurState(OfflineCityStateDownloading);
  restart(kWaitForDirectorySeconds, false);
}

void OfflineMapDataDownloader::pause() { stop(OfflineCityStatePaused); }

// Differs from pause in the recorded state alone. The partial file stays on disk here as well.
void OfflineMapDataDownloader::cancel() { stop(OfflineCityStateNotDownloaded); }

void OfflineMapDataDownloader::stop(int32_t state) {
  platform::assertMainThread("OfflineMapDataDownloader::stop");
  flushDataTraffic();
  city_->setCurState(state);
  dropConnection();
  scheduledRequest_.cancel();
  closePartialFile();
}

// The way into a delayed or follow-up request. It asks the delegate about cellular use each time,
// so a switch from Wi-Fi during a download is noticed between requests; if the delegate answers
// true, the download pauses and nothing is scheduled.
void OfflineMapDataDownloader::restart(double delaySeconds, bool switchIP) {
  if (switchIP && delegate_) serverIP_ = delegate_->getServer(errorNum_);
  if (delegate_ && delegate_->processPrompt3GConnecting(city_)) {
    pause();
    if (delegate_) delegate_->refreshUI(city_);
    return;
  }
  // Replaces any request still waiting, so that two timers cannot both start one. The weak pointer
  // lets the downloader be released while the timer runs. Even a delay of 0 goes through the run
  // loop, so the next request does not start inside the callback of the previous connection.
  scheduledRequest_.cancel();
  std::weak_ptr<OfflineMapDataDownloader> weak = weak_from_this();
  scheduledRequest_ = platform::RunLoop::main().performAfterDelay(this, delaySeconds, [weak] {
    if (auto self = weak.lock()) self->downloadFilePart();
  });
}

// Ends the network activity and books the bytes counted since the last flush. Clearing the flag
// and the counter makes a second call harmless.
void OfflineMapDataDownloader::flushDataTraffic() {
  if (activityRaised_) {
    NetStateEndActivity();
    activityRaised_ = false;
  }
  if (totalDataTraffic_ > 0) bookUsedDataTraffic(totalDataTraffic_);
  totalDataTraffic_ = 0;
}

// Needs a known total size. With a total of 1000, a file of 600 bytes gives 600 whatever the
// record said, a missing file gives 0, and a file of 1200 bytes is deleted and gives 0.
int32_t OfflineMapDataDownloader::resumeOffset() {
  struct stat info {};
  const std::string path = tempLocalFile();
  const int64_t stored = ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
  if (stored > city_->totalSize()) {
    // More than the package: nothing in it can be trusted.
    removePartialFile();
    city_->setDownloadedSize(0);
  } else {
    // The file is the progress; the recorded figure may lag behind it after a kill, or run ahead
    // of it when the file lost its tail.
    city_->setDownloadedSize(static_cast<int32_t>(stored));
  }
  return city_->downloadedSize();
}

void OfflineMapDataDownloader::lineUpWithPartialFile() {
  struct stat info {};
  const std::string path = tempLocalFile();
  if (city_->totalSize() <= 0 || ::stat(path.c_str(), &info) != 0) return;
  const int64_t stored = static_cast<int64_t>(info.st_size);
  // Only a figure that lags behind the file moves; the resume itself judges the file.
  if (stored > city_->downloadedSize() && stored <= city_->totalSize()) {
    city_->setDownloadedSize(static_cast<int32_t>(stored));
  }
}

void OfflineMapDataDownloader::downloadFilePart() {
  platform::assertMainThread("OfflineMapDataDownloader::downloadFilePart");
  // Reporting a finished package installs it, and the manager then lets this downloader go.
  const auto keepAlive = shared_from_this();
  if (!activityRaised_) {
    NetStateBeginActivity();
    activityRaised_ = true;
  }
  const std::string version = delegate_ ? delegate_->getVersion(city_) : std::string();
  const std::optional<std::string> directory = delegate_ ? delegate_->getUpdateDate(city_) : std::nullopt;
  const std::string url =
      directory ? platform::stringWithFormat("http://%@%@/%@%@.zip", {serverIP_, *directory, city_->spelling(), version})
                : platform::stringWithFormat("http://%@%@%@.zip", {serverIP_, city_->spelling(), version});

  platform::URLRequest request(url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                               kRequestTimeoutSeconds);
  request.setValue("text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,image/png,*/*;q=0.5", "Accept");
  request.setValue("Keep-Alive", "Connection");
  request.setValue("zh-cn, zh;q=1.0,en;q=0.5", "Accept-Language");
  request.setValue("iso-8859-1,utf-8;q=0.7,*;q=0.7", "Accept-Charset");
  request.setValue("IUC(U;iOS 5.1.1;Zh-cn;320*480;)/UCWEB8.4.1.169/42/997", "User-Agent");
  request.setValue("", "Accept-Encoding");

  // While the size is unknown the partial file is not consulted, since there is nothing to judge
  // its length against.
  const int32_t total = city_->totalSize();
  const int32_t offset = total > 0 ? resumeOffset() : city_->downloadedSize();
  if (total > 0 && offset == total) {
    // Everything arrived before (the installation was cut short): nothing is left to ask for.
    city_->setCurState(OfflineCityStateDownloading);
    closePartialFile();
    if (delegate_) delegate_->onFinishedReceive(shared_from_this(), total);
    flushDataTraffic();
    return;
  }
  const bool cellular = delegate_ && delegate_->is3GNetworkState(city_);
  std::string range;
  if (total > 0 && cellular) {
    // Both ends of a range are inclusive. With a total of 1,000,000, offset 0 and a part size of
    // 102,400 the header asks for 0-102400, and near the end of the package the last byte is
    // capped at 999,999. The sum is made in 64 bits so that a large offset cannot overflow.
    int64_t end = int64_t{offset} + partSize_;
    if (end > total - 1) end = total - 1;
    range = end < 0 ? platform::stringWithFormat("bytes= %d-", {offset})
                    : platform::stringWithFormat("bytes= %d-%d", {offset, static_cast<int32_t>(end)});
  } else if (total > 0) {
    range = platform::stringWithFormat("bytes= %d-", {offset});
  } else {
    range = platform::stringWithFormat("bytes= %d-%d", {offset, kProbeLastByte});
  }
  request.setValue(range, "Range");

  city_->setCurState(OfflineCityStateDownloading);
  dropConnection();
  // Bytes are discarded until didReceiveResponse has accepted the answer and set the write
  // position.
  dropBody_ = true;
  connectionDelegate_ = std::make_shared<Connection>(weak_from_this());
  connection_ = platform::URLConnection::create(std::move(request), connectionDelegate_);
}

void OfflineMapDataDownloader::dropConnection() {
  if (connection_) connection_->cancel();
  connection_.reset();
  connectionDelegate_.reset();
}

bool OfflineMapDataDownloader::openPartialFile() {
  if (fd_ >= 0) return true;
  // Opened without truncation, because the bytes already there are the progress to resume from.
  fd_ = ::open(tempLocalFile().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

// Syncs before closing, so the stored length is on disk before the package is reported or the
// download rests. Calling it with no open file does nothing.
void OfflineMapDataDownloader::closePartialFile() {
  if (fd_ < 0) return;
  ::fsync(fd_);
  ::close(fd_);
  fd_ = -1;
}

// Skips the sync because the content is being thrown away. It also works with no file present,
// since the result of the unlink is ignored.
void OfflineMapDataDownloader::removePartialFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  ::unlink(tempLocalFile().c_str());
}

void OfflineMapDataDownloader::didReceiveResponse(const platform::URLResponse& response) {
  m_nStatusCode = response.statusCode();
  // Applies to any status above 200, including the answer to the probe. From 204,800 the size goes
  // to 102,400, then 51,200, and stays there; a download that began with a probe thus asks for its
  // first real part with 102,400.
  if (m_nStatusCode > 200) partSize_ = partSize_ < 102'400 ? kSmallestPartSize : partSize_ / 2;

  const std::optional<std::string> contentType = response.valueForHTTPHeaderField("Content-Type");
  // Comes before the status check, so an error page sent as text ends here with
  // kNotAPackageErrorCode and not with its HTTP status. The download pauses without a retry.
  if (!contentType || contentType->find("text") != std::string::npos) {
    city_->setCurState(OfflineCityStatePaused);
    dropConnection();
    closePartialFile();
    if (delegate_) delegate_->onReceiveError(city_, urlError(kNotAPackageErrorCode, "the answer is no package"));
    return;
  }

  dropBody_ = true;
  if (m_nStatusCode >= 400) {
    // Reported when the answer ends.
  } else if (m_nStatusCode == 206) {
    const std::optional<std::string> header = response.valueForHTTPHeaderField("Content-Range");
    const std::optional<ContentRange> range = header ? parseContentRange(*header) : std::nullopt;
    const int32_t total = city_->totalSize();
    const int64_t offset = city_->downloadedSize();
    // The range must begin exactly at the recorded progress, or the block would leave a gap in the
    // file or overwrite stored bytes. A different total means that the package is not the one
    // begun earlier.
    if (!range || range->first != offset || (total > 0 && range->total != total)) {
      rejectAnswer("the answer's Content-Range does not fit the range asked for");
      return;
    }
    if (m_nRangeTotalSize == 0) m_nRangeTotalSize = static_cast<int32_t>(range->total);
    // For a probe the total is still 0, so dropBody_ stays true and its few bytes are discarded.
    // didFinishLoading then takes the size from m_nRangeTotalSize and starts again from byte 0.
    if (total > 0) {
      writeOffset_ = offset;
      // The last byte of the range is inclusive while answerEnd_ is exclusive: a range of 0-24
      // ends at 25.
      answerEnd_ = range->last + 1;
      dropBody_ = false;
    }
  } else if (m_nStatusCode == 200) {
    // The whole package instead of a range: its size is the body's length.
    const int64_t length = response.expectedContentLength();
    const int32_t total = city_->totalSize();
    if (length <= 0 || length > INT32_MAX || (total > 0 && length != total)) {
      rejectAnswer("a whole answer of another size than the package");
      return;
    }
    if (total == 0) {
      // The probe learnt the size; ask again for ranges from the start.
      dropConnection();
      removePartialFile();
      m_nRangeTotalSize = static_cast<int32_t>(length);
      city_->setTotalSize(m_nRangeTotalSize);
      city_->setDownloadedSize(0);
      if (delegate_) delegate_->onStartReceive(city_);
      restart(0, false);
      return;
    }
    // The body starts at byte 0, so the old partial file is removed, which also closes it.
    // didReceiveData opens a new one.
    removePartialFile();
    city_->setDownloadedSize(0);
    writeOffset_ = 0;
    answerEnd_ = total;
    dropBody_ = false;
  } else {
    rejectAnswer("neither a range nor the whole package");
    return;
  }
  if (delegate_) delegate_->onStartReceive(city_);
}

void OfflineMapDataDownloader::didReceiveData(platform::ByteView data) {
  // Any data that arrives ends a run of failures, even when it is about to be dropped.
  errorNum_ = 0;
  if (dropBody_ || city_->totalSize() <= 0) return;
  // Tested before the write, so the file cannot grow past the range that was accepted.
  if (writeOffset_ + static_cast<int64_t>(data.size()) > answerEnd_) {
    rejectAnswer("the answer runs past the range it named");
    return;
  }
  if (!openPartialFile()) {
    failWithError({"NSPOSIXErrorDomain", errno, "cannot open the partial file", {}});
    return;
  }
  // pwrite may store only part of a block, so the loop continues from what was written and repeats
  // a call interrupted by a signal. A result of 0 sets no errno and is reported as a full disk.
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::pwrite(fd_, data.data() + written, data.size() - written, writeOffset_ + written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int errorNumber = n < 0 ? errno : ENOSPC;
      failWithError({"NSPOSIXErrorDomain", errorNumber, std::strerror(errorNumber), {}});
      return;
    }
    written += static_cast<size_t>(n);
  }
  writeOffset_ += static_cast<int64_t>(data.size());
  // Reached once the whole block is stored, so traffic and progress count the same bytes. The
  // casts fit because writeOffset_ cannot exceed answerEnd_, which is at most INT32_MAX.
  totalDataTraffic_ += static_cast<int32_t>(data.size());
  city_->setDownloadedSize(static_cast<int32_t>(writeOffset_));
  if (delegate_) delegate_->onReceiveData(city_, data);
}

void OfflineMapDataDownloader::didFinishLoading() {
  errorNum_ = 0;
  dropConnection();
  if (m_nStatusCode >= 400) {
    // Nothing goes on without the user: the download rests paused.
    city_->setCurState(OfflineCityStatePaused);
    closePartialFile();
    if (delegate_) delegate_->onReceiveError(city_, urlError(m_nStatusCode, "the package server refused"));
    flushDataTraffic();
    return;
  }
  // The probe has ended. Its size becomes the city's total, and the next request asks for the
  // package itself.
  if (city_->totalSize() == 0) {
    removePartialFile();
    if (m_nRangeTotalSize <= 0) {
      failWithError({std::string(kDownloadErrorDomain), DownloadErrorUnknownSize, "the server named no package size", {}});
      return;
    }
    city_->setTotalSize(m_nRangeTotalSize);
    city_->setDownloadedSize(0);
    restart(0, false);
    return;
  }
  const int32_t stored = city_->downloadedSize();
  const int32_t total = city_->totalSize();
  // The usual path on cellular networks: with 102,401 of 1,000,000 bytes stored, the next part is
  // requested without delay.
  if (stored < total) {
    restart(0, false);
  } else if (stored > total) {
    removePartialFile();
    city_->setDownloadedSize(0);
    restart(0, false);
  } else {
    // The file is closed before the report so that the delegate finds it complete on disk. The
    // delegate may let go of this downloader during the call; the pointer locked by the
    // connection's callback keeps it alive for the flush that follows.
    closePartialFile();
    if (delegate_) delegate_->onFinishedReceive(shared_from_this(), stored);
    flushDataTraffic();
  }
}

// The counter rises before restart, so the first failure asks the delegate for server 1 and the
// second for server 2. The third pauses the download and resets the counter, giving a later start
// its full number of attempts. The partial file is kept for resuming.
void OfflineMapDataDownloader::didFail(const platform::Error& error) {
  dropConnection();
  ++errorNum_;
  if (errorNum_ < kFailuresBeforeGivingUp) {
    restart(kRetryDelaySeconds, true);
    return;
  }
  flushDataTraffic();
  city_->setCurState(OfflineCityStatePaused);
  closePartialFile();
  errorNum_ = 0;
  if (delegate_) delegate_->onReceiveError(city_, error);
}

// Going through didFail gives a wrong answer the same retries and change of server as a lost
// connection.
void OfflineMapDataDownloader::rejectAnswer(std::string_view why) {
  platform::log(platform::LogLevel::Warning, "offline", city_->spelling() + ": " + std::string(why));
  didFail(urlError(platform::URLErrorBadServerResponse, std::string(why)));
}

// For errors that another attempt would not cure, so nothing is retried. The file and the recorded
// progress are cleared together to stay in step, while the known total size is kept for the next
// start.
void OfflineMapDataDownloader::failWithError(const platform::Error& error) {
  dropConnection();
  scheduledRequest_.cancel();
  removePartialFile();
  city_->setDownloadedSize(0);
  city_->setCurState(OfflineCityStatePaused);
  flushDataTraffic();
  errorNum_ = 0;
  if (delegate_) delegate_->onReceiveError(city_, error);
}
