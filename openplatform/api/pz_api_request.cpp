/*
 * Stores a request's parameters and moves it through one-way states. tryLoad takes it from idle to
 * loading; after that cancel and apiBaseDidResponse compete for the atomic state, and only the one
 * that changes it first acts on it, so a cancelled request does not call its callback. Apart from
 * this, deriveClassInfo reads a request's path and HTTP method out of its class name.
 */
#include "openplatform/api/pz_api_request.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/graphics/image.hpp"

namespace {

[[noreturn]] void stopAtAssertion(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

}  // namespace

// The prefix comes from the superclass name, up to its first underscore: Fenlo_add_pic_t_POST
// below Fenlo_add_t_POST gives the path "add_pic_t" and the method "POST". A superclass without an
// underscore, such as PZAPIRequest, gives an empty result; a name that breaks the pattern aborts
// the program.
PZAPIClassInfo PZAPIRequest::deriveClassInfo(std::string_view className, std::string_view superName) {
  const size_t underscore = superName.find('_');
  if (underscore == std::string_view::npos) return {};
  const std::string_view prefix = superName.substr(0, underscore + 1);
  std::string_view suffix;
  if (className.ends_with("_POST")) {
    suffix = "_POST";
  } else if (className.ends_with("_GET")) {
    suffix = "_GET";
  }
  // The length test also protects the subtraction below: in "Fenlo_POST" prefix and suffix share
  // the underscore, and 10 - 6 - 5 would wrap around.
  if (!className.starts_with(prefix) || suffix.empty() || className.size() <= prefix.size() + suffix.size()) {
    stopAtAssertion("Class name[" + std::string(className) + "] isn't compatible with format: " + std::string(prefix) +
                    "(cgi path)_(POST|GET)");
  }
  PZAPIClassInfo info;
  info.path = std::string(className.substr(prefix.size(), className.size() - prefix.size() - suffix.size()));
  info.method = std::string(suffix.substr(1));
  return info;
}

void PZAPIRequest::setParamUserData(platform::Value userData) {
  paramUserData_ = std::move(userData);
  if (paramUserData_.isNull()) {
    params_.remove("userData");
  } else {
    params_.set("userData", paramUserData_);
  }
}

bool PZAPIRequest::tryLoad() {
  int32_t expected = StateIdle;
  return state_.compare_exchange_strong(expected, StateLoading);
}

void PZAPIRequest::cancel() {
  int32_t expected = StateIdle;
  bool changed = state_.compare_exchange_strong(expected, StateCancelled);
  if (!changed) {
    // The failed exchange overwrote expected with the state it found, so it must be set again.
    expected = StateLoading;
    changed = state_.compare_exchange_strong(expected, StateCancelled);
  }
  if (!changed) return;
  // The facade may drop its reference while cancelling, and reset() still needs the object.
  auto keepAlive = shared_from_this();
  if (auto facade = facade_.lock(); facade && !requestKey_.empty()) facade->cancelWithRequestKey(requestKey_);
  reset();
}

void PZAPIRequest::reset() {
  facade_.reset();
  requestKey_.clear();
  callback_.reset();
}

void PZAPIRequest::detachFromFacade() {
  requestKey_.clear();
  facade_.reset();
}

// A further response takes the earlier one's JSON in under "jsonResponse"; if its own JSON is not
// a dictionary, a new dictionary replaces it.
void PZAPIRequest::responseProcess(APIResponse response) {
  if (response_) {
    platform::Value chained = response.jsonResponse.isDictionary() ? response.jsonResponse : platform::Value::dictionary();
    chained.set("jsonResponse", response_->jsonResponse);
    response.jsonResponse = std::move(chained);
  }
  response_ = std::move(response);
}

void PZAPIRequest::apiBaseDidResponse(APIBase*, APIResponse response) {
  responseProcess(std::move(response));
  int32_t expected = StateLoading;
  // The response is already stored at this point, so a request that is not loading keeps it
  // without calling back.
  if (!state_.compare_exchange_strong(expected, StateAnswered)) return;
  auto keepAlive = shared_from_this();
  if (auto callback = callback_.lock()) callback->cgiRequestDidResponse(*this, *response_);
}

std::optional<std::string> PZAPIRequest::textParam(std::string_view name) const {
  const std::string* text = params_.text(name);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

void PZAPIRequest::setTextParam(std::string_view name, std::optional<std::string> value) {
  if (value) {
    params_.set(std::string(name), std::move(*value));
  } else {
    params_.remove(name);
  }
}

std::optional<platform::Data> PZAPIRequest::dataParam(std::string_view name) const {
  const auto* value = params_.find(name);
  const auto* data = value ? std::get_if<platform::Data>(value) : nullptr;
  return data ? std::optional<platform::Data>(*data) : std::nullopt;
}

void PZAPIRequest::setDataParam(std::string_view name, std::optional<platform::Data> value) {
  if (value) {
    params_.set(std::string(name), std::move(*value));
  } else {
    params_.remove(name);
  }
}

std::shared_ptr<const platform::Image> PZAPIRequest::imageParam(std::string_view name) const {
  const auto* value = params_.find(name);
  const auto* image = value ? std::get_if<std::shared_ptr<const platform::Image>>(value) : nullptr;
  return image ? *image : nullptr;
}

void PZAPIRequest::setImageParam(std::string_view name, std::shared_ptr<const platform::Image> value) {
  if (value) {
    params_.set(std::string(name), std::move(value));
  } else {
    params_.remove(name);
  }
}
