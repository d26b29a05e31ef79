// The end-to-end job of `./build.sh demo`: runs the most complete path the program has and
// prints its key results. Exits non-zero when any step fails.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/demo/coaxial_model.h"
#include "app/demo/coaxial_problem.h"
#include "app/demo/coaxial_results.h"
#include "core/archive/archive_helpers.h"
#include "core/formula/formula.h"
#include "core/numerics/tensor2.h"
#include "data/library/data_labels.h"
#include "data/records/label_records.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file.h"
#include "platform/base/res/resource_module.h"
#include "res/kelvane.h"
#include "ui/format/file_signature.h"
#include "ui/format/length_units.h"
#include "ui/format/temperature_units.h"

namespace {

int failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "demo: %s\n", what.c_str());
  ++failures;
}

void EvaluateFormulas() {
  std::printf("Formulas at x = 0.5, y = 2, t = 10:\n");
  const char* texts[] = {"2^3^2", "-2^2", "sqrt(x^2+y^2)", "300+20*sin(90)", "exp(-t/5)*y"};
  for (const char* text : texts) {
    std::string message;
    if (!ValidateFormula(text, &message)) {
      Fail(std::string("formula '") + text + "': " + message);
      continue;
    }
    std::printf("  %-18s = %.10g\n", text, EvaluateFormulaText(text, 10.0, 0.5, 2.0));
  }
  try {
    CompileFormulaOrThrow("2*-3");
    Fail("formula '2*-3' was accepted");
  } catch (const CFormulaException& e) {
    std::printf("  %-18s : error %d (%s)\n", "2*-3", e.code, e.what());
  }
}

void PrincipalStresses() {
  SymTensor2<double> s{};
  s.xx = 3.0;
  s.yy = 1.0;
  s.xy = 1.0;
  double values[2];
  Tensor2<double> directions{};
  SymTensor2Principal(s, values, &directions);
  std::printf("Principal values of [[3,1],[1,1]]: %.10g, %.10g\n", values[0], values[1]);
}

void Units() {
  std::printf("Length: 1 mile = %.6f m, 25.4 mm = %.6f in\n", LengthFromUnit(1.0, 6),
              LengthToUnit(LengthFromUnit(25.4, 1), 4));
  std::printf("Temperature: 20 C = %.2f K = %.2f F\n", TemperatureToKelvin(20.0, 1),
              TemperatureToUnit(TemperatureToKelvin(20.0, 1), 2));
}

// Writes a small own-format file through an atomic save and reads its signature and stamp back.
void OwnFormatFile(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "kelvane-demo.sig";
  try {
    {
      kv::base::AtomicSaveFile out(path);
      WriteFileSignature(out, FileSignature{"EM", " 311", 0});
      const unsigned char stamp[4] = {0x78, 0x56, 0x34, 0x12};
      out.Write(stamp, sizeof stamp);
      out.Commit();
    }
    kv::base::File in;
    in.Open(path.string(), kv::base::File::modeRead);
    FileSignature signature{"EM", " 319", 0};
    ReadFileSignature(in, signature);
    std::printf("Own-format file %s: version %d, time stamp 0x%08x\n", path.c_str(),
                signature.version, kv::archive::ReadArchiveTimeStamp(path.c_str()));
  } catch (const std::exception& e) {
    Fail(std::string("own-format file: ") + e.what());
  }
  std::filesystem::remove(path);
}

// The label library of the coaxial example: two dielectrics and the two electrode edges, written
// as an electrostatics data file, read back and listed.
void CoaxialLabelLibrary(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "coaxial.des";
  try {
    {
      auto labels = DataLabels::Open(0, path.c_str(), nullptr);
      for (int list = 0; list < 3; ++list)
        while (labels->GetList(list).Count() > 0)
          labels->GetList(list).Remove(labels->GetList(list).Labels().front().name);
      struct Dielectric { const char* name; float permittivity; };
      for (Dielectric d : {Dielectric{"Polyethylene", 2.25f}, Dielectric{"PTFE", 2.1f}}) {
        BlockDataES block;
        block.permittivity = {d.permittivity, d.permittivity};
        block.StoreToLabel(labels->GetList(0).Add(d.name));
      }
      struct Electrode { const char* name; float volts; };
      for (Electrode e : {Electrode{"Inner conductor", 1.0f}, Electrode{"Outer shield", 0.0f}}) {
        EdgeDataES edge;
        edge.condition = 1;
        edge.potential.SetLinear(e.volts, 0, 0);
        edge.StoreToLabel(labels->GetList(1).Add(e.name));
      }
      labels->SetModified(true);
      if (!labels->SaveIfModified()) throw std::runtime_error("cannot save " + path.string());
    }
    kv::base::File in;
    in.Open(path.string(), kv::base::File::modeRead);
    const DataFileSummary summary = ReadDataFileSummary(in);
    std::printf("Label library %s:\n", path.c_str());
    const char* listNames[3] = {"block", "edge", "vertex"};
    for (int list = 0; list < 3; ++list) {
      for (const LabelData& label : summary.lists[static_cast<std::size_t>(list)].Labels()) {
        std::string details;
        if (list == 0) {
          BlockDataES block;
          block.LoadFromLabel(label);
          details = "relative permittivity " + std::to_string(block.permittivity.x);
        } else if (list == 1) {
          EdgeDataES edge;
          edge.LoadFromLabel(label);
          float c = 0, a = 0, b = 0;
          edge.potential.GetLinear(c, a, b);
          details = "potential " + std::to_string(c) + " V";
        }
        std::printf("  %-6s %-16s %s\n", listNames[list], label.name, details.c_str());
      }
    }
  } catch (const std::exception& e) {
    Fail(std::string("label library: ") + e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  kv::res::kelvane::RegisterAsProgram();
  const std::filesystem::path examples = argc > 1 ? argv[1] : "examples";
  std::printf("%s demo (examples in %s)\n", kv::base::LoadResString(127).c_str(), examples.c_str());
  EvaluateFormulas();
  PrincipalStresses();
  Units();
  const std::filesystem::path output = examples / "output";
  std::filesystem::create_directories(output);
  OwnFormatFile(output);
  CoaxialLabelLibrary(output);
  if (std::string error = demo::RunCoaxialModel(output / "coaxial.mod"); !error.empty())
    Fail("coaxial model: " + error);
  if (std::string error = demo::RunCoaxialProblem(output); !error.empty()) Fail("coaxial problem: " + error);
  if (std::string error = demo::RunCoaxialResults(output); !error.empty()) Fail("coaxial results: " + error);
  if (failures > 0) {
    std::printf("%d step(s) failed\n", failures);
    return 1;
  }
  std::printf("all steps succeeded\n");
  return 0;
}
