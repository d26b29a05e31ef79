// The harmonic views' picture-settings file: the input is the file, read by a view of the
// solved AC case. A load either refuses the file with a message, changing nothing, or applies
// it; what it applied, saved, loads again into the same settings, phase and contour.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/cases/ac_cases.h"
#include "fuzz/cases/solved_cases.h"
#include "fuzz/fuzz_support.h"
#include "post/acvaluesview/ac_picture_settings.h"

namespace {

using namespace DavuZaduzEddy;

// The input bytes go to a scratch file and load into a Fresh() state; the bytes built from that
// state then overwrite the same file and load into a second Fresh() state. Since both loads start
// from equal states, a changed setting that the saved file loses shows up in Same(). The path is
// static, so each input truncates what the previous one left.
void Write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // An empty input may come with a null pointer, so nothing is written and truncation alone leaves
  // an empty file.
  if (size) f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!f) kv::fuzz::Broken("cannot write the scratch file");
}

// The nonzero phase makes a load that resets it to 0 visible as a change.
AcPictureState Fresh() {
  AcPictureState v;
  v.settings = kv::post::values::PictureSettings::General();
  v.settings.range.assign(60, {0, 0});
  v.settings.vectorScale.assign(5, 1);
  v.phase = 45;
  return v;
}

// Settings compare exactly, but phase within 1e-3, so 45 and 45.0005 match while a NaN phase never
// does. Contours compare by branch count alone.
bool Same(const AcPictureState& a, const AcPictureState& b) {
  const auto &s = a.settings, &t = b.settings;
  return s.displayFlags == t.displayFlags && s.colourQuantity == t.colourQuantity && s.colourCount == t.colourCount &&
         s.vectorKind == t.vectorKind && s.range == t.range && s.vectorScale == t.vectorScale && s.gridStep == t.gridStep &&
         s.isolineStep == t.isolineStep && s.firstIsoline == t.firstIsoline && a.visible == b.visible &&
         a.pickStep == b.pickStep && std::fabs(a.phase - b.phase) < 1e-3 && a.contour.BranchCount() == b.contour.BranchCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  const ShowDoc& doc = kv::fuzz::SolvedAcDocument();
  static const std::filesystem::path path = kv::fuzz::ScratchPath("input-ac.kps");
  Write(path, data, size);
  AcPictureState view = Fresh();
  const auto first = LoadAcPictureSettings(path, doc, view);
  if (!first.ok) {
    if (first.error.empty()) kv::fuzz::Broken("a refused file without a message");
    const AcPictureState fresh = Fresh();
    // Phase is compared exactly here too, because Same() would let a shift to 45.0005 pass.
    if (!Same(view, fresh) || view.phase != fresh.phase) kv::fuzz::Broken("a refused file changed the view");
    return 0;
  }
  std::vector<std::string> warnings;
  const std::vector<std::uint8_t> saved = BuildAcPictureSettingsFile(doc, view, {}, warnings);
  Write(path, saved.data(), saved.size());
  // Reusing view here would hide a load that applied nothing.
  AcPictureState again = Fresh();
  const auto second = LoadAcPictureSettings(path, doc, again);
  if (!second.ok) kv::fuzz::Broken(("a saved file does not load: " + second.error).c_str());
  if (!Same(view, again)) kv::fuzz::Broken("a saved file loads other settings");
  return 0;
}
