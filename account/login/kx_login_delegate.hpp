#pragma once
// KXLoginDelegate: the opener of the login form hears whether the sign-in chain finished or the
// user left the form. Main thread only.
class KXLoginDelegate {
 public:
  virtual ~KXLoginDelegate() = default;
  virtual void KXLoginDidCancel() = 0;
  virtual void KXLoginDidFinish() = 0;
  // An opener that wants the account alone (the settings page) answers true: the form then says
  // nothing when the account has no microblog, instead of offering to open one.
  virtual bool KXLoginSkipsMicroBlogOffer() const { return false; }
};
