/*
 * Moves a delegate's hold by exchanging the source's pointer for null, the value cancelAll()
 * skips; assignment cancels the target's old items before overwriting the pointer they are found
 * by.
 */
#include "core/gv_scoped_requester.hpp"

#include <utility>

GVScopedRequester::GVScopedRequester(GVScopedRequester&& other) noexcept
    : delegate_(std::exchange(other.delegate_, nullptr)), pool_(other.pool_) {}

GVScopedRequester& GVScopedRequester::operator=(GVScopedRequester&& other) noexcept {
  if (this != &other) {
    cancelAll();
    delegate_ = std::exchange(other.delegate_, nullptr);
    pool_ = other.pool_;
  }
  return *this;
}

void GVScopedRequester::cancelAll() {
  if (delegate_) pool_->removeTask(delegate_);
}
