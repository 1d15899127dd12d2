#pragma once

#include <QList>
#include <QString>

// What a benchmark reads about its own process and the machine: resident memory, CPU time and
// the load, for lines such as "peak 812 MB (goal ≤ 1000 MB): met".
namespace ProcessFigures {
// The resident memory now and its peak since the last resetPeak(), in MB.
double rssMegabytes();
double peakMegabytes();
// Starts a new peak from the memory resident now.
void resetPeak();
// CPU seconds the process's threads have used so far (all of them, user and system).
double cpuSeconds();
// The bytes the process has read from files and pipes so far (its read calls, whether the page
// cache or the disk served them).
qint64 bytesRead();
// The cores the machine has.
int cores();
// The three load averages, as /proc/loadavg gives them.
QString loadAverage();
// "met" or "MISSED", the word a goal line ends in.
QString verdict(bool met);
// The middle of `values` (of an even count, the mean of the two in the middle); 0 for none.
double median(QList<double> values);
} // namespace ProcessFigures
