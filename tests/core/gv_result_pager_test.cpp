/*
 * Tests the paging state of GVResultPager, which holds the results loaded so far, the server's
 * total, the page size and the current page. Moving forward either shows a page that is already
 * loaded or asks the delegate for more. In the second case the page changes only when the owner
 * has added the results and set the new page. loadedPages remembers how far loading has come, so
 * going back and forth costs no new request.
 */
#include "core/gv_result_pager.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using Pager = GVResultPager<int>;

class CountingDelegate : public GVResultPagerDelegate<int> {
 public:
  void resultPagerRequestNextQuery(Pager& pager) override { ++requests; }
  int requests = 0;
};

// Each value equals its own index, so a visible window shows directly which positions it was cut
// from.
std::vector<int> range(int count) {
  std::vector<int> values(size_t(count), 0);
  std::iota(values.begin(), values.end(), 0);
  return values;
}

}  // namespace

TEST(GVResultPager, StartsEmptyBeforeTheFirstPage) {
  Pager pager;
  EXPECT_TRUE(pager.pageEnabled());
  // -1 means that no page has been shown yet, which fits loadedPages being 0.
  EXPECT_EQ(pager.currentPage(), -1);
  EXPECT_EQ(pager.loadedPages(), 0);
  EXPECT_EQ(pager.totalCount(), 0);
  EXPECT_EQ(pager.countPerPage(), 0);
  EXPECT_TRUE(pager.results().empty());
  EXPECT_FALSE(Pager::initWithNoPager().pageEnabled());
}

TEST(GVResultPager, CanNextFollowsTheServerTotal) {
  struct Case {
    int32_t total, perPage, page;
    bool canNext;
  };
  // There is a next page while (page + 1) * perPage is below the total: for 21 results, page 1
  // ends at 20, so one more follows, while for 20 it does not. A page size of 0 gives no next
  // page, although the product would stay below the total.
  const Case cases[] = {
      {25, 10, 0, true}, {25, 10, 1, true}, {25, 10, 2, false},  // three pages
      {0, 10, -1, false}, {0, 10, 0, false}, {0, 10, 3, false},  // nothing found
      {10, 10, 0, false},                                        // exactly one page
      {11, 10, 0, true},  {20, 10, 1, false},  {21, 10, 1, true},
      {25, 0, 0, false},                                         // page size not set yet
  };
  for (const Case& c : cases) {
    Pager pager;
    pager.setTotalCount(c.total);
    pager.setCountPerPage(c.perPage);
    pager.setCurrentPage(c.page);
    EXPECT_EQ(pager.canNext(), c.canNext) << c.total << "/" << c.perPage << " page " << c.page;
    // Going back depends on the page number alone, even when the total is 0 or the page lies past
    // the end.
    EXPECT_EQ(pager.canPrevious(), c.page > 0);
  }
}

TEST(GVResultPager, NextPageMovesLocallyOrAsksTheDelegate) {
  auto delegate = std::make_shared<CountingDelegate>();
  Pager pager;
  pager.setDelegate(delegate);
  pager.setCountPerPage(10);
  pager.setTotalCount(25);
  pager.setResults(range(10));
  pager.setCurrentPage(0);
  EXPECT_EQ(pager.loadedPages(), 1);

  // The last loaded page with more on the server: a request, and the page stays until the answer.
  EXPECT_TRUE(pager.nextPage());
  EXPECT_EQ(delegate->requests, 1);
  EXPECT_EQ(pager.currentPage(), 0);

  // The owner appends the answer and shows it.
  pager.results() = range(20);
  // Setting page 1 raises loadedPages to 2, and the step back below doesn't lower it.
  pager.setCurrentPage(1);
  EXPECT_EQ(pager.loadedPages(), 2);
  pager.previousPage();
  EXPECT_EQ(pager.currentPage(), 0);
  EXPECT_EQ(pager.loadedPages(), 2);

  // Back to a loaded page: no request.
  EXPECT_FALSE(pager.nextPage());
  EXPECT_EQ(pager.currentPage(), 1);
  EXPECT_EQ(delegate->requests, 1);

  // On the last page of the total nothing happens.
  pager.results() = range(25);
  pager.setCurrentPage(2);
  // False has two meanings: the page moved locally, as above, or there is nowhere to go, as here
  // with 30 >= 25.
  EXPECT_FALSE(pager.nextPage());
  EXPECT_EQ(pager.currentPage(), 2);
  EXPECT_EQ(delegate->requests, 1);

  // A delegate that went away is no delegate, but the answer still says a request is needed.
  Pager orphan;
  {
    auto gone = std::make_shared<CountingDelegate>();
    orphan.setDelegate(gone);
  }
  orphan.setCountPerPage(10);
  orphan.setTotalCount(25);
  orphan.setCurrentPage(0);
  EXPECT_TRUE(orphan.nextPage());
}

TEST(GVResultPager, SetCurrentPageRaisesLoadedPagesOnlyOnChange) {
  Pager pager;
  // Page 2 implies that pages 0 to 2 are loaded, hence 3.
  pager.setCurrentPage(2);
  EXPECT_EQ(pager.loadedPages(), 3);
  // Lowering the count by hand makes the next call telling: if setting the same page did any work,
  // the count would return to 3.
  pager.setLoadedPages(1);
  pager.setCurrentPage(2);  // the same value: nothing changes
  EXPECT_EQ(pager.loadedPages(), 1);
  pager.setCurrentPage(0);
  EXPECT_EQ(pager.loadedPages(), 1);
  pager.previousPage();  // not possible on page 0
  EXPECT_EQ(pager.currentPage(), 0);
}

TEST(GVResultPager, VisibleResults) {
  struct Case {
    const char* what;
    int results, perPage, page;
    std::optional<std::vector<int>> visible;
  };
  // The window starts at page * perPage and is cut at the end of the results. With 20 results,
  // page 2 starts at 20 and is empty, while page 3 starts at 30 and has no window at all, which is
  // nullopt.
  const std::vector<Case> cases = {
      {"first page", 25, 10, 0, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"short last page", 25, 10, 2, std::vector<int>{20, 21, 22, 23, 24}},
      {"page -1 counts as the first", 25, 10, -1, range(10)},
      {"start exactly at the end", 20, 10, 2, std::vector<int>{}},
      {"start beyond the end", 20, 10, 3, std::nullopt},
      {"no results, first page", 0, 10, 0, std::vector<int>{}},
  };
  for (const Case& c : cases) {
    Pager pager;
    pager.setCountPerPage(c.perPage);
    pager.setResults(range(c.results));
    pager.setCurrentPage(c.page);
    EXPECT_EQ(pager.visibleResults(), c.visible) << c.what;
  }
  Pager whole = Pager::initWithNoPager();
  // Without paging, the page size and page number may be set but are ignored, and all results are
  // visible.
  whole.setCountPerPage(10);
  whole.setResults(range(25));
  whole.setCurrentPage(2);
  EXPECT_EQ(whole.visibleResults(), range(25));
}

TEST(GVResultPager, ResetKeepsPagingAndShowsTheFirstPage) {
  Pager pager;
  pager.setCountPerPage(3);
  pager.setResults(range(9));
  pager.setTotalCount(9);
  pager.setCurrentPage(2);
  pager.resetResult();
  EXPECT_TRUE(pager.results().empty());
  EXPECT_EQ(pager.currentPage(), -1);
  EXPECT_EQ(pager.loadedPages(), 0);
  EXPECT_EQ(pager.totalCount(), 0);
  // The page size of 3 survives the reset, and page -1 shows the first window, so 3 of the 5 new
  // results are visible.
  pager.results() = range(5);
  EXPECT_EQ(pager.visibleResults(), (std::vector<int>{0, 1, 2}));
}
