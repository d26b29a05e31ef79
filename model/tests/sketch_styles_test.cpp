/*
 * Checks the style settings and the debug drawing parser through their public results only. The
 * settings tests write a small XML file into a temporary folder, load it into a StyleSettings, and
 * read single values through Style, which finds a node by dotted name and a value by key and
 * state. Because the settings are loaded once, a test that rewrites the file calls reload() before
 * it reads again. The last two tests need no file: one walks the compiled styles, the other parses
 * a text held in the test.
 */
#include "model/sketch/debug_drawing.h"
#include "model/sketch/style_settings.h"

#include <fstream>

#include <gtest/gtest.h>

#include "testing/temp_folder.h"

namespace kv::visual {
namespace {

// Opening without append mode truncates, so a second call on the same path replaces the file. The
// stream closes on return, which puts the whole text in the file before the settings read it.
void Write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// HOVER sits inside Opacity as an override for one state. The other values probe the conversions:
// "7 " has a trailing blank and still reads as 7, while "7x" must be refused and not read as its
// leading digit.
const char kFile[] = R"(<Styles><Plot3D><Cutplane><Opacity>0.5<HOVER>0.9</HOVER></Opacity>
<Color>255 128 0</Color><On>true</On><Off>0</Off><Word>maybe</Word><Count>7 </Count><Bad>7x</Bad>
</Cutplane></Plot3D></Styles>)";

TEST(StyleSettings, StateOverridesNestedNamesAndConversions) {
  kv::test::TempFolder dir("kv-styles-");
  const auto path = dir.path() / "Plot3dSettings.xml";
  Write(path, kFile);
  StyleSettings settings(path);
  EXPECT_TRUE(settings.warning().empty());
  EXPECT_TRUE(settings.hasNode("Styles.Plot3D.Cutplane"));
  EXPECT_FALSE(settings.hasNode("Styles.Plot3D.Missing"));
  // Only kHover has an override in the file, so the other four states must fall back to the
  // element's own 0.5.
  for (int state = 0; state < 5; ++state)
    EXPECT_DOUBLE_EQ(Style(settings, "Plot3D.Cutplane", state).getDouble("Opacity"), state == kHover ? 0.9 : 0.5);
  const Style s(settings, "Plot3D.Cutplane");
  const auto c = s.getColor("Color");
  EXPECT_DOUBLE_EQ(c[0], 1.0);
  // Colours are written as 0 to 255 and read as 0 to 1: 128 / 255 = 0.50196.
  EXPECT_NEAR(c[1], 0.50196, 1e-5);
  EXPECT_DOUBLE_EQ(c[2], 0.0);
  EXPECT_TRUE(s.getBool("On"));
  EXPECT_FALSE(s.getBool("Off"));
  EXPECT_EQ(s.getInt("Count"), 7);
  EXPECT_THROW(s.getBool("Word"), StyleError);
  EXPECT_THROW(s.getInt("Bad"), StyleError);
  // 0.5 is a valid number but not a whole one, so getInt throws instead of cutting it to 0.
  EXPECT_THROW(s.getInt("Opacity"), StyleError);
  EXPECT_THROW(s.getDouble("Missing"), StyleError);
  // An unknown node is refused when the Style is built, before any key is read.
  EXPECT_THROW(Style(settings, "Plot3D.Cutplane.Nothing"), StyleError);
  // The dotted name is nested elements, not one element with a dot.
  Write(path, "<Styles><Plot3D.Cutplane><Opacity>1</Opacity></Plot3D.Cutplane></Styles>");
  settings.reload();
  EXPECT_THROW(Style(settings, "Plot3D.Cutplane"), StyleError);
}

TEST(StyleSettings, ReloadSeesEditsAndBadFilesFallBackToTheCompiledStyles) {
  kv::test::TempFolder dir("kv-styles-");
  const auto path = dir.path() / "Plot3dSettings.xml";
  Write(path, kFile);
  StyleSettings settings(path);
  Write(path, "<Styles><Plot3D><Cutplane><Opacity>0.25</Opacity></Cutplane></Plot3D></Styles>");
  settings.reload();
  EXPECT_DOUBLE_EQ(Style(settings, "Plot3D.Cutplane").getDouble("Opacity"), 0.25);
  // The three cases are an element left open, an empty file, and well-formed XML with the wrong
  // root. Neither file written earlier has a Sketch2d node, so the colour read below can come only
  // from the compiled styles.
  for (const char* damaged : {"<Styles><Plot3D>", "", "<Other/>"}) {
    Write(path, damaged);
    settings.reload();
    EXPECT_FALSE(settings.warning().empty()) << damaged;
    EXPECT_NO_THROW(Style(settings, "Sketch2d.Edge").getColor("Color")) << damaged;
  }
  // A file that does not exist is reported through warning(), and the constructor does not throw.
  StyleSettings missing(dir.path() / "none.xml");
  EXPECT_NE(missing.warning().find("cannot open file"), std::string::npos);
}

TEST(StyleSettings, CompiledStylesHoldEveryKeyTheSketchReads) {
  const StyleSettings settings;
  // The dots may fall in the style name or in the key: Plot3D.View2D.Contour is read with the key
  // Node.Type, while Plot3D.View2D.Contour.Node is listed as a style of its own. A key newly read
  // by drawing code needs a row entry here to be covered.
  const struct {
    const char* style;
    std::vector<const char*> keys;
  } uses[] = {
      {"Sketch2d.Vertex", {"Opacity", "PointSize", "AsSpheres", "Color"}},
      {"Sketch2d.Spacing", {"Ambient", "Diffuse", "Specular", "SpecularPower", "Opacity", "Color", "Sides"}},
      {"Sketch2d.Edge", {"LineWidth", "PointSize", "Opacity", "Color"}},
      {"Sketch2d.BreakingPoints", {"PointSize", "AsSpheres", "Color"}},
      {"Sketch2d.Face", {"Ambient", "Diffuse", "Specular", "SpecularPower", "Opacity", "Color"}},
      {"Sketch2d.Mesh", {"LineWidth", "PointSize", "Opacity", "Color"}},
      {"Sketch2d.Grid", {"LineWidth", "Color"}},
      {"Sketch2d.Axes", {"LineWidth", "Color"}},
      {"Sketch2d.Background", {"Color"}},
      {"Sketch2d.DraggedEdge", {"Color"}},
      {"Sketch2d.Marker", {"Color"}},
      {"Canvas.Offset", {"Point", "Line", "Polygon"}},
      {"Canvas.Background", {"GradientOn", "TopColor", "BottomColor"}},
      {"Canvas.Material", {"Ambient", "Diffuse", "Specular", "SpecularPower", "Opacity"}},
      {"Plot3D.Geometry", {"Offset.Line", "EdgeVisibility", "Representation", "LineWidth", "PointSize", "Opacity", "Color"}},
      {"Plot3D.GeometryFaces", {"EdgeVisibility", "Representation", "LineWidth", "PointSize", "Opacity", "Color",
                                "Ambient", "Diffuse", "Specular", "SpecularPower"}},
      {"Plot3D.ColoredSurface", {"Ambient", "Diffuse", "Specular", "SpecularPower", "Opacity", "HueMin", "HueMax",
                                 "SaturationMin", "SaturationMax", "ValueMin", "ValueMax", "Ramp", "EdgeVisibility",
                                 "Representation", "LineWidth", "PointSize"}},
      {"Plot3D.Mesh", {"EdgeVisibility", "Representation", "LineWidth", "PointSize", "Opacity", "Color"}},
      {"Plot3D.Arrow", {"Ambient", "Diffuse", "Specular", "SpecularPower", "Opacity", "Grad.Length", "Grad.Color",
                        "Grad.Tip.Radius", "Grad.Tip.Length", "Grad.Tip.Resolution", "Grad.Shaft.Radius",
                        "Grad.Shaft.Resolution", "KGrad.Length", "KGrad.Color", "KGrad.Tip.Radius", "KGrad.Tip.Length",
                        "KGrad.Tip.Resolution", "KGrad.Shaft.Radius", "KGrad.Shaft.Resolution"}},
      {"Plot3D.IsoSurface", {"Ambient", "Diffuse", "Specular", "SpecularPower", "Opacity", "Color"}},
      {"Plot3D.Scatter", {"Ambient", "Diffuse", "Specular", "SpecularPower", "Opacity"}},
      {"Plot3D.Slice", {"Tubing", "PlaneVisible", "OutlineVisible", "PlaneOpacity", "PlaneColor", "NormalColor"}},
      {"Plot3D.View2D.Mesh", {"EdgeVisibility", "Representation", "LineWidth", "PointSize", "Opacity", "Color"}},
      {"Plot3D.View2D.Colormap", {"EdgeVisibility", "Representation", "LineWidth", "PointSize"}},
      {"Plot3D.View2D.Equilines", {"Color"}},
      {"Plot3D.View2D.Contour", {"PixelTolerance", "Line.Color", "Line.Width", "Node.Type"}},
      {"Plot3D.View2D.Contour.Node", {"Radius", "Ambient", "Diffuse", "Color", "Width"}},
      {"Plot3D.View2D.Contour.ActiveNode", {"Type", "Radius", "Color", "Width", "Size"}},
  };
  // getString proves only that each key is present in every state; it does not show that the text
  // converts to a number or a colour.
  for (const auto& use : uses)
    for (int state = 0; state < 5; ++state)
      for (const char* key : use.keys) EXPECT_NO_THROW(Style(settings, use.style, state).getString(key)) << use.style << key;
}

TEST(DebugDrawing, LinesKeywordsColoursAndRefusals) {
  const DebugDrawing d = ParseDebugDrawing(
      "p 1 2 3\n"
      "Segment 0 0 0 1 1 1 red 3 a b\n"
      "VERTEX 1 2 3 purple\r\n"
      "\n"
      "B 1 2 3\n"
      "POINTS 1 2 3\n"
      "line 0 0 0 1 x 1\n"
      "v 1 2 3 blu big\n"
      "s 0 0 0 1 1 1 gra 2");
  ASSERT_EQ(d.entities.size(), 4u);
  EXPECT_FALSE(d.entities[0].segment);
  EXPECT_DOUBLE_EQ(d.entities[0].coords[2], 3);
  // The first line names no colour or size, so this 5 and the 0.1 below are the defaults.
  EXPECT_DOUBLE_EQ(d.entities[0].size, 5);
  EXPECT_DOUBLE_EQ(d.entities[0].color[0], 0.1);
  EXPECT_TRUE(d.entities[0].label.empty());
  EXPECT_TRUE(d.entities[1].segment);
  EXPECT_DOUBLE_EQ(d.entities[1].color[0], 1.0);
  EXPECT_DOUBLE_EQ(d.entities[1].size, 3);
  // The label is the rest of the line after the size, with its leading blank kept.
  EXPECT_EQ(d.entities[1].label, " a b");
  EXPECT_DOUBLE_EQ(d.entities[2].color[1], 1.0);  // cyan for an unknown word
  EXPECT_DOUBLE_EQ(d.entities[2].color[2], 1.0);
  EXPECT_DOUBLE_EQ(d.entities[3].size, 2);
  EXPECT_DOUBLE_EQ(d.entities[3].color[0], 0.5);
  ASSERT_EQ(d.refused.size(), 4u);
  EXPECT_EQ(d.refused[0].line, 5);
  EXPECT_EQ(d.refused[1].line, 6);
  EXPECT_EQ(d.refused[2].line, 7);
  EXPECT_EQ(d.refused[3].line, 8);
}

}  // namespace
}  // namespace kv::visual
