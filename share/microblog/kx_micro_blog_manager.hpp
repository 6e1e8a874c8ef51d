#pragma once
// KXMicroBlogManager: posts a text with a picture to the microblog in the name of the messenger
// account signed in through the login manager. It runs the sign-in steps the post needs through
// the login manager's one callback slot (the messenger sign-in, the map user server's session, the
// microblog's own sign-in with its verify code), keeps the microblog session ("sid", "ksid") in
// the login manager's "user.dat", sends the post packet to the upload gateway and tells its
// delegate. Without a signed-in account it signs in by itself when it can, else it pushes the
// login form on the delegate's navigation controller.
//
// The gateway's client key ("MicroBlogLicence"), sealing key ("MicroBlogSealingKey"), client text
// ("MicroBlogUserAgent") and its two servers ("MicroBlogApiServer" for sign-in and verify code,
// "MicroBlogUploadServer" for posts) are settings.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "account/login/kx_login_delegate.hpp"
#include "account/login/kx_login_manager.hpp"
#include "account/login/kx_micro_blog_session.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/graphics/image.hpp"
#include "share/microblog/micro_blog_delegate.hpp"
#include "share/microblog/wire/micro_blog_packets.hpp"

inline constexpr std::string_view kMicroBlogLicenceSetting = "MicroBlogLicence";
inline constexpr std::string_view kMicroBlogSealingKeySetting = "MicroBlogSealingKey";
inline constexpr std::string_view kMicroBlogUserAgentSetting = "MicroBlogUserAgent";
inline constexpr std::string_view kMicroBlogApiPath = "g/api";
inline constexpr std::string_view kMicroBlogUploadPath = "fileupload_vantor/api";

class KXMicroBlogManager : public KXMicroBlogSession,
                           public KXLoginDelegate,
                           public std::enable_shared_from_this<KXMicroBlogManager> {
 public:
  static constexpr double kPictureQuality = 0.5;

  static std::shared_ptr<KXMicroBlogManager> defaultMicroBlogManager();
  // A manager over a login manager of its own (tests); the shared one uses the shared login manager.
  explicit KXMicroBlogManager(std::shared_ptr<KXLoginManager> account = nullptr) : account_(std::move(account)) {}

  // The composers' entry.
  void doSendMicoBlog(const std::string& text, std::shared_ptr<const platform::Image> image);
  void backgroundSendMicoBlog();
  bool postMicroBlogMsgIn(const std::string& text, const std::shared_ptr<const platform::Image>& image);

  // The packets (false when the gateway's settings are missing or broken).
  bool getBlogLoginData(uint32_t uin, const std::string& pwdMd5, std::string& url, platform::Data& body) override;
  bool getSendVerifyData(uint32_t uin, const std::string& text, std::string& url, platform::Data& body) override;
  bool getBlogSendPicData(const std::string& text, const std::shared_ptr<const platform::Image>& image, std::string& url,
                          platform::Data& body);

  // The replies.
  int handleLoginData(const platform::Data& reply, platform::Error* error) override;
  int handleReceiveData(const platform::Data& reply);
  void callBackOfFinishReceive(const platform::Data* data, const platform::Error* error);
  void processFenloError(const std::optional<platform::Error>& error);

  // The login form and its answers.
  void showKXLogin();
  void KXLoginDidFinish() override;
  void KXLoginDidCancel() override;

  // The login manager it signs in through.
  KXLoginManager& loginManager() { return account(); }

  // The session.
  void logout() override;
  void loadFromArchive(NSDataArchive& archive) override;
  void saveToArchive(NSDataArchive& archive) const override;
  const std::optional<std::string>& sid() const { return sid_; }
  const std::optional<std::string>& ksid() const { return ksid_; }

  const platform::Data& dataVerifyByte() const override { return dataVerifyByte_; }
  const std::string& verifyKey() const { return verifyKey_; }
  int currentRequestId() const { return currentRequestId_; }
  const std::string& text() const { return text_; }
  const std::shared_ptr<const platform::Image>& image() const { return image_; }
  MicroBlogDelegate* delegate() const { return delegate_; }
  // Not retained: a delegate that goes away clears itself.
  void setDelegate(MicroBlogDelegate* delegate) { delegate_ = delegate; }
  bool isMicroBlogLogining() const override { return isMicroBlogLogining_; }
  void setIsMicroBlogLogining(bool value) override { isMicroBlogLogining_ = value; }

 private:
  KXLoginManager& account();
  std::optional<microblog::Client> client() const;
  bool fail(int code, const std::string& message);
  int microBlogLoginCallBack(const platform::Data* data, const platform::Error* error);

  std::shared_ptr<KXLoginManager> account_;
  std::optional<std::string> sid_, ksid_;
  std::string verifyKey_;
  platform::Data dataVerifyByte_;
  int currentRequestId_ = 0;
  std::string text_;
  std::shared_ptr<const platform::Image> image_;
  MicroBlogDelegate* delegate_ = nullptr;
  bool isMicroBlogLogining_ = false;
};
