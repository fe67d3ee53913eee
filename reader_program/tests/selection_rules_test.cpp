/*
 * Feeds ApplySelectionRules the number of selected records and whether the viewer is readable, and
 * compares the button states, the count line and the info flag with a table.
 */
#include "selection_rules.h"

#include <gtest/gtest.h>

namespace {

struct SelectionCase {
    int selected;
    bool viewerReadable;
    bool save;
    // Empty when the rules give no value for autoload, which is distinct from false.
    std::optional<bool> autoload;
    const char* countLine;
    bool info;
};

TEST(SelectionRules, ButtonsTextAndInfoBySelectionSize)
{
    // Rows 8 and 9 sit on both sides of the autoload limit. An unreadable viewer empties the value
    // for 1 to 8 records, but with none or more than 8 it is false either way.
    const SelectionCase cases[] = {
        {0, true, false, false, "", false},
        {0, false, false, false, "", false},
        {1, true, true, true, "", true},
        {1, false, true, std::nullopt, "", true},
        {2, true, true, true, "2 records selected\n", false},
        {8, true, true, true, "8 records selected\n", false},
        {8, false, true, std::nullopt, "8 records selected\n", false},
        {9, true, true, false, "9 records selected\n", false},
        {382, false, true, false, "382 records selected\n", false},
    };
    for (const SelectionCase& c : cases) {
        const SelectionOutcome outcome = ApplySelectionRules(c.selected, c.viewerReadable);
        SCOPED_TRACE(testing::Message() << c.selected << " selected, viewer " << c.viewerReadable);
        EXPECT_EQ(outcome.saveEnabled, c.save);
        EXPECT_EQ(outcome.autoloadEnabled, c.autoload);
        EXPECT_EQ(outcome.countLine, c.countLine);
        EXPECT_EQ(outcome.showRecordInfo, c.info);
    }
}

}  // namespace
