#pragma once
// Keeps the results of a paged server search and which page is shown. Pages already loaded are
// moved between without the server; the delegate is asked for the next request only when the
// user steps past the last loaded page while the server's total says more exist. Results are
// whatever record the owner lists (place records, bus lines). Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

template <typename Result>
class GVResultPager;

template <typename Result>
class GVResultPagerDelegate {
 public:
  virtual ~GVResultPagerDelegate() = default;
  // Send the request for the page after the loaded ones.
  virtual void resultPagerRequestNextQuery(GVResultPager<Result>& pager) = 0;
};

template <typename Result>
class GVResultPager {
 public:
  struct NoPager {};

  GVResultPager() { results_.reserve(10); }
  // A pager that shows all results at once.
  explicit GVResultPager(NoPager) : GVResultPager() { pageEnabled_ = false; }
  static GVResultPager initWithNoPager() { return GVResultPager(NoPager{}); }

  bool pageEnabled() const { return pageEnabled_; }
  void setPageEnabled(bool enabled) { pageEnabled_ = enabled; }

  // Not retained: an expired delegate is no delegate.
  std::shared_ptr<GVResultPagerDelegate<Result>> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GVResultPagerDelegate<Result>> delegate) { delegate_ = std::move(delegate); }

  std::vector<Result>& results() { return results_; }
  const std::vector<Result>& results() const { return results_; }
  void setResults(std::vector<Result> results) { results_ = std::move(results); }

  int32_t countPerPage() const { return countPerPage_; }
  void setCountPerPage(int32_t count) { countPerPage_ = count; }
  int32_t currentPage() const { return currentPage_; }
  int32_t loadedPages() const { return loadedPages_; }
  void setLoadedPages(int32_t pages) { loadedPages_ = pages; }
  int32_t totalCount() const { return totalCount_; }
  void setTotalCount(int32_t count) { totalCount_ = count; }

  void setCurrentPage(int32_t page) {
    if (page == currentPage_) return;
    currentPage_ = page;
    if (loadedPages_ < page + 1) loadedPages_ = page + 1;
  }

  bool canPrevious() const { return currentPage_ > 0; }

  bool canNext() const { return currentPage_ < pageCount() - 1; }

  void previousPage() {
    if (canPrevious()) --currentPage_;
  }

  // True when the delegate was asked for a request; the owner appends the answer to results()
  // and sets the current page when it arrives.
  bool nextPage() {
    if (!canNext()) return false;
    if (currentPage_ + 1 < loadedPages_) {
      ++currentPage_;
      return false;
    }
    if (auto delegate = delegate_.lock()) delegate->resultPagerRequestNextQuery(*this);
    return true;
  }

  // The results of the current page; nothing when the page starts beyond the results held.
  std::optional<std::vector<Result>> visibleResults() const {
    if (!pageEnabled_) return results_;
    const int64_t count = int64_t(results_.size());
    int64_t start = int64_t(currentPage_) * countPerPage_;
    if (start < 0) start = 0;
    if (start > count) return std::nullopt;
    int64_t end = start + countPerPage_;
    if (end > count) end = count;
    if (end < start) end = start;
    return std::vector<Result>(results_.begin() + start, results_.begin() + end);
  }

  void resetResult() {
    results_.clear();
    currentPage_ = -1;
    loadedPages_ = 0;
    totalCount_ = 0;
  }

 private:
  // The page count as the product computes it, in single precision and truncated: a page size of
  // 0 gives an infinite or undefined quotient, which counts as no further page.
  int32_t pageCount() const {
    const float pages = float(totalCount_ - 1) / float(countPerPage_) + 1.0f;
    if (!(pages > -2147483648.0f && pages < 2147483648.0f)) return 0;
    return int32_t(pages);
  }

  bool pageEnabled_ = true;
  std::weak_ptr<GVResultPagerDelegate<Result>> delegate_;
  std::vector<Result> results_;
  int32_t countPerPage_ = 0;
  int32_t currentPage_ = -1;
  int32_t loadedPages_ = 0;
  int32_t totalCount_ = 0;
};
