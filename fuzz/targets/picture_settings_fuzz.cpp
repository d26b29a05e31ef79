// The picture-settings file of the field views: the first byte chooses the document (bit 0:
// electrostatics in millimetres or magnetostatics in metres) and the settings (bit 1: a
// stress view's), the rest is the file. A load either refuses the file, changing nothing, or
// applies it; what it applied, saved again, loads again, and in metres (no unit conversion)
// that load saves the same bytes.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/cases/solved_cases.h"
#include "fuzz/fuzz_support.h"
#include "post/generaldoc/general_document.h"
#include "post/values/picture_settings.h"

namespace {

using namespace kv::post::values;

void Write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (size) f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!f) kv::fuzz::Broken("cannot write the scratch file");
}

FieldViewState Fresh(bool stress) {
  FieldViewState v;
  v.settings = stress ? PictureSettings::Stress() : PictureSettings::General();
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size == 0) return 0;
  const bool stress = (data[0] & 2) != 0;
  const kv::post::ResultsDocument& doc = kv::fuzz::SolvedDocument(data[0] & 1);
  static const std::filesystem::path path = kv::fuzz::ScratchPath("input.kps");
  Write(path, data + 1, size - 1);
  FieldViewState view = Fresh(stress);
  const PictureFileResult first = LoadPictureSettings(path, doc, view);
  if (!first.ok) {
    if (first.error.empty()) kv::fuzz::Broken("a refused file without a message");
    return 0;
  }
  std::vector<std::string> warnings;
  const std::vector<std::uint8_t> saved = BuildPictureSettingsFile(doc, view, {}, warnings);
  Write(path, saved.data(), saved.size());
  FieldViewState again = Fresh(stress);
  again.modelExtent = view.modelExtent;
  const PictureFileResult second = LoadPictureSettings(path, doc, again);
  if (!second.ok) kv::fuzz::Broken(("a saved file does not load: " + second.error).c_str());
  warnings.clear();
  if ((data[0] & 1) && BuildPictureSettingsFile(doc, again, {}, warnings) != saved) kv::fuzz::Broken("a second save differs from the first");
  return 0;
}
