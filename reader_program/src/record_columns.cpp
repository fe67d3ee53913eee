/*
 * Computes the widths in two passes: the columns before the comments take what they need, then the
 * comment columns divide what is left.
 */
#include "record_columns.h"

#include <algorithm>

#include "record_sort.h"

std::vector<int> RecordColumnWidths(const std::vector<int>& current, const std::vector<int>& content, int visible)
{
    constexpr std::size_t firstComment = FirstCommentColumn, comments = LastCommentColumn - FirstCommentColumn + 1;
    std::vector<int> widths(current.size());
    int room = visible;
    for (std::size_t column = 0; column < firstComment; ++column) {
        widths[column] = std::max(current[column], content[column]);
        room -= widths[column];
    }
    // With 1000 visible and 400 taken, each of the four comment columns may grow to 150. If the
    // first columns overfill the list the share turns negative, and the comment columns keep their
    // current width.
    const int share = room / static_cast<int>(comments);
    for (std::size_t column = firstComment; column < firstComment + comments; ++column)
        widths[column] = std::max(current[column], std::min(content[column], share));
    return widths;
}
