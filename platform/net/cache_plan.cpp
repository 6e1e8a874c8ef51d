/*
 * Turns a request, a cache and the current time into a plan: answer from the stored entry, go to
 * the network, or fail. planRequest first rules out requests the cache cannot serve, then applies
 * the cache policy, then freshness, and last tries to make the request conditional. When such a
 * request is answered with 304, refreshedEntry builds the entry that carries the stored answer on
 * under new times.
 */
#include "platform/net/cache_plan.hpp"

#include "platform/net/http_caching_rules.hpp"

namespace platform::detail {

CachePlan planRequest(const URLRequest& request, const std::shared_ptr<URLCache>& cache, double now) {
  CachePlan plan;
  // Conditional fields are later set on this copy, so the caller's request stays as it was.
  plan.requestToSend = request;
  const auto policy = request.cachePolicy();
  // A request for part of a body is never answered from a stored whole.
  const bool ranged = request.allHTTPHeaderFields().contains("Range");
  if (!cache || ranged || request.effectiveMethod() != "GET" || policy == URLRequestCachePolicy::ReloadIgnoringLocalCacheData) {
    // This policy forbids the network, so even a request that bypasses the cache must fail here
    // and not fall through to the default Load.
    if (policy == URLRequestCachePolicy::ReturnCacheDataDontLoad) plan.action = CachePlan::Action::FailNotCached;
    return plan;
  }
  plan.cached = cache->cachedResponseForRequest(request);
  if (policy == URLRequestCachePolicy::ReturnCacheDataDontLoad) {
    plan.action = plan.cached ? CachePlan::Action::AnswerFromCache : CachePlan::Action::FailNotCached;
    return plan;
  }
  if (!plan.cached) return plan;
  if (policy == URLRequestCachePolicy::ReturnCacheDataElseLoad) {
    plan.action = CachePlan::Action::AnswerFromCache;
    return plan;
  }
  // An absent max-age compares unequal to "0", so only a request that spells out max-age=0 or
  // no-cache skips the freshness test.
  const bool callerWantsFresh = cacheControlDirective(request.allHTTPHeaderFields(), "no-cache").has_value() ||
                                cacheControlDirective(request.allHTTPHeaderFields(), "max-age") == std::string("0");
  if (!callerWantsFresh && plan.cached->isFresh(now)) {
    plan.action = CachePlan::Action::AnswerFromCache;
    return plan;
  }
  // Stale: ask the server whether the stored answer still holds, when it gave us a validator.
  const HTTPHeaders& stored = plan.cached->response.allHeaderFields();
  auto etag = stored.value("ETag");
  auto lastModified = stored.value("Last-Modified");
  // A condition the caller set is left alone; the stored validator is added only where the caller
  // gave none.
  if (etag && !request.allHTTPHeaderFields().contains("If-None-Match")) {
    plan.requestToSend.setValue(*etag, "If-None-Match");
    plan.revalidating = true;
  }
  if (lastModified && !request.allHTTPHeaderFields().contains("If-Modified-Since")) {
    plan.requestToSend.setValue(*lastModified, "If-Modified-Since");
    plan.revalidating = true;
  }
  // Without a condition of ours the stored answer plays no part in the load, so a plan to Load
  // holds a cached entry only while revalidating is true.
  if (!plan.revalidating) plan.cached.reset();
  return plan;
}

CachedURLResponse refreshedEntry(const CachedURLResponse& stored, const URLResponse& notModified, double requestTime,
                                 double responseTime) {
  HTTPHeaders merged = stored.response.allHeaderFields();
  for (const auto& [name, value] : notModified.allHeaderFields().fields()) {
    // These two describe how the 304 message itself was framed, not the stored body, which is
    // kept.
    if (equalsIgnoringASCIICase(name, "Content-Length") || equalsIgnoringASCIICase(name, "Transfer-Encoding")) continue;
    merged.set(name, value);
  }
  CachedURLResponse refreshed = stored;
  // The stored status, such as 200, is kept; the 304 only confirms it.
  refreshed.response = URLResponse(stored.response.url(), stored.response.statusCode(), std::move(merged));
  // Age is counted from these times, so the old ones would leave the confirmed answer looking as
  // old as before.
  refreshed.requestTime = requestTime;
  refreshed.responseTime = responseTime;
  return refreshed;
}

}  // namespace platform::detail
