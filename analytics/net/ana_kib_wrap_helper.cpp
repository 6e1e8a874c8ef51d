/*
 * Wraps a request into the bytes to send and unwraps the bytes of a reply. On the way out the body
 * is compressed, then enciphered, and the record goes into a UniPacket under the caller's key; on
 * the way in the packet is decoded and the body deciphered, then decompressed. The algorithm
 * numbers travel in the record, so the reply tells how to undo its own coding. Failures are
 * reported through `error`: 8 for a missing key, servant or function, 7 for a model or packet that
 * raised an exception, 5 for the body coding.
 */
#include "analytics/net/ana_kib_wrap_helper.hpp"

#include <atomic>
#include <exception>

#include "analytics/ana_encrypt_util.hpp"
#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_zip_util.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "core/serialization/analyticskib.hpp"

namespace {

std::atomic<int> gNextRequestId{0};

platform::ByteView viewOf(const std::vector<char>& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

std::vector<char> charsOf(const platform::Data& bytes) { return std::vector<char>(bytes.begin(), bytes.end()); }

// Compresses and enciphers a non-empty body in place, setting its algorithm numbers.
bool encodeBody(common::RequestPackage& record, int zipAlg, int encAlg, const std::string& encKey,
                platform::Error* error) {
  // -1 asks for the default algorithm, here and for the cipher below.
  if (zipAlg == -1) zipAlg = AnaZipUtil::kZipAlgGzip;
  std::string key = encKey;
  if (encAlg == -1) {
    encAlg = AnaEncryptUtil::kEncAlgDES;
    // The default cipher comes with its own key, so the caller's `encKey` is ignored when `encAlg`
    // is -1. A caller with a key of its own must name the algorithm too.
    key = analyticsDefaultBodyKey();
  }
  const auto zip = AnaZipUtil::getAnaZipUtil(zipAlg);
  if (!zip) {
    AnaErrorPopulator::populateError(error, 5, "error got zip util");
    return false;
  }
  std::optional<platform::Data> compressed = zip->zip(viewOf(record.sBuffer));
  record.zipType = static_cast<char>(zipAlg);
  const auto cipher = AnaEncryptUtil::getEncrypt(encAlg);
  if (!cipher) {
    AnaErrorPopulator::populateError(error, 5, "error got encrypt util");
    return false;
  }
  const auto enciphered = compressed ? cipher->encrypt(*compressed, key) : cipher->encrypt(viewOf(record.sBuffer), key);
  record.encryType = static_cast<char>(encAlg);
  if (!enciphered) {
    AnaLog::line("ERROR: error encrypt or zip data");
    AnaErrorPopulator::populateError(error, 5, "error encrypt or zip data");
    return false;
  }
  record.sBuffer = charsOf(*enciphered);
  return true;
}

// Deciphers and decompresses a reply body in place as its algorithm numbers say.
bool decodeBody(common::ResponsePackage& record, const std::optional<std::string>& encPubKey, platform::Error* error) {
  // Only an absent key falls back to the default, which is a different setting from the one for
  // request bodies.
  const std::string key = encPubKey.value_or(analyticsDefaultReplyKey());
  std::optional<platform::Data> current(platform::Data(record.sBuffer.begin(), record.sBuffer.end()));
  bool ranStep = false;
  // -1 marks a step the sender did not run. Other values go through unsigned char, so a byte with
  // its top bit set, such as -2, is looked up as 254 and not as a negative number.
  if (record.encryType != -1) {
    const auto cipher = AnaEncryptUtil::getEncrypt(static_cast<unsigned char>(record.encryType));
    if (!cipher) {
      AnaErrorPopulator::populateError(error, 5, "error got encrypt util");
      return false;
    }
    current = cipher->decrypt(*current, key);
    ranStep = true;
  }
  if (record.zipType != -1) {
    const auto zip = AnaZipUtil::getAnaZipUtil(static_cast<unsigned char>(record.zipType));
    if (!zip) {
      AnaErrorPopulator::populateError(error, 5, "error got zip util");
      return false;
    }
    current = current ? zip->unzip(*current) : zip->unzip(viewOf(record.sBuffer));
    ranStep = true;
  }
  if (ranStep && !current) {
    AnaLog::line("ERROR: error decrypt or unzip data");
    AnaErrorPopulator::populateError(error, 5, "error encrypt or zip data");
    return false;
  }
  // When both numbers are -1 no step ran, and the body stays as it was received.
  if (ranStep) record.sBuffer = charsOf(*current);
  return true;
}

}  // namespace

std::optional<platform::Data> AnaKibWrapHelper::createReqData(const NSRequestPackage& request,
                                                              const std::optional<std::string>& reqKey,
                                                              const std::optional<std::string>& reqServant,
                                                              const std::optional<std::string>& reqFunc, int zipAlg,
                                                              int encAlg, const std::string& encKey,
                                                              platform::Error* error) {
  if (!reqKey) {
    AnaErrorPopulator::populateError(error, 8, "error requestKey is nil ");
    return std::nullopt;
  }
  if (!reqServant) {
    AnaErrorPopulator::populateError(error, 8, "error requestServant is nil ");
    return std::nullopt;
  }
  if (!reqFunc) {
    AnaErrorPopulator::populateError(error, 8, "error requestFunc is nil ");
    return std::nullopt;
  }
  common::RequestPackage record;
  try {
    request.createKIBModel(record);
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: create kib request protocol meet crash ") + exception.what());
    AnaErrorPopulator::populateError(error, 7, std::string("error create req kib model ") + exception.what());
    return std::nullopt;
  }
  // An empty body is sent as it is, without compression or cipher, and its algorithm numbers stay
  // as createKIBModel left them.
  if (!record.sBuffer.empty() && !encodeBody(record, zipAlg, encAlg, encKey, error)) return std::nullopt;
  try {
    analyticskib::UniPacket packet;
    packet.version = 2;
    // The atomic increment gives requests built at the same time on different threads different
    // numbers. A number is used up even if the encoding below fails.
    packet.requestId = gNextRequestId.fetch_add(1);
    packet.servantName = *reqServant;
    packet.funcName = *reqFunc;
    packet.put(*reqKey, record);
    std::string encoded;
    packet.encode(encoded);
    return platform::Data(encoded.begin(), encoded.end());
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: create kib request protocol meet crash ") + exception.what());
    AnaErrorPopulator::populateError(error, 7, std::string("error encode req packet ") + exception.what());
    return std::nullopt;
  }
}

// Returns 0 on success and -1 on failure, but `record` differs between failures. It is untouched
// when the key is missing or the packet does not decode; when only the body fails to unwrap, it
// holds the decoded reply with the body still coded.
int AnaKibWrapHelper::createRespPkg(common::ResponsePackage& record, platform::ByteView data,
                                    const std::optional<std::string>& rspKey,
                                    const std::optional<std::string>& encPubKey, platform::Error* error) {
  if (!rspKey) {
    AnaErrorPopulator::populateError(error, 8, "error requestKey is nil ");
    return -1;
  }
  // Decoding goes into a local record, so an exception halfway cannot leave the caller's record
  // partly filled.
  common::ResponsePackage decoded;
  try {
    analyticskib::UniPacket packet;
    packet.decode(reinterpret_cast<const char*>(data.data()), data.size());
    packet.get(*rspKey, decoded);
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: create kib response protocol meet crash ") + exception.what());
    AnaErrorPopulator::populateError(error, 7, std::string("error decode rsp packet ") + exception.what());
    return -1;
  }
  record = decoded;
  if (record.sBuffer.empty()) return 0;
  return decodeBody(record, encPubKey, error) ? 0 : -1;
}

// A returned object does not mean success: after any createRespPkg failure the caller still gets
// one without a body, built from an empty record if the packet itself did not decode. Callers must
// look at `error`. Null comes back only when building the object from an unwrapped reply raises an
// exception.
std::shared_ptr<NSResponsePackage> AnaKibWrapHelper::createRspData(platform::ByteView data,
                                                                   const std::optional<std::string>& rspKey,
                                                                   const std::optional<std::string>& encPubKey,
                                                                   platform::Error* error) {
  common::ResponsePackage record;
  // A body that failed to unwrap is still coded: the object is built without it, and the
  // unwrap's error stands.
  if (createRespPkg(record, data, rspKey, encPubKey, error) != 0) return NSResponsePackage::withoutBody(record);
  try {
    return NSResponsePackage::initWithKIBModel(record);
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: create kib response protocol meet crash ") + exception.what());
    AnaErrorPopulator::populateError(error, 7, std::string("error create rsp local model ") + exception.what());
    return nullptr;
  }
}

void AnaKibWrapHelper::resetRequestIdForTesting() { gNextRequestId = 0; }
