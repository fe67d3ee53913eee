// A simulated reader drive with sample records, for the demo, the GUI tests and the benchmark.
#ifndef KALVEROR_SAMPLE_READER_H
#define KALVEROR_SAMPLE_READER_H

#include <string>

// Writes the reader's device files and count record files into root (created when missing),
// cycling through every record kind a reader drive holds: DS1921, DS1922 and DS1923. Every
// other DS1921 record (the first, the third, ...) spent an hour below its low threshold, which
// the reader's 30-minute cold grace period turns into an alarm. Throws when a file cannot be
// written.
void BuildSampleReader(const std::string& root, int count);

#endif
