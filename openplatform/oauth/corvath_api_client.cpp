#include "openplatform/oauth/corvath_api_client.hpp"

#include "openplatform/http/api_base.hpp"
#include "openplatform/http/corvath_request.hpp"

namespace {

// Hears one request: the raw answer, else the failure, exactly once. The request reads every
// answer as JSON too and reports a script-wrapped one as a failure after its raw text: that
// second word is not the call's outcome.
class RawAnswer : public CorvathRequestDelegate {
 public:
  using Done = std::function<void(int64_t, platform::Result<std::string>)>;
  RawAnswer(int64_t sequence, Done done) : sequence_(sequence), done_(std::move(done)) {}

  bool respondsTo(CorvathRequestMessage message) const override {
    return message == CorvathRequestMessage::DidLoadRawResponse || message == CorvathRequestMessage::DidFailWithError;
  }
  void requestDidLoadRawResponse(CorvathRequest&, platform::ByteView raw) override {
    finish(platform::Result<std::string>(CorvathRequest::textOfAnswer(raw)));
  }
  void requestDidFailWithError(CorvathRequest&, const platform::Error& error) override {
    finish(platform::Result<std::string>(error));
  }

  std::shared_ptr<RawAnswer> self;  // alive until answered

 private:
  void finish(platform::Result<std::string> text) {
    if (!done_) return;
    Done done = std::move(done_);
    done_ = nullptr;
    auto keep = std::move(self);
    done(sequence_, std::move(text));
  }

  int64_t sequence_;
  Done done_;
};

}  // namespace

int64_t CorvathRequestApiClient::nextSequence() { return APIBase::getApiBaseSeq(); }

void CorvathRequestApiClient::get(const std::string& url, const platform::Value& params, int64_t sequence,
                                  std::function<void(int64_t, platform::Result<std::string>)> done) {
  auto answer = std::make_shared<RawAnswer>(sequence, std::move(done));
  answer->self = answer;
  auto request = CorvathRequest::getRequestWithParams(CorvathParams::fromValue(params), "GET", answer, url);
  request->connect();
}
