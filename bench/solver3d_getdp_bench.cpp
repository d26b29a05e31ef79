// The concentric-spheres capacitor solved twice in the same run, each as a whole process:
// kelvane-spheres3d (STEP import, meshing, assembly, solution) and GetDP (Debian's getdp,
// installed by `./build.sh bench`) on the mesh that our mesher made, exported as a Gmsh mesh,
// with its direct solver (PETSc's LU through MUMPS) or its iterative one (PETSc's conjugate
// gradients with the GAMG multigrid, to a relative residual of 1e-12). Reports both wall times
// and peak memories, our assembly and solution time alone (kelvane_solve_s), both capacitances
// against the exact one and the largest difference of the nodal potentials. Skipped when getdp
// is not on the PATH. Arguments: the spacing at the inner sphere in hundredths of a millimetre,
// our mode and GetDP's solver (0 LU, 1 CG + GAMG).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  int status = -1;
  double seconds = 0;
  double peakMegabytes = 0;
};

// Runs a program (found on the PATH) without a shell in the folder, its output to the file;
// the wall time and the child's peak resident memory.
Run RunProgram(const std::vector<std::string>& arguments, const fs::path& folder, const fs::path& output) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The "key value" lines of our program's report.
std::map<std::string, double> ReadReport(const fs::path& file) {
  std::map<std::string, double> values;
  std::ifstream in(file);
  std::string key;
  double value = 0;
  while (in >> key >> value) values[key] = value;
  return values;
}

// Nodal values by node number: ours one "number value" a line; GetDP's node table a count,
// then "number value" pairs.
std::vector<double> ReadNodeValues(const fs::path& file, bool counted) {
  std::ifstream in(file);
  std::vector<double> values;
  if (counted) {
    std::size_t n = 0;
    if (!(in >> n)) return values;
  }
  std::size_t number = 0;
  double value = 0;
  while (in >> number >> value) {
    if (number == 0) return {};
    if (values.size() < number) values.resize(number, std::nan(""));
    values[number - 1] = value;
  }
  return values;
}

// The last number of GetDP's one-line global table: the integral.
double ReadEnergy(const fs::path& file) {
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  std::istringstream words(last);
  double value = std::nan(""), v = 0;
  while (words >> v) value = v;
  return value;
}

void BM_Spheres3DAgainstGetDP(benchmark::State& state) {
  const std::string h = std::to_string(static_cast<double>(state.range(0)) / 100.0);
  const int mode = static_cast<int>(state.range(1));
  const bool multigrid = state.range(2) == 1;
  const fs::path folder = fs::temp_directory_path() / ("kelvane-getdp-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::copy_file(KV_GETDP_PRO, folder / "es.pro", fs::copy_options::overwrite_existing);
  const fs::path msh = folder / "spheres.msh", ours = folder / "ours.txt", report = folder / "report.txt";
  // The mesh GetDP solves on, from our own mesher (not timed).
  const Run exported = RunProgram({KELVANE_SPHERES3D, h, "2", "--msh", msh.string(), "--no-solve"}, folder, folder / "export.txt");
  if (exported.status != 0) {
    state.SkipWithError("the spheres could not be meshed and exported");
    fs::remove_all(folder);
    return;
  }
  Run own, getdp;
  for (auto _ : state) {
    own = RunProgram({KELVANE_SPHERES3D, h, std::to_string(mode), "--potential", ours.string()}, folder, report);
    std::vector<std::string> command = {"getdp", (folder / "es.pro").string(), "-msh", msh.string(), "-solve", "ES", "-pos", "Map", "-v", "2"};
    const std::vector<std::string> solver =
        multigrid ? std::vector<std::string>{"-ksp_type", "cg", "-pc_type", "gamg", "-ksp_rtol", "1e-12"}
                  : std::vector<std::string>{"-ksp_type", "preonly", "-pc_type", "lu", "-pc_factor_mat_solver_type", "mumps"};
    command.insert(command.end(), solver.begin(), solver.end());
    getdp = RunProgram(command, folder, folder / "getdp.txt");
  }
  if (own.status != 0) {
    state.SkipWithError("kelvane-spheres3d failed");
  } else if (getdp.status != 0) {
    state.SkipWithError("getdp is not available or failed (./build.sh bench installs it)");
  } else {
    const auto values = ReadReport(report);
    const std::vector<double> a = ReadNodeValues(ours, false), b = ReadNodeValues(folder / "v.txt", true);
    double difference = a.size() == b.size() && !a.empty() ? 0.0 : std::nan("");
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) difference = std::max(difference, std::abs(a[i] - b[i]));
    const double exact = values.count("exact_capacitance") ? values.at("exact_capacitance") : std::nan("");
    state.counters["unknowns"] = values.count("unknowns") ? values.at("unknowns") : 0.0;
    state.counters["tetrahedra"] = values.count("tetrahedra") ? values.at("tetrahedra") : 0.0;
    state.counters["kelvane_process_s"] = own.seconds;
    state.counters["kelvane_solve_s"] = values.count("solve_s") ? values.at("solve_s") + values.at("assembly_s") : 0.0;
    state.counters["kelvane_peak_MB"] = own.peakMegabytes;
    state.counters["getdp_process_s"] = getdp.seconds;
    state.counters["getdp_peak_MB"] = getdp.peakMegabytes;
    state.counters["kelvane_C/exact"] = values.count("capacitance") ? values.at("capacitance") / exact : 0.0;
    state.counters["getdp_C/exact"] = 2 * ReadEnergy(folder / "energy.txt") / exact;
    state.counters["max_dV"] = difference;
  }
  fs::remove_all(folder);
}

}  // namespace

// Spacings 2.6, 1.3, 0.8 and 0.4 mm at the inner sphere (0.9 to 167 thousand unknowns), each
// direct or layered mode against the direct peer.
BENCHMARK(BM_Spheres3DAgainstGetDP)
    ->ArgsProduct({{260, 130, 80, 40}, {2, 1, 0}, {0}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
// The multigrid mode against the multigrid peer at 0.1 and 1 million unknowns (0.47 and 0.22 mm).
BENCHMARK(BM_Spheres3DAgainstGetDP)
    ->ArgsProduct({{47, 22}, {3}, {1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
