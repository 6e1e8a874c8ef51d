#pragma once
// KXLoginDelegate: the opener of the login form hears whether the sign-in chain finished or the
// user left the form. Main thread only.
class KXLoginDelegate {
 public:
  virtual ~KXLoginDelegate() = default;
  virtual void KXLoginDidCancel() = 0;
  virtual void KXLoginDidFinish() = 0;
};
