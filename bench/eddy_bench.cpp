// The AC solver's complex system on a skin-effect wire: a square conductor (side 2a, a = 3
// skin depths) in a square of air with A = 0 on the outside, a uniform source density in the
// conductor, first-order triangles on a structured grid of 1e4 to 1e6 nodes. Measured: the
// assembly and the conjugate-gradient solve for complex symmetric systems (wall time,
// iterations, peak resident memory), and UMFPACK's complex LU on the same matrix when
// SuiteSparse is installed (./build.sh bench), with the ratio and the largest difference.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "solvers/harmonic/system/complex_system.h"

#ifdef KV_HAVE_UMFPACK
#include <umfpack.h>
#endif

namespace {

using SolverSpaceEddy::Complex;
using SolverSpaceEddy::ComplexSystem;

double EddyPeakMB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
void EddyResetPeak() {
  malloc_trim(0);
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

struct WireSystem {
  ComplexSystem system;
  std::vector<Complex> rhs;
};

/// n x n grid nodes on [-R, R]^2, R = 4a; the boundary nodes are fixed at 0.
WireSystem BuildWire(int n) {
  const double a = 0.005, R = 4 * a, sigma = 5.8e7, mu0 = 4e-7 * std::numbers::pi;
  const double delta = a / 3, omega = 2 / (mu0 * sigma * delta * delta), nu = 1 / mu0, J = 1e6;
  const double h = 2 * R / (n - 1);
  const auto unknown = [&](int i, int j) { return (i <= 0 || j <= 0 || i >= n - 1 || j >= n - 1) ? -1 : (j - 1) * (n - 2) + (i - 1); };
  WireSystem w{ComplexSystem((n - 2) * (n - 2)), std::vector<Complex>(static_cast<std::size_t>((n - 2) * (n - 2)))};
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      const int tri[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
      for (const auto& t : tri) {
        double x[3], y[3];
        int u[3];
        for (int k = 0; k < 3; ++k) {
          x[k] = -R + h * t[k][0];
          y[k] = -R + h * t[k][1];
          u[k] = unknown(t[k][0], t[k][1]);
        }
        const double cx = (x[0] + x[1] + x[2]) / 3, cy = (y[0] + y[1] + y[2]) / 3;
        const bool conductor = std::fabs(cx) < a && std::fabs(cy) < a;
        const double area = h * h / 2;
        double b[3], c[3];
        for (int k = 0; k < 3; ++k) {
          b[k] = y[(k + 1) % 3] - y[(k + 2) % 3];
          c[k] = x[(k + 2) % 3] - x[(k + 1) % 3];
        }
        for (int p = 0; p < 3; ++p) {
          if (u[p] < 0) continue;
          if (conductor) w.rhs[static_cast<std::size_t>(u[p])] += J * area / 3;
          for (int q = p; q < 3; ++q) {
            if (u[q] < 0) continue;
            Complex k = nu * (b[p] * b[q] + c[p] * c[q]) / (4 * area);
            if (conductor) k += Complex(0, omega * sigma * area / 12 * (p == q ? 2 : 1));
            w.system.Add(u[p], u[q], k);
          }
        }
      }
    }
  w.system.Finish();
  return w;
}

void BM_EddySkinWire(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double assembly = 0, solve = 0, peak = 0;
  int iterations = 0;
  std::vector<Complex> x;
  for (auto _ : state) {
    EddyResetPeak();
    const auto t0 = std::chrono::steady_clock::now();
    WireSystem w = BuildWire(n);
    const auto t1 = std::chrono::steady_clock::now();
    SolverSpaceEddy::SolveLimits limits;
    limits.tolerance = 1e-17;
    x.assign(static_cast<std::size_t>(w.system.Size()), Complex(0, 0));
    const SolverSpaceEddy::SolveReport r = w.system.Solve(w.rhs, x, limits);
    const auto t2 = std::chrono::steady_clock::now();
    assembly = std::chrono::duration<double>(t1 - t0).count();
    solve = std::chrono::duration<double>(t2 - t1).count();
    iterations = r.iterations;
    peak = EddyPeakMB();
    if (r.outcome != SolverSpaceEddy::SolveOutcome::converged) state.SkipWithError("not converged");
#ifdef KV_HAVE_UMFPACK
    if (n <= 1001) {
      EddyResetPeak();
      const auto u0 = std::chrono::steady_clock::now();
      const std::size_t m = static_cast<std::size_t>(w.system.Size());
      std::vector<SuiteSparse_long> Ap(w.system.RowStart().begin(), w.system.RowStart().end());
      std::vector<SuiteSparse_long> Ai(w.system.Columns().begin(), w.system.Columns().end());
      std::vector<double> Ax, Az, bx(m), bz(m), xx(m), xz(m);
      for (const Complex& v : w.system.Values()) {
        Ax.push_back(v.real());
        Az.push_back(v.imag());
      }
      for (std::size_t i = 0; i < m; ++i) {
        bx[i] = w.rhs[i].real();
        bz[i] = w.rhs[i].imag();
      }
      void *symbolic = nullptr, *numeric = nullptr;
      const auto mm = static_cast<SuiteSparse_long>(m);
      umfpack_zl_symbolic(mm, mm, Ap.data(), Ai.data(), Ax.data(), Az.data(), &symbolic, nullptr, nullptr);
      umfpack_zl_numeric(Ap.data(), Ai.data(), Ax.data(), Az.data(), symbolic, &numeric, nullptr, nullptr);
      umfpack_zl_solve(UMFPACK_A, Ap.data(), Ai.data(), Ax.data(), Az.data(), xx.data(), xz.data(), bx.data(), bz.data(),
                       numeric, nullptr, nullptr);
      umfpack_zl_free_symbolic(&symbolic);
      umfpack_zl_free_numeric(&numeric);
      const double direct = std::chrono::duration<double>(std::chrono::steady_clock::now() - u0).count();
      double diff = 0, scale = 0;
      for (std::size_t i = 0; i < m; ++i) {
        diff = std::max(diff, std::abs(Complex(xx[i], xz[i]) - x[i]));
        scale = std::max(scale, std::abs(x[i]));
      }
      state.counters["umfpack_s"] = direct;
      state.counters["umfpack_MB"] = EddyPeakMB();
      state.counters["ratio_cg_umfpack"] = (assembly + solve) / direct;
      state.counters["rel_diff"] = diff / scale;
    }
#endif
  }
  state.counters["nodes"] = static_cast<double>(n) * n;
  state.counters["assembly_s"] = assembly;
  state.counters["solve_s"] = solve;
  state.counters["iterations"] = iterations;
  state.counters["peak_MB"] = peak;
}

BENCHMARK(BM_EddySkinWire)->Arg(101)->Arg(301)->Arg(592)->Arg(1001)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
