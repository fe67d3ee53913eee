// Ordering of the record list by a clicked column.
#ifndef KALVEROR_RECORD_SORT_H
#define KALVEROR_RECORD_SORT_H

#include "libkalv.h"

// Column positions of the record list.
enum RecordColumn { SerialColumn, TimeColumn, AlarmColumn, FirstCommentColumn, LastCommentColumn = 6 };

// Ascending order of two records by one column: negative, 0 or positive. Alarmed records
// come first; texts compare as unsigned bytes; unknown columns leave all records equal.
int CompareRecords(ZKEL::KalveroRRecord& a, ZKEL::KalveroRRecord& b, int column, ZKEL::KalveroR* reader);

// The last sort. The first click on a column sorts it ascending, further clicks on the same
// column alternate; a click on another column starts ascending again.
class SortState {
public:
    // The direction for a click on column: true for descending. Records the click.
    bool Click(int column);

private:
    int column_ = -1;
    int direction_ = -1;  // 1 after an ascending sort, -1 after a descending one
};

#endif
