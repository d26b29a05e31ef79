#pragma once
// Helpers of the benchmarks: wall times and the peak resident memory of the process (from /proc).

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <string>

/// Peak resident set (VmHWM) in MB; ResetPeak starts a new peak from the current size.
inline double PeakMB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

/// Resident set (VmRSS) in MB.
inline double ResidentMB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

inline void ResetPeak() {
  malloc_trim(0);
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

/// Seconds from a to b.
inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
