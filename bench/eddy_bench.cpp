// The AC solver's complex system on a skin-effect wire (a square conductor of side 2a, a = 3
// skin depths, in a square of air with A = 0 on the outside, a uniform source density in the
// conductor) and on a transformer-like case (iron frame, two windings in opposite phase, a
// solid plate beside the core), first-order triangles on a structured grid of 1e4 to 1e6 nodes. Measured: the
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

#include "core/numerics/physical_constants.h"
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

/// What a triangle of the grid is made of: reluctivity, j omega sigma, source density.
struct GridMaterial {
  double nu = 0, omegaSigma = 0;
  Complex J;
};

/// n x n grid nodes on [-R, R]^2; the boundary nodes are fixed at 0; material(cx, cy) of each
/// triangle's centroid.
template <class Material>
WireSystem BuildGrid(int n, double R, Material&& material) {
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
        const GridMaterial m = material(cx, cy);
        const double area = h * h / 2;
        double b[3], c[3];
        for (int k = 0; k < 3; ++k) {
          b[k] = y[(k + 1) % 3] - y[(k + 2) % 3];
          c[k] = x[(k + 2) % 3] - x[(k + 1) % 3];
        }
        for (int p = 0; p < 3; ++p) {
          if (u[p] < 0) continue;
          w.rhs[static_cast<std::size_t>(u[p])] += m.J * area / 3.0;
          for (int q = p; q < 3; ++q) {
            if (u[q] < 0) continue;
            Complex k = m.nu * (b[p] * b[q] + c[p] * c[q]) / (4 * area);
            if (m.omegaSigma != 0) k += Complex(0, m.omegaSigma * area / 12 * (p == q ? 2 : 1));
            w.system.Add(u[p], u[q], k);
          }
        }
      }
    }
  w.system.Finish();
  return w;
}

/// The skin-effect wire: a square conductor of side 2a (a = 3 skin depths) in air, R = 4a.
WireSystem BuildWire(int n) {
  const double a = 0.005, R = 4 * a, sigma = 5.8e7, mu0 = kv::physics::kMu0;
  const double delta = a / 3, omega = 2 / (mu0 * sigma * delta * delta);
  return BuildGrid(n, R, [&](double x, double y) {
    const bool conductor = std::fabs(x) < a && std::fabs(y) < a;
    return conductor ? GridMaterial{1 / mu0, omega * sigma, Complex(1e6, 0)} : GridMaterial{1 / mu0, 0, Complex(0, 0)};
  });
}

/// A transformer-like case: a laminated iron frame (mu_r 2000) around a window holding a
/// primary and a secondary winding (currents in opposite phase, the secondary lagging by 30
/// degrees), a solid conducting plate (aluminium) in the air beside the core, 50 Hz.
WireSystem BuildTransformer(int n) {
  const double mu0 = kv::physics::kMu0, omega = 2 * std::numbers::pi * 50, R = 0.3;
  return BuildGrid(n, R, [&](double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const bool frame = ax < 0.12 && ay < 0.15 && !(ax > 0.02 && ax < 0.09 && ay < 0.11);
    if (frame) return GridMaterial{1 / (2000 * mu0), 0, Complex(0, 0)};
    if (ax > 0.025 && ax < 0.05 && ay < 0.09)  // primary: go left of the leg, return right
      return GridMaterial{1 / mu0, 0, Complex(x < 0 ? 2e6 : -2e6, 0)};
    if (ax > 0.055 && ax < 0.085 && ay < 0.09)
      return GridMaterial{1 / mu0, 0, std::polar(x < 0 ? -1.8e6 : 1.8e6, -std::numbers::pi / 6)};
    if (x > 0.15 && x < 0.17 && ay < 0.12) return GridMaterial{1 / mu0, omega * 3.5e7, Complex(0, 0)};
    return GridMaterial{1 / mu0, 0, Complex(0, 0)};
  });
}

void RunCase(benchmark::State& state, WireSystem (*build)(int)) {
  const int n = static_cast<int>(state.range(0));
  double assembly = 0, solve = 0, peak = 0;
  int iterations = 0;
  std::size_t levels = 0;
  std::vector<Complex> x;
  for (auto _ : state) {
    EddyResetPeak();
    const auto t0 = std::chrono::steady_clock::now();
    WireSystem w = build(n);
    const auto t1 = std::chrono::steady_clock::now();
    SolverSpaceEddy::SolveLimits limits;
    limits.tolerance = 1e-17;
    x.assign(static_cast<std::size_t>(w.system.Size()), Complex(0, 0));
    const SolverSpaceEddy::SolveReport r = w.system.Solve(w.rhs, x, limits);
    const auto t2 = std::chrono::steady_clock::now();
    assembly = std::chrono::duration<double>(t1 - t0).count();
    solve = std::chrono::duration<double>(t2 - t1).count();
    iterations = r.iterations;
    levels = w.system.MultigridLevels();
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
  state.counters["levels"] = static_cast<double>(levels);
  state.counters["peak_MB"] = peak;
}

void BM_EddySkinWire(benchmark::State& state) { RunCase(state, &BuildWire); }
void BM_EddyTransformer(benchmark::State& state) { RunCase(state, &BuildTransformer); }

BENCHMARK(BM_EddySkinWire)->Arg(101)->Arg(301)->Arg(592)->Arg(1001)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_EddyTransformer)->Arg(101)->Arg(301)->Arg(592)->Arg(1001)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
