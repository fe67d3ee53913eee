/*
 * Checks CompareRecords and SortState together, the way a list uses them: a click picks the
 * direction, then the comparison sorts a vector of indices into fixed records. The order and the
 * state carry over from click to click within one test, so an expected order can depend on the
 * clicks before it.
 */
#include "record_sort.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes.h"

using testing::ElementsAre;

namespace {

// Three records as a reader delivers them; sorting reorders indices, as the list does.
class RecordSortTest : public testing::Test {
protected:
    RecordSortTest()
    {
        // The third serial is written as two literals because A is a hex digit and would otherwise
        // be read as part of the escape.
        const fake::RecordSpec specs[] = {
            {.serial = "B2", .reading = {2012, 3, 5, 10, 0, 0}, .comments = {"truck"}},
            {.serial = "B", .reading = {2011, 12, 31, 23, 59, 59}, .comments = {"Truck"}, .alarm = true},
            {.serial = "\xC3" "A", .reading = {2012, 3, 5, 9, 59, 59}, .comments = {""}},
        };
        for (const auto& spec : specs)
            records.push_back(std::make_unique<fake::Record>(spec));
    }

    // Sorts the display order as a column click does and returns it.
    std::vector<int> Click(int column)
    {
        // Called once per click, since each call changes the state.
        const bool descending = state.Click(column);
        // Descending swaps the test instead of reversing the result, so records that compare equal
        // keep their previous order in both directions.
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            const int c = CompareRecords(*records[x], *records[y], column, nullptr);
            return descending ? c > 0 : c < 0;
        });
        return order;
    }

    std::vector<std::unique_ptr<fake::Record>> records;
    std::vector<int> order{0, 1, 2};
    SortState state;
};

TEST_F(RecordSortTest, TimeColumnAlternatesOnRepeatedClicks)
{
    EXPECT_THAT(Click(TimeColumn), ElementsAre(1, 2, 0));  // oldest first
    EXPECT_THAT(Click(TimeColumn), ElementsAre(0, 2, 1));
    EXPECT_THAT(Click(TimeColumn), ElementsAre(1, 2, 0));
}

TEST_F(RecordSortTest, AnotherColumnStartsAscendingAgain)
{
    Click(SerialColumn);
    EXPECT_THAT(Click(SerialColumn), ElementsAre(2, 0, 1));  // descending; 0xC3 sorts last as unsigned
    // Records 2 and 0 both have no alarm and stay in the order the serial sort left them.
    EXPECT_THAT(Click(AlarmColumn), ElementsAre(1, 2, 0));   // alarmed first
    EXPECT_THAT(Click(SerialColumn), ElementsAre(1, 0, 2));  // "B" before "B2" before "\xC3A"
}

TEST_F(RecordSortTest, CommentColumnsCompareBytesCaseSensitively)
{
    EXPECT_THAT(Click(FirstCommentColumn), ElementsAre(2, 1, 0));  // "" < "Truck" < "truck"
}

TEST_F(RecordSortTest, UnknownColumnsLeaveTheOrder)
{
    // An unknown column makes all records equal, and the stable sort then moves nothing.
    EXPECT_EQ(CompareRecords(*records[0], *records[1], 7, nullptr), 0);
    EXPECT_THAT(Click(9), ElementsAre(0, 1, 2));
}

TEST(SortState, FirstClickOnEveryColumnIsAscending)
{
    // A fresh state for each column shows that no column, not even column 0, counts as already
    // clicked at the start.
    for (int column = 0; column <= LastCommentColumn; ++column) {
        SortState state;
        EXPECT_FALSE(state.Click(column)) << column;
        EXPECT_TRUE(state.Click(column)) << column;
        EXPECT_FALSE(state.Click(column)) << column;
    }
}

}  // namespace
