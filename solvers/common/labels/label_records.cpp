#include "solvers/common/labels/label_records.h"

#include <algorithm>
#include <cstring>

#include "data/records/item_streams.h"
#include "data/records/label_data.h"

namespace SolverSpace {

namespace {

/// Copies at most size payload bytes of the current item into target (the rest untouched).
void CopyPayload(const LabelItemCursor& cursor, void* target, std::size_t size) {
  const std::size_t n = std::min(size, cursor.PayloadSize());
  if (n > 0 && cursor.Payload() != nullptr) std::memcpy(target, cursor.Payload(), n);
}

float PayloadFloat(const LabelItemCursor& cursor) {
  float v = 0;
  CopyPayload(cursor, &v, sizeof v);
  return v;
}

}  // namespace

void LoadBlockLabel(BlockLabelRecord& r, const LabelData& label, int kind) {
  std::memcpy(r.name, label.name, 16);
  r.name[16] = 0;
  using namespace BlockLabelFlag;
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    const std::uint16_t tag = c.Tag();
    switch (c.Code()) {
      case 1:
        r.flags |= kPolar;
        [[fallthrough]];
      case 0: {
        r.flags |= kUsed;
        const bool curve = (tag & kTagCurve) != 0, table = (tag & kTagTable) != 0;
        if (kind == 5 && (curve || table)) {
          r.flags |= kTemperatureConductivity;
          r.propertyPair.value.LoadFromItem(c);
          r.xProperty = r.yProperty = r.propertyPair.ValueAtOwnTemperature();
          break;
        }
        if (curve) r.flags |= kCurve; else r.flags &= ~kCurve;
        if (!curve || !table) {
          float xy[2] = {0, 0};
          CopyPayload(c, xy, sizeof xy);
          r.xProperty = xy[0];
          r.yProperty = xy[1];
        } else {
          r.xProperty = r.yProperty = 0;  // curve tables belong to the nonlinear solver
        }
        break;
      }
      case 60:
        r.flags |= kTotalSource;
        [[fallthrough]];
      case 20:
      case 21:
        r.source.LoadFromItemWithMode(c, 0);
        r.flags |= kSource;
        break;
      case 65:
      case 66: {
        r.source.LoadFromItemWithMode(c, 1);
        const std::uint16_t m = r.source.sourceFlags;
        r.flags &= ~(kTotalSource | kSeparate | kInverseRadius);
        if (m & 0x1) r.flags |= kTotalSource;
        if (m & 0x2) r.flags |= kSeparate;
        if (m & 0x4) r.flags |= kInverseRadius;
        r.flags |= kSource;
        break;
      }
      case 31: r.coefficientB = PayloadFloat(c); break;
      case 32: r.coefficientA = PayloadFloat(c); break;
      case 40:
      case 41:
        r.direction.LoadFromItem(c);
        r.flags |= kDirection;
        break;
      case 50:
      case 51:
        if (kind == 8 || kind == 9) {
          CopyPayload(c, r.secondProperty, sizeof r.secondProperty);
        } else {
          r.propertyPair.value.LoadFromItem(c);
          r.coefficientA = 1.0f;
        }
        break;
      case 70:
        r.propertyPair.temperature.LoadFromItem(c);
        if (kind == 5 && (r.propertyPair.value.IsVariable() || r.propertyPair.value.IsCurve()))
          r.xProperty = r.yProperty = r.propertyPair.ValueAtOwnTemperature();
        break;
      default: break;
    }
  }
}

void LoadEdgeLabel(EdgeLabelRecord& r, const LabelData& label) {
  using namespace EdgeLabelFlag;
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case 100:
      case 101:
        r.potential.LoadFromItem(c);
        r.flags |= kPotential;
        break;
      case 110:
      case 111:
        r.surfaceLoad.LoadFromItem(c);
        r.flags |= kSurfaceLoad;
        break;
      case 120: {  // the old combined form: ambient temperature, coefficient, emissivity
        float v[3] = {0, 0, 0};
        CopyPayload(c, v, sizeof v);
        r.convection.ambient.SetConstant(v[0]);
        r.radiation.ambient.SetConstant(v[0]);
        r.convection.coefficient.SetConstant(v[1]);
        r.radiation.emissivity.SetConstant(v[2]);
        r.flags |= kThirdKind;
        break;
      }
      case 121:
      case 122:
        r.convection.LoadFromItem(c);
        r.flags |= kThirdKind;
        break;
      case 130:
      case 131:
        r.radiation.LoadFromItem(c);
        r.flags |= kThirdKind;
        break;
      case 140: r.flags |= kTied; break;
      case 180: r.flags |= kMatched; break;
      case 181: r.flags |= kMatched | kMatchedSecond; break;
      default: break;
    }
  }
}

void LoadVertexLabel(VertexLabelRecord& r, const LabelData& label) {
  using namespace VertexLabelFlag;
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    switch (c.Code()) {
      case 200:
      case 201:
        r.fixedValue.LoadFromItem(c);
        r.flags |= kFixed;
        break;
      case 210:
      case 211:
        r.pointLoad.LoadFromItem(c);
        r.flags |= kPointLoad;
        break;
      default: break;
    }
  }
}

}  // namespace SolverSpace
