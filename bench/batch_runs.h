#pragma once
// Whole `-batch` processes of the benchmarks: run on chosen CPUs (the idlest of the allowed
// ones, since other work may share the machine), timed from fork to exit.

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace batch_runs {

struct Run {
  bool ok = false;
  double wall = 0, processor = 0;
};

/// The CPUs this process may use.
inline std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

/// Idle ticks per CPU from /proc/stat.
inline std::vector<long long> IdleTicks(int cpuCount) {
  std::vector<long long> idle(static_cast<std::size_t>(cpuCount), 0);
  std::ifstream in("/proc/stat");
  std::string name;
  while (in >> name) {
    if (name.rfind("cpu", 0) == 0 && name.size() > 3) {
      const int c = std::atoi(name.c_str() + 3);
      long long v[8] = {};
      for (long long& x : v) in >> x;
      if (c >= 0 && c < cpuCount) idle[static_cast<std::size_t>(c)] = v[3] + v[4];
    }
    in.ignore(1 << 12, '\n');
  }
  return idle;
}

/// The n allowed CPUs that were idlest over the last 200 ms (other work shares the machine).
inline std::vector<int> IdlestCpus(const std::vector<int>& allowed, std::size_t n) {
  const int count = allowed.empty() ? 1 : allowed.back() + 1;
  const std::vector<long long> a = IdleTicks(count);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<long long> b = IdleTicks(count);
  std::vector<int> order = allowed;
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    return b[static_cast<std::size_t>(x)] - a[static_cast<std::size_t>(x)] > b[static_cast<std::size_t>(y)] - a[static_cast<std::size_t>(y)];
  });
  order.resize(std::min(n, order.size()));
  return order;
}

/// Runs `program -batch problem` on those CPUs, without a display, its output discarded.
inline Run RunBatch(const std::string& program, const std::filesystem::path& problem, const std::vector<int>& cpus,
                    const std::filesystem::path& home) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    const std::string path = problem.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-batch"), const_cast<char*>(path.c_str()), nullptr};
    execv(program.c_str(), argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.wall = Seconds(start, std::chrono::steady_clock::now());
  run.processor = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

}  // namespace batch_runs
