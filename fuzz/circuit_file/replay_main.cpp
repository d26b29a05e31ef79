// Runs the circuit file fuzz target over seeds written by the circuit document and over a
// fixed number of deterministic mutations of every seed (changed bytes, cut ends, inserted
// and repeated bytes), so that the ordinary test suite exercises the reader briefly.
//   kv_circuit_fuzz_replay <folder> [mutations per seed]   writes the seeds into the folder
//                                                          (when absent), then replays it

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "circuit/document/circuit_doc.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"

// Builds two circuit documents, saves them to memory through the document's own Serialize and puts
// the bytes into the given folder. It then feeds the folder's entries, including files that were
// there before, to the linked fuzz target: whole, cut at each length, and with small random
// changes. Nothing compares results, so a bad input shows only by a crash or an uncaught
// exception, and the closing count appears when none stopped the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Save(CCircuitDoc& doc) {
  kv::base::MemFile out;
  kv::base::Archive archive(out, kv::base::Archive::store);
  doc.Serialize(archive);
  return out.Detach();
}

std::vector<std::pair<std::string, Bytes>> Seeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  {
    CCircuitDoc empty(true);
    seeds.emplace_back("empty.kcr", Save(empty));
  }
  {
    CCircuitDoc doc(true);
    doc.AddDevice({0, 0}, CircuitType::kVoltageSource)->value = "10*sin(360*50*t)";
    doc.AddDevice({100, 0}, CircuitType::kResistor)->value = "2";
    doc.AddDevice({200, 0}, CircuitType::kBlock)->name = "Coil";
    CCircDevice* c = doc.AddDevice({0, 200}, CircuitType::kCapacitor);
    c->Rotate({0, 1});
    doc.AddDevice({300, 300}, CircuitType::kInductor)->Rotate({-1, 0});
    doc.AddDevice({300, 400}, CircuitType::kCurrentSource)->Rotate({0, -1});
    // Wire ends follow the device positions: the first ends at the resistor's {100, 0}, the second
    // starts 60 to its right and ends at the block's {200, 0}.
    doc.AddWire(CCircWire({60, 0}, {100, 0}));
    doc.AddWire(CCircWire({160, 0}, {200, 0}));
    doc.AddWire(CCircWire({0, 0}, {0, 100}));
    doc.CommitEdit(nullptr);
    seeds.emplace_back("loop.kcr", Save(doc));
  }
  return seeds;
}

// A file that cannot be opened reads as empty, just like a file of no bytes.
Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Run(const Bytes& b) { LLVMFuzzerTestOneInput(b.data(), b.size()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [mutations per seed]\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  // Text that is not a number gives 0, which leaves just the whole and cut inputs.
  const long mutations = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000;
  fs::create_directories(folder);
  for (const auto& [name, bytes] : Seeds()) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The fixed start value repeats the sequence on each run. One generator serves the whole folder,
  // so a seed's mutations also depend on the files visited before it.
  std::mt19937 random(20261219);
  std::size_t runs = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const Bytes seed = ReadFile(entry.path());
    Run(seed);
    ++runs;
    // Both ends count: a 100-byte seed gives 101 prefixes, from empty to whole. With 1 whole run
    // and 1000 mutations it adds 1102 to runs.
    for (std::size_t n = 0; n <= seed.size(); ++n, ++runs) Run(Bytes(seed.begin(), seed.begin() + static_cast<long>(n)));
    // The empty check also protects the remainder by b.size() below from dividing by zero.
    for (long m = 0; m < mutations && !seed.empty(); ++m, ++runs) {
      Bytes b = seed;
      const std::size_t at = random() % b.size();
      switch (random() % 4) {
        case 0: b[at] = static_cast<std::uint8_t>(random()); break;
        case 1: b[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
        case 2: b.insert(b.begin() + static_cast<long>(at), static_cast<std::uint8_t>(random())); break;
        default: b.insert(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(b.size(), at + 8))); break;
      }
      Run(b);
    }
  }
  std::printf("%zu inputs read\n", runs);
  return 0;
}
