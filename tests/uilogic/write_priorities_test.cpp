#include "ui/write_priorities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A sorted combo box shows the entries in priority order, so its selected index
// plus one is always the priority.
TEST(WritePriorities, SortedOrderIsPriorityOrder) {
    std::vector<std::string> entries;
    for (int i = 0; i < kWritePriorityCount; ++i) {
        entries.push_back(WritePriorityText(i));
        EXPECT_FALSE(entries.back().empty()) << i;
    }
    std::vector<std::string> sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, entries);
    EXPECT_EQ(WritePriorityText(7), " 8 Manual Operator");
    EXPECT_EQ(WritePriorityText(4), " 5 Critical Equopment Control");
    EXPECT_EQ(WritePriorityText(9), "10");
    EXPECT_EQ(WritePriorityText(15), "16 (Lowest)");
    EXPECT_EQ(WritePriorityText(16), "");
}

TEST(WritePriorities, PreselectionFallsBackToTheDefault) {
    const int cases[][2] = {{1, 1}, {16, 16}, {11, 11}, {0, 8}, {17, 8}, {-3, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(PreselectedWritePriority(c[0]), c[1]) << c[0];
    }
}
