#pragma once
// How one request meets the response cache before it goes out, and what becomes of its answer
// afterwards. Shared by asynchronous and synchronous loading. Any thread.
#include <memory>
#include <optional>

#include "platform/net/url_cache.hpp"
#include "platform/net/url_request.hpp"

namespace platform::detail {

struct CachePlan {
  enum class Action { AnswerFromCache, Load, FailNotCached };
  Action action = Action::Load;
  std::optional<CachedURLResponse> cached;  // the stored answer to give, or to revalidate
  URLRequest requestToSend;                 // with conditional fields when revalidating
  bool revalidating = false;
};

CachePlan planRequest(const URLRequest& request, const std::shared_ptr<URLCache>& cache, double now);

// After a revalidation answered 304: the stored answer with the new head's fields merged in.
CachedURLResponse refreshedEntry(const CachedURLResponse& stored, const URLResponse& notModified,
                                 double requestTime, double responseTime);

}  // namespace platform::detail
