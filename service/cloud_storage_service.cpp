/*
 * Keeps each account's files and records in memory and serves them through a JSON API and a binary
 * transfer protocol. An API upload call registers a ticket, the chunks sent under that ticket
 * build up the file, and the last chunk moves it into the account. A download call likewise
 * registers a one-time name that a later transfer redeems. Both sides share the accounts and the
 * pending lists under one mutex, which the two public entry points take and the helpers expect to
 * be held.
 */
#include "service/cloud_storage_service.hpp"

#include <algorithm>
#include <array>

#include "platform/foundation/json.hpp"
#include "platform/foundation/value.hpp"
#include "platform/security/digest.hpp"
#include "platform/security/secure_random.hpp"
#include "service/service_request.hpp"

namespace {

constexpr uint8_t kMagic[4] = {0xAB, 0xCD, 0x98, 0x76};
// The head is four big-endian words. An upload carries the magic, the number 1000, a word that is
// not checked here and the length of the rest; an answer carries the magic, the error, zero and
// the body length.
constexpr size_t kHeadBytes = 16;
// The fields add up as 2 + 304 for the ticket, 2 + 20 for the SHA-1, and three words of 4 for file
// length, offset and chunk length: 340.
constexpr size_t kUploadHeadBytes = 340;

std::string hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Gives two characters for each byte, or an empty string when the random source fails, which a
// caller can test for.
std::string randomHex(size_t bytes) {
  std::vector<uint8_t> random(bytes);
  if (!platform::secureRandomBytes(random)) return {};
  return hex(random);
}

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isHex(std::string_view text, size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), ::isxdigit);
}

uint32_t big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void putBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

ServiceAnswer json(const platform::Value& value) {
  const std::string text = platform::writeJSON(value).valueOr(std::string("{}"));
  return ServiceAnswer::ok("application/json", std::vector<uint8_t>(text.begin(), text.end()));
}

// Refusals travel as an ordinary successful answer; the client tells them apart by the non-zero
// ret in the JSON.
ServiceAnswer fail(int ret, std::string_view message) {
  return json(platform::Value::dictionary({{"ret", ret}, {"msg", std::string(message)}}));
}

ServiceAnswer success(platform::Value data) {
  return json(platform::Value::dictionary({{"ret", 0}, {"msg", ""}, {"data", std::move(data)}}));
}

// A transfer answer: the head and a body.
ServiceAnswer transferAnswer(uint32_t error, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
  putBig32(out, error);
  putBig32(out, 0);
  putBig32(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return ServiceAnswer::ok("application/octet-stream", std::move(out));
}

// Tells the client where to go on: a zero byte, then the offset of the next byte wanted. A
// finished upload is answered with the single byte 1 instead.
ServiceAnswer askForOffset(uint32_t offset) {
  std::vector<uint8_t> body{0};
  putBig32(body, offset);
  return transferAnswer(0, body);
}

std::string base64(std::span<const uint8_t> bytes) {
  static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  size_t i = 0;
  // Adding to i rather than subtracting from the size keeps this right for inputs under three
  // bytes, where an unsigned subtraction would wrap.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += kTable[(v >> shift) & 63];
  }
  // One left-over byte gives two characters and "==", two give three and "=". The single byte 77
  // becomes "TQ==".
  if (i < bytes.size()) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0);
    text += kTable[(v >> 18) & 63];
    text += kTable[(v >> 12) & 63];
    text += i + 1 < bytes.size() ? kTable[(v >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

// "upload_photo" → {"upload", "photo"}; the kinds are photo, video and music.
bool splitKind(const std::string& api, std::string_view verb, std::string& kind) {
  // The whole name must match, and kind is written only on a match.
  for (const char* k : {"photo", "video", "music"}) {
    if (api == std::string(verb) + "_" + k) {
      kind = k;
      return true;
    }
  }
  return false;
}

}  // namespace

// Finds or creates the account, so even a read by a new openid takes up a slot. Null means the
// table is full; existing accounts are still found then.
CloudStorageService::Account* CloudStorageService::accountFor(const std::string& openid) {
  auto it = accounts_.find(openid);
  if (it != accounts_.end()) return &it->second;
  if (accounts_.size() >= kMaximumAccounts) return nullptr;
  return &accounts_[openid];
}

ServiceAnswer CloudStorageService::answerApi(const std::string& api, const OpenApiForm& form, const std::string& openid,
                                             int64_t now) {
  std::lock_guard lock(mutex_);
  Account* account = accountFor(openid);
  if (!account) return fail(100003, "too many accounts");
  std::string kind;
  const std::string* fileId = form.field("file_id");
  const std::string* key = form.field("key");
  if (splitKind(api, "upload", kind)) {
    // Digests may come with spaces and in either case.
    std::optional<std::string> sha;
    if (const std::string* given = form.field("sha")) {
      sha = lower(*given);
      std::erase(*sha, ' ');
    }
    const std::string* size = form.field("size");
    const std::string* name = form.field("name");
    const auto bytes = size ? parseDecimal(*size, 1, int64_t(kMaximumFileBytes)) : std::nullopt;
    if (!sha || !isHex(*sha, 40) || !bytes || !name || name->empty()) return fail(100001, "sha, size and name are needed");
    const std::string* md5 = form.field("md5");
    if (md5 && !md5->empty() && !isHex(*md5, 32)) return fail(100001, "md5 is no digest");
    // This check reserves nothing, and several uploads may be pending at once, so the quota is
    // checked again when the last chunk arrives.
    if (account->files.size() >= kMaximumFiles || account->bytes + size_t(*bytes) > kMaximumAccountBytes) {
      return fail(100003, "storage full");
    }
    PendingUpload pending;
    pending.ticket.resize(32);
    if (!platform::secureRandomBytes(pending.ticket)) return ServiceAnswer::dataError("no random source");
    pending.openid = openid;
    pending.kind = kind;
    pending.fileId = randomHex(16);
    pending.name = *name;
    // Kept in lower case because the chunk handler compares it as text with what hex() writes.
    pending.sha = *sha;
    pending.md5 = md5 ? lower(*md5) : std::string();
    pending.size = uint32_t(*bytes);
    pending.time = now;
    // When the list is full the oldest pending upload gives way, and further chunks under its
    // ticket are answered as unknown.
    if (uploads_.size() >= kMaximumPending) uploads_.pop_front();
    // The client gets the ticket as hex here but must put its 32 raw bytes into the chunk head.
    // Both strings are taken before the move empties pending.
    const std::string csum = hex(pending.ticket);
    const std::string id = pending.fileId;
    uploads_.push_back(std::move(pending));
    // The port is what follows the last colon: "host:8080" gives 8080, and a host without a colon
    // or with an unreadable port gives 80.
    const size_t colon = transferHost_.rfind(':');
    const int64_t port = colon == std::string::npos ? 80 : parseDecimal(transferHost_.substr(colon + 1), 1, 65535).value_or(80);
    return success(platform::Value::dictionary({{"csum", csum}, {"file_id", id}, {"host", transferHost_}, {"port", port}}));
  }
  if (splitKind(api, "download", kind) || api == "get_photo_thumb") {
    // A thumbnail request is served as a download of the full photo.
    if (api == "get_photo_thumb") kind = "photo";
    if (!fileId) return fail(100001, "file_id is needed");
    // The kind must match as well, so the id of a video is not found through download_photo.
    const auto it = std::find_if(account->files.begin(), account->files.end(),
                                 [&](const File& f) { return f.fileId == *fileId && f.kind == kind; });
    if (it == account->files.end()) return fail(100002, "no such file");
    // The openid is stored with the name because the transfer request that redeems it brings no
    // identity of its own.
    PendingDownload download{randomHex(16), openid, *fileId};
    if (download.encryptedURL.empty()) return ServiceAnswer::dataError("no random source");
    if (downloads_.size() >= kMaximumPending) downloads_.pop_front();
    downloads_.push_back(download);
    // Without a colon, rfind gives npos: the host is then the whole string, and npos + 1 wraps to
    // 0, so the host name itself is tried as a port, does not read and leaves 80.
    const size_t colon = transferHost_.rfind(':');
    return success(platform::Value::dictionary({
        {"dl_encrypt_url", download.encryptedURL},
        {"dl_cookie_name", "FTN5K"},
        {"dl_cookie_value", randomHex(8)},
        {"dl_svr_host", transferHost_.substr(0, colon)},
        {"dl_svr_port", parseDecimal(transferHost_.substr(colon + 1), 1, 65535).value_or(80)},
    }));
  }
  if (api == "get_photo_list" || api == "get_video_list" || api == "get_music_list") {
    // Works because all three kinds have five letters: "get_video_list" from position 4 gives
    // "video".
    kind = api.substr(4, 5);
    // A missing parameter takes its default, 0 or 10, while one that does not read becomes -1 and
    // is refused below.
    const int64_t offset = form.field("offset") ? parseDecimal(*form.field("offset"), 0, 1 << 20).value_or(-1) : 0;
    const int64_t number = form.field("number") ? parseDecimal(*form.field("number"), 1, 100).value_or(-1) : 10;
    if (offset < 0 || number < 0) return fail(100001, "offset and number are counts");
    platform::Value list = platform::Value::array();
    int64_t total = 0;
    for (const auto& file : account->files) {
      if (file.kind != kind) continue;
      // total counts each file of the kind, also outside the page, so the loop must not stop
      // early. With offset 10 and number 5, the first ten are passed over, five are listed and the
      // rest just counted.
      if (total++ < offset || int64_t(list.size()) >= number) continue;
      list.push(platform::Value::dictionary({{"file_id", file.fileId}, {"name", file.name},
                                             {"size", int64_t(file.bytes.size())}, {"sha", file.sha},
                                             {"md5", file.md5}, {"time", file.time}}));
    }
    return success(platform::Value::dictionary({{"total", total}, {"list", std::move(list)}}));
  }
  if (splitKind(api, "delete", kind)) {
    if (!fileId) return fail(100001, "file_id is needed");
    const auto it = std::find_if(account->files.begin(), account->files.end(),
                                 [&](const File& f) { return f.fileId == *fileId && f.kind == kind; });
    if (it == account->files.end()) return fail(100002, "no such file");
    // The size is taken off first, because erase destroys the file and invalidates the iterator.
    account->bytes -= it->bytes.size();
    account->files.erase(it);
    return success(platform::Value::dictionary({{"file_id", *fileId}}));
  }
  if (api == "query_all_record") {
    platform::Value keys = platform::Value::array();
    for (const auto& [name, value] : account->records) keys.push(name);
    return success(platform::Value::dictionary({{"keys", std::move(keys)}}));
  }
  if (api == "check_record" || api == "get_record" || api == "delete_record" || api == "create_record" ||
      api == "modify_record") {
    if (!key || key->empty() || key->size() > 128) return fail(100001, "key is needed");
    // This one lookup serves all five record calls. A missing record is a plain 0 for
    // check_record, an error for get, delete and modify, and the required state for create.
    const auto it = account->records.find(*key);
    if (api == "check_record") return success(platform::Value::dictionary({{"exist", it != account->records.end() ? 1 : 0}}));
    if (api == "get_record") {
      if (it == account->records.end()) return fail(100002, "no such record");
      return success(platform::Value::dictionary({{"key", *key}, {"value", base64(it->second)}}));
    }
    if (api == "delete_record") {
      if (it == account->records.end()) return fail(100002, "no such record");
      account->records.erase(it);
      return success(platform::Value::dictionary({{"key", *key}}));
    }
    std::vector<uint8_t> value;
    // A file part named "value" wins over a text field of that name; an empty value is accepted, a
    // missing one is not.
    if (const auto* file = form.file("value")) {
      value = file->bytes;
    } else if (const auto* text = form.field("value")) {
      value.assign(text->begin(), text->end());
    } else {
      return fail(100001, "value is needed");
    }
    if (value.size() > kMaximumRecordBytes) return fail(100003, "value too large");
    if (api == "create_record" && it != account->records.end()) return fail(100001, "record exists");
    if (api == "modify_record" && it == account->records.end()) return fail(100002, "no such record");
    // Only a create adds an entry, so a full account can still modify its records.
    if (api == "create_record" && account->records.size() >= kMaximumRecords) return fail(100003, "too many records");
    account->records[*key] = std::move(value);
    return success(platform::Value::dictionary({{"key", *key}}));
  }
  return ServiceAnswer::notFound("no cloud-storage API here");
}

ServiceAnswer CloudStorageService::answerTransfer(const std::string& path, const std::vector<uint8_t>& body) {
  std::lock_guard lock(mutex_);
  if (path == "ftn_handler") return answerUploadChunk(body);
  // Any path but the bare "ftn_handler" must start with "ftn_handler/"; on a shorter one substr
  // throws std::out_of_range.
  std::string rest = path.substr(std::string_view("ftn_handler/").size());
  if (rest.ends_with('/')) rest.pop_back();
  return answerDownload(rest);
}

ServiceAnswer CloudStorageService::answerUploadChunk(const std::vector<uint8_t>& body) {
  // The size test has to come first: it makes the fixed-offset reads here and below stay inside
  // the body.
  if (body.size() < kHeadBytes + kUploadHeadBytes || !std::equal(std::begin(kMagic), std::end(kMagic), body.begin()) ||
      big32(&body[4]) != 1000 || big32(&body[12]) != body.size() - kHeadBytes) {
    return transferAnswer(kTransferMalformed, {});
  }
  const uint8_t* head = body.data() + kHeadBytes;
  // Both length prefixes must have their fixed values, since the offsets that follow (308 for the
  // digest, 328 onwards for the words) rely on them.
  if ((head[0] << 8 | head[1]) != 304 || (head[306] << 8 | head[307]) != 20) return transferAnswer(kTransferMalformed, {});
  const std::span<const uint8_t> ticketField(head + 2, 304);
  const std::span<const uint8_t> sha(head + 308, 20);
  const uint32_t fileLength = big32(head + 328);
  const uint32_t offset = big32(head + 332);
  const uint32_t chunkLength = big32(head + 336);
  const std::span<const uint8_t> chunk(body.data() + kHeadBytes + kUploadHeadBytes, body.size() - kHeadBytes - kUploadHeadBytes);
  if (chunk.size() != chunkLength) return transferAnswer(kTransferMalformed, {});
  // The ticket fills the first 32 bytes of its 304-byte field, and the remaining 272 must be zero
  // for a match.
  const auto pending = std::find_if(uploads_.begin(), uploads_.end(), [&](const PendingUpload& p) {
    return std::equal(p.ticket.begin(), p.ticket.end(), ticketField.begin()) &&
           std::all_of(ticketField.begin() + p.ticket.size(), ticketField.end(), [](uint8_t b) { return b == 0; });
  });
  if (pending == uploads_.end()) return transferAnswer(kTransferUnknownTicket, {});
  if (fileLength != pending->size || hex(sha) != pending->sha) return transferAnswer(kTransferMalformed, {});
  // Chunks are accepted strictly in order. A repeated or skipped one is no error: with 1000 bytes
  // received, a chunk for offset 0 is dropped and the answer asks for offset 1000, which lets a
  // client resume.
  if (offset != pending->received.size()) return askForOffset(uint32_t(pending->received.size()));
  // The sum is made in 64 bits because two 32-bit values could wrap to a small number and pass. An
  // empty chunk is refused, as it would never move the upload forward.
  if (chunk.empty() || uint64_t(offset) + chunk.size() > fileLength) return transferAnswer(kTransferMalformed, {});
  pending->received.insert(pending->received.end(), chunk.begin(), chunk.end());
  if (pending->received.size() < fileLength) return askForOffset(uint32_t(pending->received.size()));
  // The upload leaves the list before the last checks, so its ticket is spent even when the digest
  // or the quota fails; the client must then start again with a new upload call.
  PendingUpload done = std::move(*pending);
  uploads_.erase(pending);
  if (hex(platform::sha1Digest(done.received)) != done.sha) return transferAnswer(kTransferChecksumMismatch, {});
  Account* account = accountFor(done.openid);
  if (!account || account->files.size() >= kMaximumFiles || account->bytes + done.received.size() > kMaximumAccountBytes) {
    return transferAnswer(kTransferOverQuota, {});
  }
  // Size and MD5 are taken before the file is built, because building it moves the received bytes
  // away.
  account->bytes += done.received.size();
  const std::string md5 = hex(platform::md5Digest(done.received));
  account->files.push_back(File{done.fileId, done.kind, done.name, done.sha, md5, std::move(done.received), done.time});
  return transferAnswer(0, {1});
}

ServiceAnswer CloudStorageService::answerDownload(const std::string& encryptedURL) {
  const auto pending = std::find_if(downloads_.begin(), downloads_.end(),
                                    [&](const PendingDownload& d) { return d.encryptedURL == encryptedURL; });
  if (pending == downloads_.end()) return transferAnswer(kTransferUnknownTicket, {});
  // Copied because erase invalidates the iterator. The name is used up here even if the file has
  // since been deleted.
  const PendingDownload download = *pending;
  downloads_.erase(pending);
  // Looks the account up directly rather than through accountFor, so a download never creates one.
  const auto account = accounts_.find(download.openid);
  if (account == accounts_.end()) return transferAnswer(kTransferUnknownTicket, {});
  for (const auto& file : account->second.files) {
    if (file.fileId == download.fileId) return ServiceAnswer::ok("application/octet-stream", file.bytes);
  }
  return transferAnswer(kTransferUnknownTicket, {});
}
