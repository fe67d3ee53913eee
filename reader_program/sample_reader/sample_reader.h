// A simulated reader drive with sample records, for the demo, the GUI tests and the benchmark.
#ifndef KALVEROR_SAMPLE_READER_H
#define KALVEROR_SAMPLE_READER_H

#include <ctime>
#include <string>

// The most records a sample drive holds: their files are named R0000.QVD to R9999.QVD.
constexpr int MaxSampleRecords = 10000;

// Writes the reader's device files and count record files (at most MaxSampleRecords) into root
// (created when missing), cycling through every record kind a reader drive holds: DS1921, DS1922
// and DS1923. Every other DS1921 record (the first, the third, ...) spent an hour below its low
// threshold, which the reader's 30-minute cold grace period turns into an alarm. The records were
// read one after another, 13 hours apart, the last before madeAt (the moment the drive is made):
// the first of a full drive 15 years before it. Throws when a file cannot be written.
void BuildSampleReader(const std::string& root, int count, std::time_t madeAt);

#endif
