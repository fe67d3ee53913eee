/*
 * Compares two records by one column and keeps track of the direction of the last sort.
 * CompareRecords knows only ascending order and ignores the sign of the column; the descending
 * flag comes from SortState::Click.
 */
#include "record_sort.h"

#include <cstdlib>
#include <cstring>
#include <tuple>

#include "record_text.h"

static int CompareBytes(const char* a, const char* b)
{
    return std::strcmp(a, b);  // strcmp compares as unsigned char, shorter prefix first
}

int CompareRecords(ZKEL::KalveroRRecord& a, ZKEL::KalveroRRecord& b, int column, ZKEL::KalveroR* reader)
{
    switch (std::abs(column)) {
    case SerialColumn:
        return CompareBytes(a.GetSerialNumber(), b.GetSerialNumber());
    case TimeColumn: {
        const RecordTime x = ReadingTime(a), y = ReadingTime(b);
        // The tied fields compare from the year down, so 31 January comes before 1 February: the
        // month decides before the day is looked at.
        const auto key = [](const RecordTime& t) {
            return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
        };
        return key(x) < key(y) ? -1 : key(y) < key(x) ? 1 : 0;
    }
    case AlarmColumn:
        // The operands are swapped on purpose: an alarmed a against an unalarmed b gives 0 - 1 =
        // -1, which puts a first.
        return static_cast<int>(b.IsAlarm(reader)) - static_cast<int>(a.IsAlarm(reader));
    case 3: case 4: case 5: case 6: {
        const int line = std::abs(column) - FirstCommentColumn;
        return CompareBytes(a.GetCommentLine(line), b.GetCommentLine(line));
    }
    default:
        return 0;
    }
}

bool SortState::Click(int column)
{
    // This must be worked out before both fields are overwritten. Three clicks on a new column
    // give false, true, false.
    const bool descending = column == column_ && direction_ == 1;
    direction_ = descending ? -1 : 1;
    column_ = column;
    return descending;
}
