// Where a redirect may lead and what the request may take along: credentials stay with their
// origin, and a request sent over TLS is never led on in the clear.
#include <gtest/gtest.h>

#include "platform/net/redirect_request.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/platform/net/net_test_support.hpp"

namespace {

using platform::URLConnection;
using platform::URLRequest;
using testsupport::HTTPTestResponse;
using testsupport::HTTPTestServer;

// The names are spelled here as Cookie and so on, while withCredentials() sets "cookie" in lower
// case, so these checks also need header lookup to ignore case.
constexpr std::string_view kCredentials[] = {"Authorization", "Proxy-Authorization", "Cookie"};

// Carries one value for each name in kCredentials plus X-Client as a control. X-Client is no
// credential and must survive each followed redirect, which tells dropping the credentials from
// dropping all fields.
URLRequest withCredentials(std::string url) {
  URLRequest request(std::move(url));
  request.setValue("Bearer secret-token", "Authorization");
  request.setValue("Basic cHJveHk6c2VjcmV0", "Proxy-Authorization");
  request.setValue("session=secret", "cookie");
  request.setValue("kept", "X-Client");
  return request;
}

// Builds the answer in memory, so the redirect rules can be tried without a server. The location
// is passed on as written, relative or absolute, because resolving it against the request's URL is
// part of what is tested.
platform::URLResponse redirectTo(const std::string& from, const std::string& location, int status = 302) {
  platform::HTTPHeaders fields;
  fields.set("Location", location);
  return platform::URLResponse(from, status, fields);
}

TEST(RedirectedRequest, CredentialsStayWithTheirOriginAndHttpsNeverLeadsToHttp) {
  struct Case {
    const char* from;
    const char* location;
    bool followed;
    bool credentialsKept;
  };
  // Scheme, host and port together make the origin. No port on http equals 80 and none on https
  // equals 443, host names ignore case, and a change in one of the three parts drops the
  // credentials. In the last row host and port number match the start exactly, yet the step from
  // https to http is still refused. Rows that are not followed never reach the credentials check.
  const Case cases[] = {
      {"http://127.0.0.1:8080/a", "/b", true, true},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b?c=d", true, true},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/b", true, false},  // another port
      {"http://127.0.0.1/a", "http://127.0.0.1:80/b", true, true},          // the scheme's own port
      {"http://Example.COM/a", "http://example.com/b", true, true},
      {"http://example.com/a", "http://example.net/b", true, false},
      {"http://example.com/a", "//example.net/b", true, false},
      {"http://example.com/a", "https://example.com/b", true, false},  // another scheme
      {"https://example.com/a", "/b", true, true},
      {"https://example.com:443/a", "https://example.com/b", true, true},
      {"https://example.com/a", "//example.net/b", true, false},
      {"https://example.com/a", "http://example.com/b", false, false},
      {"https://example.com/a", "http://example.com:443/b", false, false},
  };
  for (const Case& c : cases) {
    const auto next = platform::detail::redirectedRequest(withCredentials(c.from), redirectTo(c.from, c.location));
    ASSERT_EQ(next.has_value(), c.followed) << c.from << " -> " << c.location;
    // An empty result is the right outcome for the two rows that lead from https to http, and
    // there is no request left to inspect.
    if (!next) {
      continue;
    }
    for (const std::string_view field : kCredentials) {
      EXPECT_EQ(next->valueForHTTPHeaderField(field).has_value(), c.credentialsKept)
          << field << ": " << c.from << " -> " << c.location;
    }
    EXPECT_EQ(next->valueForHTTPHeaderField("X-Client"), "kept") << c.from << " -> " << c.location;
  }
}

using RedirectLoadTest = nettest::NetworkTest;

// 127.0.0.1 on another port is another origin: the second server must hear no credentials, from
// synchronous loads and from connections alike, while a redirect within one server keeps them.
TEST_F(RedirectLoadTest, CredentialsAreNotSentToAnotherOrigin) {
  HTTPTestServer first, second;
  HTTPTestResponse away{302, "", {{"Location", second.url("/landing")}}, ""};
  HTTPTestResponse within{302, "", {{"Location", "/landing"}}, ""};
  first.route("/away", away);
  first.route("/within", within);
  // Both servers serve the same path with different bodies, so the body alone tells which of them
  // answered.
  first.route("/landing", HTTPTestResponse{200, "", {}, "here"});
  second.route("/landing", HTTPTestResponse{200, "", {}, "there"});

  // Both ways of loading are reduced to "request in, body out", so one set of checks covers them.
  // A failed load yields a marker text that equals neither "here" nor "there" and so fails the
  // comparison.
  const std::function<std::string(URLRequest)> loaders[] = {
      [](URLRequest request) {
        auto result = URLConnection::sendSynchronousRequest(request);
        return result.ok() ? std::string(platform::stringView(result->data)) : std::string("<failed>");
      },
      [this](URLRequest request) {
        auto delegate = std::make_shared<nettest::RecordingDelegate>();
        URLConnection::create(request, delegate);
        return runUntilDone(*delegate) ? delegate->body : std::string("<not done>");
      },
  };
  for (const auto& load : loaders) {
    for (const bool toAnotherOrigin : {true, false}) {
      URLRequest request = withCredentials(first.url(toAnotherOrigin ? "/away" : "/within"));
      // Each round has to reach a server, since the checks below read the last recorded request.
      // An answer taken from the cache would leave the record of an earlier round there.
      request.setCachePolicy(platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
      // Without this the recording delegate declines the redirect and the 302 itself would be
      // delivered.
      request.setFollowsRedirects(true);
      EXPECT_EQ(load(request), toAnotherOrigin ? "there" : "here");
      const auto landed = toAnotherOrigin ? second.requests().back() : first.requests().back();
      EXPECT_EQ(landed.path, "/landing");
      for (const std::string_view field : kCredentials) {
        EXPECT_EQ(landed.headers.value(field).has_value(), !toAnotherOrigin) << field;
      }
      if (toAnotherOrigin) {
        // The whole request text is searched as well, so the bearer token or the session value
        // would be noticed under whatever field name it travelled.
        EXPECT_EQ(landed.raw.find("secret"), std::string::npos) << landed.raw;
      }
      EXPECT_EQ(landed.headers.value("X-Client"), "kept");
    }
  }
}

}  // namespace
