// How wide the record list's columns are once a download has filled them.
#ifndef KALVEROR_RECORD_COLUMNS_H
#define KALVEROR_RECORD_COLUMNS_H

#include <vector>

// The widths for the columns, from the widths they have (current), the widths their cells need
// (content) and the list's visible width. No column gets narrower. A serial number or a time cut
// short is of no use, so those columns and the alarm column grow to their content; a comment
// column grows to its content only up to an equal share of the room those three leave, so that
// one long comment line does not push the lines after it out of view.
std::vector<int> RecordColumnWidths(const std::vector<int>& current, const std::vector<int>& content, int visible);

#endif
