#pragma once
// The microblog's CGI requests (family "Fenlo_"): a post, and a post with a picture. Their URL is
// the microblog host's "t/" followed by the derived path. Main thread only.
#include <string>

#include "openplatform/api/open_platform_servers.hpp"
#include "openplatform/api/pz_api_request.hpp"

class Fenlo_baseRequest : public PZAPIRequest {
 public:
  static constexpr std::string_view kClassName = "Fenlo_baseRequest";
  using Super = PZAPIRequest;
  using PZAPIRequest::PZAPIRequest;
  static std::string APIBaseURL() { return openPlatformURL(kOpenPlatformMicroblogServerSetting, "t"); }
};

class Fenlo_add_t_POST : public Fenlo_baseRequest {
 public:
  static constexpr std::string_view kClassName = "Fenlo_add_t_POST";
  using Super = Fenlo_baseRequest;
  using Fenlo_baseRequest::Fenlo_baseRequest;
  PZ_TEXT_PARAM(content)
  PZ_TEXT_PARAM(clientip)
  PZ_TEXT_PARAM(longitude)
  PZ_TEXT_PARAM(latitude)
  PZ_TEXT_PARAM(compatibleflag)
};

class Fenlo_add_pic_t_POST : public Fenlo_add_t_POST {
 public:
  static constexpr std::string_view kClassName = "Fenlo_add_pic_t_POST";
  using Super = Fenlo_add_t_POST;
  using Fenlo_add_t_POST::Fenlo_add_t_POST;
  PZ_IMAGE_PARAM(pic)
};
