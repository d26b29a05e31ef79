// Fuzz target of the results-file reader: the input is a model file and a results file
// (a 4-byte length of the model bytes, one byte choosing the kind (low four bits), the
// conductor count of AC records (bits 4-6) and the transient flag (bit 7), the model bytes,
// then the results bytes). Both are written to temporary files and read as the
// results document reads them: the model's mesh, the layout, the reader's frame and layer list,
// and every record through the layout (general, stress or AC final records by the kind). Refusals are the file and archive exceptions; anything
// else (a crash, another exception) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/problem_kind.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "post/generaldoc/results_reader.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"
#include "results/results_offsets.h"
#include "results/results_records.h"
#include "results/stress_records.h"

namespace {

std::filesystem::path TempPath(const char* suffix) {
  static const std::string stamp = std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  return std::filesystem::temp_directory_path() / ("kv-fuzz-" + stamp + suffix);
}

void Write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::uint32_t modelBytes = 0;
  std::memcpy(&modelBytes, data, 4);
  const std::uint8_t choice = data[4];
  if (modelBytes > size - 5) return 0;
  static const int kKinds[] = {0, 1, 2, 3, 5, 7, 9, 4, 6, 8};
  const int kind = kKinds[(choice & 0x0F) % 10];
  const std::size_t conductors = (choice >> 4) & 0x07;
  const bool transient = (choice & 0x80) != 0;
  const auto modelPath = TempPath(".mod"), resultsPath = TempPath(".res");
  Write(modelPath, data + 5, modelBytes);
  Write(resultsPath, data + 5 + modelBytes, size - 5 - modelBytes);
  try {
    const kv::post::ResultsMesh mesh = kv::post::ResultsMesh::Load(modelPath.string());
    std::vector<kv::post::BlockLabelFacts> facts(mesh.labels.size(), kv::post::BlockLabelFacts{true, kind == ProblemKind::TransientMagnetics});
    kv::post::ResultsReader reader(resultsPath.string(), transient);
    reader.Open();
    const kv::post::ResultsLayout layout(mesh, {kind, mesh.Axisymmetric(), reader.Layered(), false}, facts);
    const kv::post::GeneralRecordOffsets offsets(layout);
    kv::post::GeneralFinalLayer layer;
    kv::post::StressFinalLayer stress;
    kv::post::AcFinalLayer ac;
    const int layers = std::max<int>(1, static_cast<int>(reader.Layers().size()));
    for (int i = 0; i < layers && i < 8; ++i) {
      const int index = reader.Layers().empty() ? -1 : i;
      reader.SeekLayer(index);
      const auto end = static_cast<std::uint64_t>(reader.RecordEnd(index));
      if (kind == ProblemKind::Stress)
        kv::post::ReadStressFinalLayer(*reader.GetFile(), layout, stress, end);
      else if (kind == ProblemKind::AcMagnetics || kind == ProblemKind::AcConduction)
        kv::post::ReadAcFinalLayer(*reader.GetFile(), layout, ac, conductors, end);
      else
        kv::post::ReadGeneralFinalLayer(*reader.GetFile(), layout, layer, end);
    }
  } catch (const kv::base::FileException&) {
  } catch (const kv::base::ArchiveException&) {
  }
  std::error_code ec;
  std::filesystem::remove(modelPath, ec);
  std::filesystem::remove(resultsPath, ec);
  return 0;
}
