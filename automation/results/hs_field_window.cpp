/*
 * Lets automation clients read and change the field pictures of harmonic and stress results
 * documents, sample values along a contour, and compute integrals. One host class and one picture
 * class, both templates over the document type, serve the two kinds, and compile-time tests pick
 * the branches that differ. A host hands out a picture holding a private copy of a view's
 * settings; setters edit that copy, and the view changes once the picture is passed back to the
 * host to be applied. Views are reached through one shared set of callbacks, which has to be
 * installed before pictures or contours can be obtained.
 */
#include "automation/results/hs_field_window.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "automation/errors/automation_errors.h"
#include "automation/objects/result_values.h"
#include "common/geometry_helpers.h"
#include "platform/com/core/object.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/acvalues/ac_integrals.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/hsmodel/hs_contour.h"
#include "post/plots/xy_plot.h"
#include "post/stressdoc/stress_document.h"
#include "post/stressdoc/stress_values.h"
#include "post/values/contour.h"
#include "post/values/integrals.h"
#include "post/values/picture_settings.h"
#include "post/values/stress_integrals.h"
#include "problem/document/problem_doc.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::VariantBool;

namespace {

// One instance, built on first use and shared by every host and free function here. Its callbacks
// may be empty, so the code tests a callback before calling it.
FieldViewServices& Services() {
  static FieldViewServices services;
  return services;
}

constexpr std::int32_t kErrorLimitIndex = 10024, kErrorFewColours = 34029;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kAutomatic = 3.402823466e38;

// NaN and this one exact double both ask for the automatic value; setters that accept it then copy
// the matching field of the picture's automatic settings instead of storing the number.
bool IsAutomatic(double value) { return std::isnan(value) || value == kAutomatic; }
VariantBool Bool(bool on) { return on ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

// True for the harmonic document type. Branches that call functions of just one kind sit under if
// constexpr, while the plain ternaries compile for both kinds and are decided by this constant.
template <class Doc>
constexpr bool kHarmonic = std::is_same_v<Doc, DavuZaduzEddy::ShowDoc>;

// The layers of the harmonic and stress field views' settings.
namespace Layers {
constexpr int kColourMap = 0x1, kMesh = 0x20;
// The harmonic and stress sets reuse the same bits: 0x2 is isolines in one and deformed edges in
// the other. A bit must therefore be chosen according to the document type before it touches
// displayFlags.
constexpr int kIsolines = 0x2, kIsolinesQuadrature = 0x4, kVectors = 0x8, kVectorsQuadrature = 0x10;
constexpr int kDeformedEdges = 0x2, kDeformedShape = 0x4, kDisplacements = 0x8, kCrosses = 0x10;
}  // namespace Layers

template <class Doc>
int KindOf(const Doc& doc) {
  return doc.LocalQuantities().Descriptor().kind;
}

// The view while it is still a field view of the document.
bool IsFieldViewOf(kv::doc::Document* doc, kv::doc::View* view) {
  // The view pointer is only compared with the current list and not dereferenced, so a pointer to
  // a view that has left the list simply yields false.
  if (!doc || !view || !Services().fieldViews) return false;
  const std::vector<kv::doc::View*> views = Services().fieldViews(doc);
  return std::find(views.begin(), views.end(), view) != views.end();
}

// The part of a contour as the harmonic integrals take it.
DavuZaduzEddy::ContourPart AcPartOf(const kv::post::values::LinePart& p) {
  return {{p.start.x, p.start.y}, {p.end.x, p.end.y}, {p.centre.x, p.centre.y}, p.radius, p.Clockwise()};
}

// The picture of a harmonic or stress field view: a detached copy of its settings with the
// automatic values of its visible part, mapped by the postprocessor's own layers.
template <class Doc>
class CoHsFieldPicture final : public kv::com::Object<CoHsFieldPicture<Doc>, FieldPicture, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {FieldPicture::iid};

  // Shared ownership keeps the host and the link object alive for as long as a client holds the
  // picture. The view below is a plain pointer that the picture does not own.
  std::shared_ptr<FieldDocumentHost> host;
  std::shared_ptr<DocumentLink<Doc>> link;
  kv::doc::View* view = nullptr;
  // Setters write to settings; automatic is read only as the source of fallback values. Neither is
  // connected to the view after the copy, so edits stay invisible until the picture is applied.
  kv::post::values::PictureSettings settings, automatic;
  double phase[2] = {1, 0};  ///< cosine and sine of the phase angle
  // Filled in from the document when the picture is made. Harmonic quantity codes are packed and
  // split relative to this kind, so splitting with another kind's number would misread them.
  int kind = 0;

  HRESULT get_FieldWindow(FieldWindow** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    return MakeHostedFieldWindow(host, view, window);
  }
  HRESULT get_ColorMapQuantity(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = -1;
    // A hidden colour map reads as -1 with S_OK, although colourQuantity still remembers the last
    // quantity.
    if (!(settings.displayFlags & Layers::kColourMap)) return S_OK;
    // A harmonic code combines a quantity with a component: the first half of the split is the
    // quantity reported here, the second is what get_ColorMapComponent returns. A stress code is
    // the quantity itself.
    if constexpr (kHarmonic<Doc>)
      *id = HarmonicAutomationIdFromQuantity(DavuZaduzEddy::SplitQuantityCode(settings.colourQuantity, kind).first, kind);
    else
      *id = StressAutomationIdFromQuantity(settings.colourQuantity);
    return S_OK;
  }
  HRESULT put_ColorMapQuantity(std::int32_t id) override {
    if (id == -1) {
      // Hiding clears just the layer bit, so the quantity, its component and its limits survive.
      settings.displayFlags &= ~Layers::kColourMap;
      return S_OK;
    }
    std::int32_t code = -1;
    if constexpr (kHarmonic<Doc>) {
      const std::int32_t q = HarmonicQuantityFromAutomationId(id, kind);
      // The new code takes over the component of the old one, so choosing another quantity leaves
      // the component as it was. An unknown id keeps code at -1 and is refused below.
      if (q >= 0)
        code = DavuZaduzEddy::MakeQuantityCode(q, DavuZaduzEddy::SplitQuantityCode(settings.colourQuantity, kind).second, kind);
    } else {
      code = StressQuantityFromAutomationId(id);
    }
    // A quantity the colour map has no limits for would be drawn from nothing.
    if (code < 0 || static_cast<std::size_t>(code) >= settings.range.size()) return kv::com::E_INVALIDARG;
    // Both fields change only after the code has passed the check, so a refused id leaves the
    // picture untouched.
    settings.displayFlags |= Layers::kColourMap;
    settings.colourQuantity = code;
    return S_OK;
  }
  HRESULT get_VectorQuantity(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = -1;
    if constexpr (kHarmonic<Doc>) {
      if (!(settings.displayFlags & (Layers::kVectors | Layers::kVectorsQuadrature))) return S_OK;
      static constexpr int kMagnetics[] = {2, 5, 13, 16, 14}, kConduction[] = {2, 5, 8, 11, 14};
      // Clamping keeps the index inside the five-entry tables whatever vectorKind holds. With
      // vectorKind 3, kind 8 selects quantity 11 and any other kind selects 16, which is then
      // translated to an automation id.
      const int k = std::clamp(settings.vectorKind, 0, 4);
      *id = HarmonicAutomationIdFromQuantity(kind == 8 ? kConduction[k] : kMagnetics[k], kind);
    } else {
      if (settings.displayFlags & Layers::kDisplacements) *id = StressAutomationIdFromQuantity(0);
    }
    return S_OK;
  }
  HRESULT put_VectorQuantity(std::int32_t id) override {
    // For a harmonic document both vector bits are switched together; a client that wants one
    // without the quadrature vectors clears that bit afterwards through
    // put_QuadratureVectorsVisible.
    constexpr int bits = kHarmonic<Doc> ? (Layers::kVectors | Layers::kVectorsQuadrature) : Layers::kDisplacements;
    if (id == -1) {
      settings.displayFlags &= ~bits;
      return S_OK;
    }
    settings.displayFlags |= bits;
    if constexpr (kHarmonic<Doc>) {
      const bool first = (id >= 1 && id <= 3) || id == 14 || id == 15;
      const bool second = (id >= 4 && id <= 6) || id == 16 || id == 17;
      // No id is refused: whatever falls outside the two groups becomes kind 2. For example, 15
      // gives 0, 5 gives 1 and 40 gives 2. The kind also selects which vector scale the scale
      // methods use.
      settings.vectorKind = first ? 0 : second ? 1 : 2;
    } else {
      settings.vectorKind = 0;
    }
    return S_OK;
  }
  HRESULT get_SecondaryQuantity(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = -1;
    // Harmonic documents have no crosses layer and so keep the -1 set above.
    if constexpr (!kHarmonic<Doc>)
      if (settings.displayFlags & Layers::kCrosses) *id = settings.tensorKind == 1 ? 218 : 206;
    return S_OK;
  }
  HRESULT put_SecondaryQuantity(std::int32_t id) override {
    if constexpr (!kHarmonic<Doc>) {
      if (id == -1) {
        settings.displayFlags &= ~Layers::kCrosses;
      } else {
        settings.displayFlags |= Layers::kCrosses;
        // Ids collapse to two tensor kinds, and the getter returns one representative of each.
        // Writing 216 stores kind 1 and reads back as 218; writing 207 stores kind 0 and reads
        // back as 206.
        settings.tensorKind = (id >= 215 && id <= 220) || (id >= 224 && id <= 226) ? 1 : 0;
      }
    }
    (void)id;
    return S_OK;
  }
  HRESULT get_IsolinesVisible(VariantBool* v) override {
    // With two bits in the mask the flag reads true if either layer is on, so quadrature isolines
    // alone also count as visible isolines.
    return kHarmonic<Doc> ? GetFlag(Layers::kIsolines | Layers::kIsolinesQuadrature, v) : Fixed(v, kv::com::VARIANT_FALSE);
  }
  HRESULT put_IsolinesVisible(VariantBool v) override {
    // Writes both bits, so this call overrides an earlier put_QuadratureIsolinesVisible. Set this
    // one first and the quadrature flag after it.
    return kHarmonic<Doc> ? PutFlag(Layers::kIsolines | Layers::kIsolinesQuadrature, v) : S_OK;
  }
  HRESULT get_MeshVisible(VariantBool* v) override { return GetFlag(Layers::kMesh, v); }
  HRESULT put_MeshVisible(VariantBool v) override { return PutFlag(Layers::kMesh, v); }
  HRESULT get_DeformedShapeVisible(VariantBool* v) override {
    // A layer that the document kind lacks reads as false, and its setter returns S_OK without
    // storing anything. The other layer properties follow the same pattern.
    return kHarmonic<Doc> ? Fixed(v, kv::com::VARIANT_FALSE) : GetFlag(Layers::kDeformedShape, v);
  }
  HRESULT put_DeformedShapeVisible(VariantBool v) override {
    return kHarmonic<Doc> ? S_OK : PutFlag(Layers::kDeformedShape, v);
  }
  HRESULT get_DeformedEdgesVisible(VariantBool* v) override {
    return kHarmonic<Doc> ? Fixed(v, kv::com::VARIANT_FALSE) : GetFlag(Layers::kDeformedEdges, v);
  }
  HRESULT put_DeformedEdgesVisible(VariantBool v) override {
    return kHarmonic<Doc> ? S_OK : PutFlag(Layers::kDeformedEdges, v);
  }
  HRESULT get_QuadratureIsolinesVisible(VariantBool* v) override {
    return kHarmonic<Doc> ? GetFlag(Layers::kIsolinesQuadrature, v) : Fixed(v, kv::com::VARIANT_FALSE);
  }
  HRESULT put_QuadratureIsolinesVisible(VariantBool v) override {
    return kHarmonic<Doc> ? PutFlag(Layers::kIsolinesQuadrature, v) : S_OK;
  }
  HRESULT get_QuadratureVectorsVisible(VariantBool* v) override {
    return kHarmonic<Doc> ? GetFlag(Layers::kVectorsQuadrature, v) : Fixed(v, kv::com::VARIANT_FALSE);
  }
  HRESULT put_QuadratureVectorsVisible(VariantBool v) override {
    return kHarmonic<Doc> ? PutFlag(Layers::kVectorsQuadrature, v) : S_OK;
  }

  HRESULT get_VectorGridStep(double* step) override { return Fixed(step, double(settings.gridStep)); }
  HRESULT put_VectorGridStep(double step) override {
    // Steps are stored as magnitudes, so -2.5 becomes 2.5. The automatic request has to be
    // recognised before the conversion to float.
    settings.gridStep = IsAutomatic(step) ? automatic.gridStep : static_cast<float>(std::fabs(step));
    return S_OK;
  }
  HRESULT get_IsolineStep(double* step) override {
    // Stress pictures have no isolines; they report a constant 1 and ignore writes.
    return Fixed(step, kHarmonic<Doc> ? double(settings.isolineStep) : 1.0);
  }
  HRESULT put_IsolineStep(double step) override {
    if constexpr (kHarmonic<Doc>)
      settings.isolineStep = IsAutomatic(step) ? automatic.isolineStep : static_cast<float>(std::fabs(step));
    (void)step;
    return S_OK;
  }
  HRESULT get_VectorScale(double* scale) override {
    const float* at = VectorScaleOf(settings);
    return Fixed(scale, at ? double(*at) : 0.0);
  }
  HRESULT put_VectorScale(double scale) override {
    float* at = VectorScaleOf(settings);
    const float* fallback = VectorScaleOf(automatic);
    // When the current vector kind has no scale slot the value is dropped and the call still
    // succeeds, and the getter then reports 0.
    if (at) *at = IsAutomatic(scale) ? (fallback ? *fallback : 0.0f) : static_cast<float>(std::fabs(scale));
    return S_OK;
  }
  HRESULT get_SecondaryScale(double* scale) override {
    return Fixed(scale, kHarmonic<Doc> ? 0.0 : double(settings.tensorScale[TensorIndex()]));
  }
  HRESULT put_SecondaryScale(double scale) override {
    if constexpr (!kHarmonic<Doc>) {
      const std::size_t k = TensorIndex();
      settings.tensorScale[k] = IsAutomatic(scale) ? automatic.tensorScale[k] : static_cast<float>(std::fabs(scale));
    }
    (void)scale;
    return S_OK;
  }
  HRESULT get_Limit(std::int32_t index, double* value) override {
    if (!value) return E_POINTER;
    *value = 0;
    const float* at = LimitOf(settings, index);
    // Fails for an index other than 0 or 1, and also when the current colour quantity has no entry
    // in the range table.
    if (!at) return ReportAutomationError(kErrorLimitIndex, FieldPicture::iid);
    *value = *at;
    return S_OK;
  }
  HRESULT put_Limit(std::int32_t index, double value) override {
    float* at = LimitOf(settings, index);
    if (!at) return ReportAutomationError(kErrorLimitIndex, FieldPicture::iid);
    // Limits keep their sign, unlike steps and scales, because a field value may be negative. The
    // fallback comes from the same quantity and the same end of the automatic range.
    const float* fallback = LimitOf(automatic, index);
    *at = IsAutomatic(value) ? (fallback ? *fallback : 0.0f) : static_cast<float>(value);
    return S_OK;
  }
  HRESULT get_IntervalCount(std::int32_t* count) override { return Fixed(count, std::int32_t{settings.colourCount}); }
  HRESULT put_IntervalCount(std::int32_t count) override {
    // Three is the smallest count accepted; 2, 0 and negative counts are reported as errors and
    // leave the old count in place.
    if (count <= 2) return ReportAutomationError(kErrorFewColours, FieldPicture::iid);
    settings.colourCount = count;
    return S_OK;
  }
  HRESULT get_DeformationScale(double* scale) override {
    return Fixed(scale, kHarmonic<Doc> ? 0.0 : double(settings.deformationScale));
  }
  HRESULT put_DeformationScale(double scale) override {
    if constexpr (!kHarmonic<Doc>)
      settings.deformationScale = IsAutomatic(scale) ? automatic.deformationScale : static_cast<float>(std::fabs(scale));
    (void)scale;
    return S_OK;
  }
  HRESULT get_ColorMapComponent(std::int32_t* component) override {
    if constexpr (kHarmonic<Doc>)
      return Fixed(component, std::int32_t{DavuZaduzEddy::SplitQuantityCode(settings.colourQuantity, kind).second});
    else
      return Fixed(component, std::int32_t{0});
  }
  HRESULT put_ColorMapComponent(std::int32_t component) override {
    if constexpr (kHarmonic<Doc>) {
      // The mirror image of put_ColorMapQuantity: the quantity half is kept and the component half
      // replaced. A combination without a valid code or without limits is refused before anything
      // is stored.
      const int q = DavuZaduzEddy::SplitQuantityCode(settings.colourQuantity, kind).first;
      const std::int32_t code = DavuZaduzEddy::MakeQuantityCode(q, component, kind);
      if (code < 0 || static_cast<std::size_t>(code) >= settings.range.size()) return kv::com::E_INVALIDARG;
      settings.colourQuantity = code;
    }
    (void)component;
    return S_OK;
  }
  HRESULT get_Phase(double* degrees) override { return Fixed(degrees, PhaseDegrees()); }
  HRESULT put_Phase(double degrees) override {
    // Storing cosine and sine drops whole turns, so an angle reads back in the range -180 to 180:
    // 270 is stored as roughly (0, -1) and returned as about -90.
    phase[0] = kv::common::CosDeg(degrees);
    phase[1] = kv::common::SinDeg(degrees);
    return S_OK;
  }

  double PhaseDegrees() const {
    // Stress pictures keep the initial pair (1, 0), which reads as 0 degrees.
    return phase[0] == 0 && phase[1] == 0 ? 0.0 : std::atan2(phase[1], phase[0]) * kDegreesPerRadian;
  }

private:
  template <class T>
  static HRESULT Fixed(T* out, T value) {
    // Shared by the plain getters so that the null check on the out pointer happens in one place.
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  HRESULT GetFlag(int bits, VariantBool* on) const {
    if (!on) return E_POINTER;
    *on = Bool(settings.displayFlags & bits);
    return S_OK;
  }
  HRESULT PutFlag(int bits, VariantBool on) {
    // Any nonzero value counts as on, so a client passing 1 instead of VARIANT_TRUE (-1) gets the
    // same result.
    if (on != 0) settings.displayFlags |= bits;
    else settings.displayFlags &= ~bits;
    return S_OK;
  }
  std::size_t TensorIndex() const { return settings.tensorKind == 1 ? 1 : 0; }
  float* VectorScaleOf(kv::post::values::PictureSettings& s) const {
    // The slot follows the vector kind of settings even when s is the automatic copy, so a value
    // and its fallback come from the same slot. Choosing another vector quantity may switch slots,
    // so select the quantity before setting its scale. Stress pictures use slot 0.
    const std::size_t k = kHarmonic<Doc> ? static_cast<std::size_t>(std::max(0, settings.vectorKind)) : 0;
    return k < s.vectorScale.size() ? &s.vectorScale[k] : nullptr;
  }
  float* LimitOf(kv::post::values::PictureSettings& s, std::int32_t index) const {
    // Limits are kept per quantity and addressed by the current colour quantity, whichever
    // settings object is passed. Select the quantity first and set its limits afterwards, or they
    // land on the previous one.
    const std::size_t q = static_cast<std::size_t>(settings.colourQuantity);
    if (index != 0 && index != 1) return nullptr;
    return settings.colourQuantity >= 0 && q < s.range.size() ? &s.range[q][static_cast<std::size_t>(index)] : nullptr;
  }
};

// A harmonic or stress results document as its field window objects see it.
template <class Doc>
class HsHost final : public FieldDocumentHost, public std::enable_shared_from_this<HsHost<Doc>> {
public:
  explicit HsHost(std::shared_ptr<DocumentLink<Doc>> link) : link_(std::move(link)) {}

  const FieldViewServices& Services() const override { return ::Autoplex::Services(); }
  kv::doc::Document* Document() const override {
    // Null covers a missing link, a missing document and one that is no longer open. Callers can
    // use this to test whether the document is still there.
    return link_ && link_->doc && link_->doc->IsOpen() ? link_->doc : nullptr;
  }
  std::string ProblemPath() const override {
    return D().Problem() ? D().Problem()->GetPathName().string() : std::string();
  }
  const kv::post::ResultsMesh& Mesh() const override { return D().Model().Mesh(); }
  const float* Bounds() const override { return D().Model().Bounds(); }
  bool BlockInUse(std::size_t block) const override { return D().Model().Active(block); }
  std::string BlockName(std::size_t block) const override {
    const kv::post::ResultsMesh& mesh = Mesh();
    const std::int32_t label = mesh.blocks[block].label;
    // A label number outside the label table gives an empty name instead of an out-of-range read.
    return label >= 0 && static_cast<std::size_t>(label) < mesh.labels.size() ? mesh.labels[static_cast<std::size_t>(label)].name
                                                                               : std::string();
  }
  int FindBlockAt(double x, double y) const override { return D().Model().FindBlockAt(x, y); }
  // The distance to the edge's straight line or to its arc (the shorter arc between its ends).
  double EdgeDistance(std::size_t edge, double x, double y) const override {
    const kv::post::hs::ResultsModel& model = D().Model();
    const kv::post::MeshEdge& e = Mesh().edges[edge];
    const double ax = model.VertexX(static_cast<std::size_t>(e.vertex[0])), ay = model.VertexY(static_cast<std::size_t>(e.vertex[0]));
    const double bx = model.VertexX(static_cast<std::size_t>(e.vertex[1])), by = model.VertexY(static_cast<std::size_t>(e.vertex[1]));
    const double ends = std::min(std::hypot(x - ax, y - ay), std::hypot(x - bx, y - by));
    if (e.IsStraight()) {
      const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
      // An edge whose ends coincide has no direction, and projecting on it would divide by zero.
      if (l2 == 0) return ends;
      // The parameter t is the foot of the perpendicular as a fraction of the edge, clamped to its
      // ends. For an edge from (0,0) to (4,0) and the point (6,3), t is 24/16 = 1.5, clamped to 1,
      // and the distance is hypot(2,3), about 3.61.
      const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / l2, 0.0, 1.0);
      return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
    }
    // The stored centre is scaled by the model factor to match the vertex coordinates used above;
    // mixing the two scales would spoil both angles and radius.
    const double cx = e.cx * model.Factor(), cy = e.cy * model.Factor();
    // Signed angles from the first vertex, taken from cross and dot products. The result of atan2
    // stays within half a turn, which is what selects the shorter arc. With centre (0,0) and ends
    // (1,0) and (0,1) the sweep is +90 degrees; the point (2,2) lies at +45, inside it, at
    // distance 2.83 - 1 = 1.83.
    const double sweep = std::atan2((ax - cx) * (by - cy) - (ay - cy) * (bx - cx), (ax - cx) * (bx - cx) + (ay - cy) * (by - cy));
    const double at = std::atan2((ax - cx) * (y - cy) - (ay - cy) * (x - cx), (ax - cx) * (x - cx) + (ay - cy) * (y - cy));
    const bool within = sweep >= 0 ? (at >= 0 && at <= sweep) : (at <= 0 && at >= sweep);
    const double radius = std::hypot(ax - cx, ay - cy);
    // Beyond the sweep the nearest point of the arc is one of its ends. For the same arc the point
    // (-1,0) lies at 180 degrees, so the result is its distance to (0,1), about 1.41.
    return within ? std::fabs(std::hypot(x - cx, y - cy) - radius) : ends;
  }
  // Every model vertex counts (the model's own lookup passes over some that edges end on).
  int NearestVertexAt(double x, double y, double tolerance) const override {
    const kv::post::hs::ResultsModel& model = D().Model();
    int found = -1;
    double best = tolerance * tolerance;
    for (std::size_t v = 0; v < Mesh().vertices.size(); ++v) {
      const double dx = model.VertexX(v) - x, dy = model.VertexY(v) - y, d = dx * dx + dy * dy;
      // Squared distances avoid a root per vertex. A vertex exactly at the tolerance is accepted,
      // and of equally near ones the last wins; -1 means that none was near enough.
      if (d <= best) best = d, found = static_cast<int>(v);
    }
    return found;
  }
  // Parts these views add from edges carry no edge: a part running between the edge's two
  // vertices (either way) stands for it.
  bool EdgeOnContour(const kv::post::values::Contour& contour, std::int32_t edge) const override {
    const kv::post::hs::ResultsModel& model = D().Model();
    const kv::post::MeshEdge& e = Mesh().edges[static_cast<std::size_t>(edge)];
    const kv::post::values::Vec2f a{model.VertexX(static_cast<std::size_t>(e.vertex[0])), model.VertexY(static_cast<std::size_t>(e.vertex[0]))};
    const kv::post::values::Vec2f b{model.VertexX(static_cast<std::size_t>(e.vertex[1])), model.VertexY(static_cast<std::size_t>(e.vertex[1]))};
    // The comparison is exact, so a part matches only if its ends carry the very coordinates of
    // the vertices; ending close to a vertex is not enough.
    const auto same = [](kv::post::values::Vec2f p, kv::post::values::Vec2f q) { return p.x == q.x && p.y == q.y; };
    for (const kv::post::values::Branch& branch : contour.Branches())
      for (const kv::post::values::LinePart& part : branch.parts)
        if ((same(part.start, a) && same(part.end, b)) || (same(part.start, b) && same(part.end, a))) return true;
    return false;
  }
  std::int32_t ColumnQuantity(std::int32_t id) const override {
    if constexpr (kHarmonic<Doc>) return HarmonicQuantityFromAutomationId(id, KindOf(D()));
    // Every stress id gives a column (one its table lacks reads quantity 0).
    const std::int32_t q = StressQuantityFromAutomationId(id);
    return q < 0 ? 0 : q;
  }
  std::size_t ColumnLimit() const override { return kHarmonic<Doc> ? 35 : 34; }
  // Walks the branch part by part and records an entry and an exit sample for each step through an
  // active block. Both are evaluated in that step's block, so where a quantity jumps at a border
  // the exit of one step and the entry of the next keep their own values. The return value is the
  // number of steps, and data holds two sides of that many rows per column.
  std::size_t ValuesAlong(kv::doc::View* view, const kv::post::values::Branch& branch, const std::vector<int>& columns,
                          std::vector<double>& data) const override {
    struct Sample {
      kv::post::hs::Location at;
      int block = -1;
      std::size_t part = 0;
      kv::post::values::Vec2f point;
      float distance = 0;
    };
    const Doc& doc = D();
    const kv::post::hs::ResultsModel& model = doc.Model();
    std::vector<Sample> entries, exits;
    for (std::size_t i = 0; i < branch.parts.size(); ++i) {
      kv::post::PartGeometry g = kv::post::plots::TracerPart(branch.parts[i]);
      g.edgeEnd = -1;
      kv::post::hs::WalkContourPart(model, g, [&](const kv::post::hs::ContourStep& s) {
        // Steps outside the mesh or in an inactive block are skipped before either list grows, so
        // entries and exits stay equally long and index j names the same step in both.
        if (s.block < 0 || !model.Active(static_cast<std::size_t>(s.block))) return;
        Sample ends[2];
        for (int k = 0; k < 2; ++k) {
          Sample& e = ends[k];
          e.at = s.at[k], e.block = s.block, e.part = i;
          e.point = {s.point[k].x, s.point[k].y};
          e.distance = static_cast<float>(branch.LengthUpTo(i, e.point));
        }
        entries.push_back(ends[0]);
        exits.push_back(ends[1]);
      });
    }
    // The harmonic quantities take the component the view's colour map shows.
    int component = 0;
    // Without a view or a settings callback the component stays 0. The stress evaluation does not
    // use it.
    if constexpr (kHarmonic<Doc>) {
      if (view && Services().settings)
        component = DavuZaduzEddy::SplitQuantityCode(Services().settings(view).colourQuantity, KindOf(doc)).second;
    }
    const std::size_t n = entries.size(), count = columns.size();
    data.assign(n * count * 2, 0.0);
    for (std::size_t col = 0; col < count; ++col)
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t side = 0; side < 2; ++side) {
          const Sample& s = side == 0 ? entries[j] : exits[j];
          const kv::post::values::Vec2f normal = branch.NormalAt(s.part, s.point);
          double v = 0;
          // Columns 0 to 4 are geometry: position, distance along the branch and the normal. Any
          // other number is a quantity offset by 100, so column 107 evaluates quantity 7.
          switch (columns[col]) {
            case 0: v = s.point.x; break;
            case 1: v = s.point.y; break;
            case 2: v = s.distance; break;
            case 3: v = normal.x; break;
            case 4: v = normal.y; break;
            default: v = Value(columns[col] - 100, component, s.block, s.at, s.point, normal);
          }
          // Rows run fastest, then columns, then sides. With 10 steps and 3 columns, row 4 of
          // column 2 on the exit side is at 4 + 10 * (2 + 3 * 1) = 54 of 60 values.
          data[j + n * (col + count * side)] = v;
        }
    return n;
  }
  HRESULT Picture(kv::doc::View* view, FieldPicture** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // S_FALSE with a null result means that no picture could be made, here because the view's
    // settings cannot be read.
    if (!Services().settings || !Services().autoSettings) return S_FALSE;
    auto* made = CoHsFieldPicture<Doc>::MakeUnreferenced();
    if (!made) return S_FALSE;
    // The picture takes a shared pointer to this host, which works only if a shared pointer
    // already owns the host; the factory functions below create it that way.
    made->host = this->shared_from_this();
    made->link = link_;
    made->view = view;
    made->kind = KindOf(D());
    made->settings = Services().settings(view);
    made->automatic = Services().autoSettings(view);
    if constexpr (kHarmonic<Doc>) {
      made->phase[0] = kv::common::CosDeg(D().GetPhase());
      made->phase[1] = kv::common::SinDeg(D().GetPhase());
    }
    // The new object starts without a reference and a successful query gives the client the first
    // one. If the query fails nobody owns the object, so it has to be destroyed explicitly.
    if (kv::com::Failed(made->QueryInterface(FieldPicture::iid, reinterpret_cast<void**>(out)))) {
      CoHsFieldPicture<Doc>::DestroyUnreferenced(made);
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT ApplyPicture(kv::doc::View* view, FieldPicture* picture) override {
    if (!picture) return E_POINTER;
    // Only a picture of this postprocessor made by this process is read (its data directly).
    auto* own = dynamic_cast<CoHsFieldPicture<Doc>*>(picture);
    // The cast names the document type too, so a stress picture is refused by a harmonic host and
    // the other way round.
    if (!own) return kv::com::E_INVALIDARG;
    if (!Services().applySettings) return kv::com::E_NOTIMPL;
    // Adjustments go to a copy, so the client's picture keeps its values and can be edited and
    // applied again.
    kv::post::values::PictureSettings s = own->settings;
    if constexpr (kHarmonic<Doc>) {
      s.isolineStepRaw = s.isolineStep;
      // The callback receives the view along with the angle; without it the phase is written
      // straight to the document.
      if (Services().setPhase) Services().setPhase(view, own->PhaseDegrees());
      else link_->doc->SetPhase(own->PhaseDegrees());
    }
    Services().applySettings(view, s);
    if constexpr (kHarmonic<Doc>) {
      const int component = DavuZaduzEddy::SplitQuantityCode(s.colourQuantity, own->kind).second;
      // Components 0 and 2 are passed on unchanged and any other is shown as 1, so component 3,
      // for example, becomes 1.
      if (Services().showComponent) Services().showComponent(view, component == 0 || component == 2 ? component : 1);
    }
    return S_OK;
  }
  bool SaveState(kv::doc::View* view, const std::string& path) override {
    return Services().saveFile && Services().saveFile(view, path);
  }
  bool LoadState(kv::doc::View* view, const std::string& path) override {
    return Services().loadFile && Services().loadFile(view, path);
  }

private:
  // Dereferences link and document without a test. Methods that rely on it require a live
  // document, so check Document() before calling them.
  const Doc& D() const { return *link_->doc; }
  double Value(int quantity, int component, int block, const kv::post::hs::Location& at, kv::post::values::Vec2f p,
               kv::post::values::Vec2f normal) const {
    const Doc& doc = D();
    if constexpr (kHarmonic<Doc>) {
      const std::int32_t code = DavuZaduzEddy::MakeQuantityCode(quantity, component, KindOf(doc));
      // A quantity and component that have no common code contribute 0 to the column; the
      // remaining columns are still evaluated.
      if (code < 0) return 0;
      return DavuZaduzEddy::AcEvaluator(doc).LocalValue(code, block, doc.PointAt(at, p.x, p.y), {normal.x, normal.y});
    } else {
      return DavuZaduzStress::LocalValue(doc.ContextOf(block), quantity, doc.PointAt(at, p.x, p.y), normal.x, normal.y);
    }
  }
  std::shared_ptr<DocumentLink<Doc>> link_;
};

}  // namespace

// Replaces the whole set at once. Hosts that already exist see the new callbacks too, since they
// return this same object and keep no copy.
void SetHsFieldViewServices(FieldViewServices services) { Services() = std::move(services); }
const FieldViewServices& GetHsFieldViewServices() { return Services(); }

std::shared_ptr<FieldDocumentHost> MakeFieldDocumentHost(const std::shared_ptr<HarmonicLink>& link) {
  return std::make_shared<HsHost<DavuZaduzEddy::ShowDoc>>(link);
}
std::shared_ptr<FieldDocumentHost> MakeFieldDocumentHost(const std::shared_ptr<StressLink>& link) {
  return std::make_shared<HsHost<DavuZaduzStress::ShowDoc>>(link);
}

const kv::post::values::Contour* HsContourOfView(kv::doc::Document* doc, kv::doc::View* view) {
  // Membership is tested before the contour is requested, so a view belonging to another document
  // yields null.
  return IsFieldViewOf(doc, view) && Services().contour ? Services().contour(view) : nullptr;
}

kv::doc::View* HsFieldViewWithContour(kv::doc::Document* doc, std::size_t minimum) {
  if (!doc || !Services().fieldViews || !Services().contour) return nullptr;
  // Returns the first match in list order. A minimum of 0 accepts a view whose contour is still
  // empty, but a view without a contour object is passed over.
  for (kv::doc::View* v : Services().fieldViews(doc))
    if (const kv::post::values::Contour* c = Services().contour(v); c && c->BranchCount() >= minimum) return v;
  return nullptr;
}

// Resolves the number and the contour, integrates, converts lengths, averages if required and
// wraps the numbers in a quantity object. S_FALSE with a null quantity means there was no contour
// to integrate along or the object could not be made; bad numbers are reported as automation
// errors.
HRESULT HarmonicIntegralQuantity(const std::shared_ptr<HarmonicLink>& link, std::int32_t id,
                                 kv::com::IDispatch* contour, kv::com::IDispatch** quantity) {
  if (!quantity) return E_POINTER;
  *quantity = nullptr;
  if (!link || !link->doc || !link->doc->IsOpen()) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  const DavuZaduzEddy::ShowDoc& doc = *link->doc;
  const int kind = KindOf(doc);
  constexpr std::int32_t kErrorQuantityNumber = 10020, kErrorQuantityNotInKind = 10021;
  // Numbers below 5000 are taken as they are, and larger ones are automation ids to translate. So
  // 103 stays 103, while 5007 goes through the table of this document's kind.
  const std::int32_t n = id < 5000 ? id : HarmonicQuantityFromAutomationId(id, kind);
  if (n > 103) return ReportAutomationError(kErrorQuantityNumber, IResult::iid);
  // A contour supplied by the client determines the view; otherwise the first view with at least
  // one branch is used. The next call also rejects a contour that belongs to another document.
  kv::doc::View* view = contour ? ContourView(contour) : HsFieldViewWithContour(link->doc, 1);
  const kv::post::values::Contour* along = HsContourOfView(link->doc, view);
  if (!along) return S_FALSE;
  // The test for a negative number comes first, so an id that failed to translate is never looked
  // up.
  if (n < 0 || !doc.IntegralQuantities().FindById(n)) return ReportAutomationError(kErrorQuantityNotInKind, IResult::iid);
  const std::uint16_t flags = DavuZaduzEddy::IntegrationFlags(n, kind);
  DavuZaduzEddy::IntegralValue r;
  // This bit separates integrals along the contour from integrals over the area inside it. For the
  // former, the parts of all branches are joined into one list and evaluated in a single call.
  if (flags & 0x1) {
    std::vector<DavuZaduzEddy::ContourPart> parts;
    for (const kv::post::values::Branch& b : along->Branches())
      for (const kv::post::values::LinePart& p : b.parts) parts.push_back(AcPartOf(p));
    r = DavuZaduzEddy::EvaluateContourIntegral(doc, n, parts).value;
  } else {
    // Over the area each closed branch encloses.
    for (const kv::post::values::Branch& b : along->Branches()) {
      // An open branch encloses nothing and is skipped; the closed ones are integrated separately
      // and added up.
      if (!b.Closed()) continue;
      std::vector<DavuZaduzEddy::ContourPart> parts;
      for (const kv::post::values::LinePart& p : b.parts) parts.push_back(AcPartOf(p));
      r += DavuZaduzEddy::IntegrateInsideContour(doc, n, parts).value;
    }
  }
  // Converts the purely geometric results to document units, and a factor that is not positive
  // counts as 1. With a factor of 1000, quantity 100 is multiplied by 1000, 101 and 103 by a
  // million, and 102 by a thousand million.
  const double L = doc.Model().Factor() > 0 ? doc.Model().Factor() : 1.0;
  if (n == 100) r[0] *= L;
  else if (n == 101 || n == 103) r[0] *= L * L;
  else if (n == 102) r[0] *= L * L * L;
  if (flags & 0x40) {
    // Averages divide by the measure found in slot 19 for contours or slot 20 for areas. It is
    // copied first because the loop divides that slot as well, and a zero measure becomes 1 to
    // avoid dividing by zero.
    double measure = (flags & 0x1) ? r[19] : r[20];
    if (measure == 0) measure = 1;
    for (double& v : r.v) v /= measure;
  }
  // The order of the tests matters: 0x400 is examined first and 0x4 before 0x800. Flags 0x404 give
  // an oscillated vector, 0x4 a complex vector, 0x800 a scalar, and none of these bits a complex
  // value.
  const std::int32_t type = (flags & 0x400) ? ((flags & 0x4) ? QuantityType::kOscillatedVector : QuantityType::kOscillated)
                            : (flags & 0x4) ? QuantityType::kComplexVector
                            : (flags & 0x800) ? QuantityType::kScalar
                                              : QuantityType::kComplex;
  QuantityRecord record{};
  // Copies up to the shorter of the two lengths; record slots beyond the result keep their zeros.
  for (std::size_t i = 0; i < record.size() && i < r.v.size(); ++i) record[i] = r.v[i];
  Quantity* made = nullptr;
  if (kv::com::Failed(CoQuantity::Make(type, record, true, &made))) return S_FALSE;
  *quantity = made;
  return S_OK;
}

std::int32_t StressIntegralNumber(std::int32_t id) {
  if (id >= 5000) return StressQuantityFromAutomationId(id);
  // Numbers 18 to 22 move up by four, so 20 becomes 24, and other numbers below 5000 pass
  // unchanged. StressIntegralQuantity does no such conversion, so its n must already be in this
  // numbering.
  return id >= 18 && id <= 22 ? id + 4 : id;
}

HRESULT StressIntegralQuantity(const std::shared_ptr<StressLink>& link, std::int32_t n, kv::com::IDispatch* contour,
                               bool wholeModel, kv::com::IDispatch** quantity) {
  namespace values = kv::post::values;
  if (!quantity) return E_POINTER;
  *quantity = nullptr;
  if (!link || !link->doc || !link->doc->IsOpen()) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  const DavuZaduzStress::ShowDoc& doc = *link->doc;
  constexpr std::int32_t kErrorQuantityNumber = 10020, kErrorQuantityNotInKind = 10021;
  constexpr int kStressKind = 4;
  if (n > 103) return ReportAutomationError(kErrorQuantityNumber, IResult::iid);
  const values::Contour* along = nullptr;
  if (wholeModel) {
    // The whole-model case does not use the contour itself but still requires a field view that
    // has one; it may be empty, hence the minimum of 0.
    if (!HsFieldViewWithContour(link->doc, 0)) return S_FALSE;
  } else {
    kv::doc::View* view = contour ? ContourView(contour) : HsFieldViewWithContour(link->doc, 1);
    along = HsContourOfView(link->doc, view);
    if (!along) return S_FALSE;
  }
  const std::optional<values::IntegralEntry> entry = values::FindIntegralEntry(kStressKind, n);
  if (n < 0 || !entry) return ReportAutomationError(kErrorQuantityNotInKind, IResult::iid);
  values::IntegralResult r;
  if (along) {
    // Along a contour the computed value is used as it comes. The scaling and averaging further
    // down apply only to the whole-model sum.
    r = values::ComputeStressIntegralValue(doc, *along, entry->Code());
  } else {
    // A contour quantity has no contour over the whole model.
    if (entry->flags & values::IntegralFlags::kContour) return S_FALSE;
    values::IntegrateStressOverAllBlocks(doc, n, r);
    // With 1000 units per metre, quantity 103 grows by a factor of a million and quantity 102 by a
    // thousand million.
    const double u = doc.Model().Factor();  // document length units per metre
    if (n == 103) r[0] *= u * u;
    else if (n == 102) r[0] *= u * u * u;
    // For averaged quantities slot 5 is the divisor; if it is zero the sum is left undivided.
    if ((entry->flags & values::IntegralFlags::kAverage) && r[5] != 0) r /= r[5];
  }
  QuantityRecord record{};
  for (std::size_t i = 0; i < r.v.size(); ++i) record[i] = r.v[i];
  const std::int32_t type = (entry->flags & values::IntegralFlags::kVector) ? QuantityType::kVector : QuantityType::kScalar;
  Quantity* made = nullptr;
  if (kv::com::Failed(CoQuantity::Make(type, record, false, &made))) return S_FALSE;
  *quantity = made;
  return S_OK;
}

}  // namespace Autoplex
