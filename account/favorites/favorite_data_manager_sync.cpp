// The favourites' cloud sync: one request at a time through the account, in this order: delete
// what was deleted here, fetch the cloud's ids and stamps (dropping places the cloud no longer
// has), upload new or newer places in batches of 10, fetch the list again, download new or newer
// cloud places in batches of 10, write the result.
//
// Every reply that changes the places is written at once, so a run that dies after any request
// leaves a "favorite.dat" with the ids the cloud has handed out; the next run picks up from
// there (the server answers an add of a place it holds at the same position with that entry).
#include <cstdlib>

#include "account/favorites/favorite_data_manager.hpp"
#include "platform/foundation/run_loop.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "core/answer_limits.hpp"
#include "core/base/zlib_stream.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/text_encoding.hpp"

using namespace platform;

namespace {

// Whether stamp a is later than stamp b: numbers (or texts of numbers) by value, else as text.
bool isLater(const Value& a, const Value& b) {
  // A text counts as a number only when strtod consumes it whole, so "12a" does not. By value "10"
  // is later than "9"; compared as text it would be earlier.
  const auto number = [](const Value& v, double& out) {
    if (v.isNumber()) {
      out = v.asDouble();
      return true;
    }
    if (!v.isString() || v.asStringView().empty()) return false;
    const std::string text(v.asStringView());
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
  };
  double x = 0, y = 0;
  if (number(a, x) && number(b, y)) return x > y;
  return a.asString() > b.asString();
}

bool sameIdentifier(const Value& a, const Value& b) {
  // A missing id matches nothing, not even another missing id; otherwise places that were never
  // uploaded would all look the same.
  if (a.isNull() || b.isNull()) return false;
  return a.asString() == b.asString();
}

}  // namespace

// Decides what to upload. A place without a cloud id is new and goes. One with an id goes if its
// edit stamp is later than that of each entry with the same id: local 200 against cloud 150 is
// sent, 150 against 150 is not. A matching entry and no local stamp means the cloud's version
// stands.
bool FavoriteDataManager::isPOIOrRouteUpdatedInIdList(const JsonPOIInfo& place, const Value& entries) {
  if (place.identify().isNull()) return true;
  for (const Value& entry : entries.asArray()) {
    if (!sameIdentifier(entry["id"], place.identify())) continue;
    if (place.lastEditTime().isNull()) return false;
    if (!isLater(place.lastEditTime(), entry["last_edit_time"])) return false;
  }
  return true;
}

// The mirror of the upload test, for downloads: an entry unknown here is wanted, and a known one
// only if its stamp is later than the local one. Equal stamps move nothing in either direction, so
// an unchanged place does not travel back and forth.
bool FavoriteDataManager::isPOIOrRouteUpdatedInList(const Value& entry,
                                                    const std::vector<std::shared_ptr<JsonPOIInfo>>& places) {
  for (const auto& place : places) {
    if (!sameIdentifier(place->identify(), entry["id"])) continue;
    if (!isLater(entry["last_edit_time"], place->lastEditTime())) return false;
  }
  return true;
}

bool FavoriteDataManager::isPOIOrRouteDeletedInIdList(const JsonPOIInfo& place, const Value& entries) {
  // A place that was never in the cloud cannot have been deleted there, so it is kept for the
  // upload.
  if (place.identify().isNull()) return false;
  for (const Value& entry : entries.asArray()) {
    if (sameIdentifier(entry["id"], place.identify())) return false;
  }
  return true;
}

std::optional<Value> FavoriteDataManager::readReply(const Data& data) {
  // The inflated size is capped, so a small reply cannot expand without limit in memory.
  const auto inflated = inflateAll(data, ZlibFormat::Zlib, kGVMaximumAnswerBytes);
  if (!inflated) return std::nullopt;
  auto text = decodeText(*inflated, TextEncoding::GB18030);
  if (!text.ok()) return std::nullopt;
  auto json = parseJSON(*text);
  if (!json.ok()) return std::nullopt;
  return std::move(*json);
}

Value FavoriteDataManager::syncResult() const {
  // A renamed cloud place is counted twice, as a deletion of its old id and as an upload under the
  // new name, so renames are taken off once: 1 deleted + 1 uploaded - 1 renamed = 1. The first
  // operand is widened so that the sum is done in 64 bits.
  const int64_t places = int64_t{localDeletedPOICount_} + deletedPOICount_ + uploadedPOICount_ + downloadedPOICount_ -
                         renamedPOICount_;
  return Value::dictionary({{"SyncPOICount", places}, {"SyncRouteCount", int64_t{0}}});
}

// The step lives in the account, which uses it to route replies, and not in this object; without
// an account it reads as 0.
int FavoriteDataManager::step() const { return account_ ? account_->staNetRequest() : 0; }
void FavoriteDataManager::setStep(int step) {
  if (account_) account_->setStaNetRequest(step);
}

void FavoriteDataManager::beginRun() {
  isSynchronizing_ = true;
  setStep(0);
  deletedPOICount_ = renamedPOICount_ = localDeletedPOICount_ = uploadedPOICount_ = downloadedPOICount_ = 0;
  startIdx_ = 0;
  jsonDetailOfidListFromKXCloud_ = Value();
  poiList_.clear();
  idBatch_.clear();
}

bool FavoriteDataManager::synchronize() {
  assertMainThread("FavoriteDataManager::synchronize");
  if (isSynchronizing_ || !account_) return false;
  // Must come before backgroundSynchronize, which returns at once unless the running flag is set.
  beginRun();
  peloryRun_ = false;
  account_->stopMicroBlogLogining();
  backgroundSynchronize();
  GVUserActionStatistics::accumulate("I_SYN_CNT");
  return true;
}

void FavoriteDataManager::peloryFavoriteSynchronization() {
  assertMainThread("FavoriteDataManager::peloryFavoriteSynchronization");
  if (isSynchronizing_ || !account_ || !peloryAccount_) return;
  beginRun();
  peloryRun_ = true;
  GVUserActionStatistics::accumulate("I_SYN_CNT");
  peloryFavoriteBKSynchronization();
}

void FavoriteDataManager::peloryFavoriteBKSynchronization() {
  if (!isSynchronizing_ || !account_ || !peloryAccount_) return;
  if (peloryAccount_->isPeloryLogined() && !peloryAccount_->isMapServerLogined()) {
    // The run starts again once the session is there; until then none is under way (a run left
    // waiting here could never be started again).
    isSynchronizing_ = false;
    setStep(0);
    peloryAccount_->submitLoginMapServerNetRequest();
    return;
  }
  // Set again before each step, since the account's later requests use whatever session was given
  // last.
  account_->useSession(0, peloryAccount_->sessionID(), peloryAccount_->userID());
  if (step() == 0) setStep(SyncDelete);
  if (auto delegate = delegate_.lock()) delegate->favoriteSynchronizeDidBegin();
  sendCurrentStep();
}

void FavoriteDataManager::continueRun() {
  if (peloryRun_) {
    peloryFavoriteBKSynchronization();
  } else {
    backgroundSynchronize();
  }
}

void FavoriteDataManager::showKXLogin() {
  if (loginFormOpener_) {
    loginFormOpener_(*this);
  } else {
    // Nobody can sign in here: the run ends as cancelled rather than waiting for ever.
    log(LogLevel::Info, "FavoriteDataManager", "the login form is not available in this build");
    KXLoginDidCancel();
  }
}

// Re-entered after every stage of a messenger run. It checks the service ticket, then the map user
// server session, and sends the current step only when both are there. Each missing piece starts
// its own sign-in and returns; the completion leads back here.
void FavoriteDataManager::backgroundSynchronize() {
  if (!isSynchronizing_ || !account_) return;
  if (!account_->isKXLogined()) {
    if (account_->canAutoLogin()) {
      // The completion can arrive after the manager is gone, so it holds a weak reference and does
      // nothing then.
      std::weak_ptr<FavoriteDataManager> weak = weak_from_this();
      account_->autoLoginWithCompletion([weak](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        if (ok) {
          self->KXLoginDidFinish();
        } else {
          self->showKXLogin();
        }
      });
    } else {
      showKXLogin();
    }
    return;
  }
  if (auto delegate = delegate_.lock()) delegate->favoriteSynchronizeDidBegin();
  if (!account_->isRIZarServerLogined()) {
    std::weak_ptr<FavoriteDataManager> weak = weak_from_this();
    // Takes the callback slot for the sign-in alone; sendCurrentStep replaces it with the reply
    // handler. A failed sign-in falls back to the login form, and a run cancelled meanwhile
    // ignores the answer.
    account_->setCallBack([weak](const Data* data, const Error* error) {
      auto self = weak.lock();
      if (!self || !self->isSynchronizing_) return 0;
      if (error) {
        self->showKXLogin();
      } else if (data) {
        self->synchronizeAfterLoginOK();
      }
      return 0;
    });
    account_->loginMapServer();
    return;
  }
  sendCurrentStep();
}

void FavoriteDataManager::sendCurrentStep() {
  // A step other than 0 is what makes the account deliver replies to the callback set below.
  if (step() == 0) setStep(SyncDelete);
  std::weak_ptr<FavoriteDataManager> weak = weak_from_this();
  account_->setCallBack([weak](const Data* data, const Error* error) {
    if (auto self = weak.lock()) self->callBackOfFinishReceive(data, error);
    return 0;
  });
  // Separate ifs and not a switch: a step with nothing to send advances the counter and drops into
  // the next one within the same call. With no deletions queued, the id list is requested straight
  // away.
  if (step() == SyncDelete) {
    if (deletedPOIIDs_.empty()) {
      setStep(SyncIdList);
    } else {
      account_->batchDeleteFromKXCloud(deletedPOIIDs_);
      return;
    }
  }
  if (step() == SyncIdList) {
    startIdx_ = 0;
    account_->idListFromKXCloud();
    return;
  }
  if (step() == SyncUpload) {
    std::vector<std::shared_ptr<JsonPOIInfo>> batch;
    size_t index = startIdx_;
    // Without a readable id list there is nothing to compare against, so no place is uploaded in
    // this run.
    if (jsonDetailOfidListFromKXCloud_.isDictionary()) {
      const Value& entries = jsonDetailOfidListFromKXCloud_["fav_list"];
      const auto snapshot = POIs_;
      for (; index < snapshot.size() && batch.size() < kSyncBatch; ++index) {
        if (isPOIOrRouteUpdatedInIdList(*snapshot[index], entries)) batch.push_back(snapshot[index]);
      }
    }
    if (!batch.empty()) {
      poiList_ = batch;
      // Moves past the places examined, not just those sent, before any reply arrives. With 25
      // changed places the batches are 10, 10 and 5 and the index goes 10, 20, 25; the fourth pass
      // finds none and moves on. A batch with an unreadable answer is not repeated in this run.
      startIdx_ = index;
      account_->batchAddPOIToKXCloud(batch);
      return;
    }
    setStep(SyncIdListAgain);
    poiList_.clear();
  }
  if (step() == SyncIdListAgain) {
    startIdx_ = 0;
    account_->idListFromKXCloud();
    return;
  }
  if (step() == SyncDownload) {
    std::vector<Value> batch;
    size_t index = startIdx_;
    const auto& entries = jsonDetailOfidListFromKXCloud_["fav_list"].asArray();
    for (; index < entries.size() && batch.size() < kSyncBatch; ++index) {
      // Tested against the places as they are now, including those stored by earlier batches.
      if (!entries[index]["id"].isNull() && isPOIOrRouteUpdatedInList(entries[index], POIs_)) {
        batch.push_back(entries[index]["id"]);
      }
    }
    if (!batch.empty()) {
      idBatch_ = batch;
      startIdx_ = index;
      account_->batchGetPOIFromKXCloud(batch);
      return;
    }
    setStep(SyncDone);
    idBatch_.clear();
  }
  if (step() == SyncDone) finishRun(true);
}

void FavoriteDataManager::finishRun(bool notify) {
  savePOIs();
  setStep(0);
  // Cleared before the delegate is told, so that it may start a new run from within the call.
  isSynchronizing_ = false;
  if (!notify) return;
  if (auto delegate = delegate_.lock()) delegate->favoriteSynchronizeDidFinished(syncResult());
}

void FavoriteDataManager::synchronizeAfterLoginOK() {
  if (!isSynchronizing_ || !account_) return;
  // A run stays under the account it started with, even when both accounts are signed in.
  if (peloryRun_) {
    // This is how a run advances: the step just answered is over, and the next one is sent.
    setStep(step() + 1);
    peloryFavoriteBKSynchronization();
    return;
  }
  // After a sign-in the step is still 0 and becomes SyncDelete; after a reply it moves to the
  // following step. Without the map server session it stays put, and the call below signs in
  // first.
  if (account_->isRIZarServerLogined()) setStep(step() + 1);
  backgroundSynchronize();
}

void FavoriteDataManager::cancelSynchronize() {
  assertMainThread("FavoriteDataManager::cancelSynchronize");
  // Saved first, so what earlier replies changed is kept even though the run stops here.
  savePOIs();
  isSynchronizing_ = false;
  if (account_) {
    account_->cancelRequest();
    account_->setStaNetRequest(0);
  }
  if (auto delegate = delegate_.lock()) delegate->favoriteSynchronizeDidCancel();
  GVUserActionStatistics::accumulate("I_SYN_C_CNT");
}

void FavoriteDataManager::KXLoginDidFinish() {
  std::weak_ptr<FavoriteDataManager> weak = weak_from_this();
  // Not within the login form's own call: the form finishes first.
  platform::MainQueue::async([weak] {
    if (auto self = weak.lock()) self->synchronizeAfterLoginOK();
  });
}

void FavoriteDataManager::KXLoginDidCancel() {
  if (!isSynchronizing_) return;
  isSynchronizing_ = false;
  setStep(0);
  if (auto delegate = delegate_.lock()) delegate->favoriteSynchronizeDidCancel();
}

void FavoriteDataManager::callBackOfFinishReceive(const Data* data, const Error* error) {
  // A reply that arrives after the run was cancelled or ended changes nothing.
  if (!isSynchronizing_) return;
  if (error) {
    // An error ends the run at any step. What earlier replies changed is already on disk, and the
    // flag is cleared before the delegate hears of it.
    isSynchronizing_ = false;
    setStep(0);
    if (auto delegate = delegate_.lock()) delegate->favoriteSynchronizeDidFailWithError(*error);
    return;
  }
  if (!data) return;
  const std::optional<Value> reply = readReply(*data);
  const bool isObject = reply && reply->isDictionary();
  switch (step()) {
    case SyncDelete:
      if (isObject) {
        // Counted before the lists are emptied. They are emptied only on a readable answer;
        // otherwise the ids stay queued for a later run, while this one goes on.
        deletedPOICount_ = static_cast<int>(deletedPOIIDs_.size());
        renamedPOICount_ = static_cast<int>(renamePOIIDs_.size());
        deletedPOIIDs_.clear();
        renamePOIIDs_.clear();
        saveDeletedIDs();
      } else {
        log(LogLevel::Warning, "FavoriteDataManager", "the cloud's answer to the deletions could not be read");
      }
      synchronizeAfterLoginOK();
      return;
    case SyncIdList:
    case SyncIdListAgain:
      if (isObject && (*reply)["detail"].isDictionary()) {
        // An unreadable list leaves the previous one in place, or null if this was the first.
        jsonDetailOfidListFromKXCloud_ = (*reply)["detail"];
        // Only the first list removes local places. The second just refreshes the entries that the
        // download step compares with.
        if (step() == SyncIdList) {
          const Value& entries = jsonDetailOfidListFromKXCloud_["fav_list"];
          const size_t before = POIs_.size();
          std::erase_if(POIs_, [&](const auto& place) { return isPOIOrRouteDeletedInIdList(*place, entries); });
          localDeletedPOICount_ = static_cast<int>(before - POIs_.size());
          if (localDeletedPOICount_ > 0) writePlaces();
        }
      } else {
        log(LogLevel::Warning, "FavoriteDataManager", "the cloud's id list could not be read");
      }
      synchronizeAfterLoginOK();
      return;
    case SyncUpload:
      // Answers are matched to places by position, so a reply of another length is not used at
      // all.
      if (isObject && (*reply)["info"].isArray() && (*reply)["info"].size() == poiList_.size()) {
        const Value& info = (*reply)["info"];
        int uploaded = 0;
        for (size_t i = 0; i < poiList_.size(); ++i) {
          if (!info[i]["id"].isNull()) {
            // The batch shares its objects with POIs_, so the id and stamp set here are what
            // writePlaces stores. Without them the next run would upload the place again as new.
            poiList_[i]->setIdentify(info[i]["id"]);
            poiList_[i]->setLastEditTime(info[i]["op_time"]);
          }
          if (info[i]["error"].isNumber() && info[i]["error"].asInt(-1) == 0) ++uploaded;
        }
        uploadedPOICount_ += uploaded;
        writePlaces();
      } else {
        log(LogLevel::Warning, "FavoriteDataManager", "the cloud's answer to an upload could not be read");
      }
      // Keeps the step, so sendCurrentStep looks for the next batch from startIdx_;
      // synchronizeAfterLoginOK would skip the remaining ones.
      continueRun();
      return;
    case SyncDownload:
      if (isObject) {
        std::vector<std::shared_ptr<JsonPOIInfo>> places;
        Value list = (*reply)["detail"]["fav_list"];
        for (size_t i = 0; i < list.size(); ++i) {
          Value* element = list.mutableElement(i);
          if (element && element->isDictionary()) places.push_back(JsonPOIInfo::initWithDictionary(*element));
        }
        downloadedPOICount_ += static_cast<int>(places.size());
        // A place equal to a stored one replaces it; once the store is full, addPOI refuses the
        // rest.
        addPOIs(places);
        writePlaces();
      } else {
        log(LogLevel::Warning, "FavoriteDataManager", "the cloud's places could not be read");
      }
      continueRun();
      return;
    default:
      synchronizeAfterLoginOK();
      return;
  }
}
