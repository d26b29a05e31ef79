#pragma once
// Dialog templates and control ids of the label pages, shared by the pages and their tests.
namespace kv::datagui::ids {

// Electrostatic block page (1003; three-dimensional 1336).
inline constexpr int kAreaES = 1003, kBodyES = 1336;
inline constexpr int kAxesCartesian = 1018, kAxesPolar = 1019;
inline constexpr int kFirstValue = 1022, kSecondValue = 1023;
inline constexpr int kUnitRelative = 1026, kUnitAbsolute = 1027;
inline constexpr int kAnisotropic = 1028;
inline constexpr int kChargeDensity = 1031;
inline constexpr int kFirstCaption = 31000, kSecondCaption = 31001;

// Edge and vertex pages of the scalar kinds.
inline constexpr int kEdgeES = 1021, kEdgeCF = 1023, kEdgeTV = 1284;
inline constexpr int kVertexES = 1022, kVertexCF = 1024, kVertexTV = 1285;
inline constexpr int kBoxFixed = 1108, kFixedValue = 1110;
inline constexpr int kBoxLoad = 1118, kLoadValue = 1120, kPointLoadValue = 1090;
inline constexpr int kBoxTied = 1124, kBoxPeriodic = 1271, kBoxAntiperiodic = 1272;
inline constexpr int kVertexCaption = 1053;

// Magnetostatic pages.
inline constexpr int kAreaMS = 1244, kEdgeMS = 1028, kVertexMS = 1027;
inline constexpr int kNonlinear = 1078, kCurveButton = 1086;
inline constexpr int kCoerciveMagnitude = 1082, kCoerciveAngle = 1083;
inline constexpr int kSourceValue = 1080;
inline constexpr int kSourceUniform = 31030, kSourceTotal = 31031;
inline constexpr int kConductivity = 1049, kConductivityCurveBox = 1084, kConductivityCurveButton = 1531;
inline constexpr int kTemperature = 1532, kTemperatureUnit = 1038;
inline constexpr int kPermeabilityCaption1 = 31010, kPermeabilityCaption2 = 31011;

// The help buttons.
inline constexpr int kHelp = 1523;

}  // namespace kv::datagui::ids
