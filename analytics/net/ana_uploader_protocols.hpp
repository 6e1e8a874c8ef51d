#pragma once
// Protocols of the SDK's uploaders, and the app's upload confirmer.
#include <optional>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

// An uploader whose bytes the app may post itself, or that uploads through the request queue.
class AnaUploader {
 public:
  virtual ~AnaUploader() = default;
  // The wrapped bytes of one upload; `removeFromStore` says whether its records leave the store
  // at once.
  virtual std::optional<platform::Data> getUploadData(bool removeFromStore, platform::Error* error) = 0;
  virtual bool uploadFinishWithResult(bool succeeded, platform::Error* error) = 0;
  virtual bool doUpload() { return false; }
};

// Told when enough records wait for a mixed upload.
class AnaUplaodNotifier {
 public:
  virtual ~AnaUplaodNotifier() = default;
  virtual void reachMaxsize() = 0;
};

// The app's say on whether an upload may go out now.
class AnaUploadConformer {
 public:
  virtual ~AnaUploadConformer() = default;
  virtual bool confirmUpload() = 0;
};
