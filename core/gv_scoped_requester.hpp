#pragma once
// A delegate's hold on the connection pool: when the requester goes away, every item of its
// delegate still in flight is cancelled (GVConnectionPool::removeTask), so a screen or manager
// that is closed mid-request leaves nothing running and hears nothing more. Keep one as a member
// of the delegate instead of calling removeTask by hand in the destructor:
//
//   class GVSearchPage : public GVConnectionItemDelegate {
//     ...
//     GVScopedRequester requester_{this};
//   };
//
// Move-only: the moved-from requester cancels nothing. The pool must outlive the requester (the
// shared pool never goes away). Main thread only, like the pool.
#include "core/gv_connection_pool.hpp"

class GVScopedRequester {
 public:
  explicit GVScopedRequester(const GVConnectionItemDelegate* delegate,
                             GVConnectionPool& pool = GVConnectionPool::defaultConnectionPool())
      : delegate_(delegate), pool_(&pool) {}
  ~GVScopedRequester() { cancelAll(); }
  GVScopedRequester(GVScopedRequester&& other) noexcept;
  GVScopedRequester& operator=(GVScopedRequester&& other) noexcept;
  GVScopedRequester(const GVScopedRequester&) = delete;
  GVScopedRequester& operator=(const GVScopedRequester&) = delete;

  // Cancels the delegate's items now; the requester keeps its delegate and may be used again.
  void cancelAll();

  const GVConnectionItemDelegate* delegate() const { return delegate_; }
  GVConnectionPool& pool() const { return *pool_; }

 private:
  const GVConnectionItemDelegate* delegate_;
  GVConnectionPool* pool_;
};
