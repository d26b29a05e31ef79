/*
 * Loads a tree of styles from a file or from the XML text compiled in here, and answers typed
 * lookups on it. StyleSettings owns the tree, and Read replaces it as a whole, never merging file
 * and compiled styles. A Style holds a pointer to one node of that tree, so the settings must
 * outlive it and a Style has to be made anew after reload(). Its getters all fetch their text
 * through Text, which applies the display state, and then convert it; a missing node or a bad
 * value ends in StyleError.
 */
#include "model/sketch/style_settings.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include <boost/property_tree/xml_parser.hpp>

namespace kv::visual {

namespace pt = boost::property_tree;

namespace {

// Indexed by DisplayState, so the order must match the enum and the length must match the bound in
// StateName. The same words are the element names of the overrides in the XML.
constexpr const char* kStateNames[] = {"NORMAL", "SELECT", "HOVER", "DIMMED", "HIDDEN"};

// The default styles and the fallback of Read. An element's own text is the base value and a child
// named after a state replaces it: the LineWidth of Plot3D.Geometry is 2, but 3 in SELECT, and
// HOVER, having no child there, gets 2. This text must stay well-formed, because a parse error in
// it is not caught in Read. A key added to the code's lookups needs an element here, or the lookup
// throws whenever the compiled tree is in use.
const char kCompiled[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Styles>
  <Canvas>
    <Background><GradientOn>1</GradientOn><TopColor>235 240 250</TopColor><BottomColor>255 255 255</BottomColor></Background>
    <Light><Ambient>255 255 255</Ambient><Diffuse>255 255 255</Diffuse><Specular>255 255 255</Specular>
      <FocalPoint>0 0 0</FocalPoint><Position>0 0 255</Position></Light>
    <Offset><Point>-2</Point><Line>-1</Line><Polygon>1</Polygon></Offset>
    <Material><Ambient>0.2</Ambient><Diffuse>0.8</Diffuse><Specular>0.1</Specular><SpecularPower>10</SpecularPower>
      <Opacity>1</Opacity></Material>
  </Canvas>
  <Axes>
    <Tip><Radius>0.3</Radius><Resolution>16</Resolution><Length>0.3</Length></Tip>
    <Shaft><Type>0</Type><Radius>0.02</Radius><Resolution>16</Resolution><LineWidth>1</LineWidth></Shaft>
    <Font><Type>0</Type><Bold>0</Bold><Italic>0</Italic><Size>12</Size>
      <ColorX>200 30 30</ColorX><ColorY>30 160 30</ColorY><ColorZ>30 30 200</ColorZ></Font>
  </Axes>
  <Plot3D>
    <View2D>
      <Mesh><EdgeVisibility>0</EdgeVisibility><Representation>1</Representation><LineWidth>1</LineWidth>
        <PointSize>1</PointSize><Opacity>1</Opacity><Color>110 110 110</Color></Mesh>
      <Colormap><EdgeVisibility>0</EdgeVisibility><Representation>2</Representation><LineWidth>1</LineWidth>
        <PointSize>1</PointSize></Colormap>
      <Equilines><Color>0 0 0</Color></Equilines>
      <Fieldlines><Color>0 0 0</Color></Fieldlines>
      <Contour><PixelTolerance>8</PixelTolerance><Line><Color>200 0 200</Color><Width>2</Width></Line>
        <Node><Type>Ring</Type><Radius>0.6</Radius><Ambient>1</Ambient><Diffuse>0</Diffuse><Color>200 0 200</Color>
          <Width>2</Width></Node>
        <ActiveNode><Type>Ring</Type><Radius>0.8</Radius><Color>255 140 0</Color><Width>3</Width><Size>0.01</Size></ActiveNode>
      </Contour>
    </View2D>
    <Geometry><Offset><Line>-1</Line></Offset>
      <EdgeVisibility>0</EdgeVisibility><Representation>1</Representation><LineWidth>2<SELECT>3</SELECT></LineWidth><PointSize>1</PointSize>
      <Opacity>1</Opacity><Color>0 0 0<SELECT>230 0 0</SELECT><HOVER>0 150 255</HOVER><DIMMED>150 150 150</DIMMED></Color>
    </Geometry>
    <GeometryFaces><EdgeVisibility>0</EdgeVisibility><Representation>2</Representation><LineWidth>1</LineWidth>
      <PointSize>1</PointSize><Ambient>0.25</Ambient><Diffuse>0.75</Diffuse><Specular>0.1</Specular><SpecularPower>10</SpecularPower>
      <Opacity>0.35<SELECT>0.6</SELECT></Opacity><Color>190 200 220<SELECT>255 120 80</SELECT><DIMMED>235 190 160</DIMMED></Color>
    </GeometryFaces>
    <ColoredSurface><Ambient>0.3</Ambient><Diffuse>0.7</Diffuse><Specular>0.05</Specular><SpecularPower>10</SpecularPower>
      <Opacity>1<DIMMED>0.4</DIMMED></Opacity><HueMin>0.667</HueMin><HueMax>0</HueMax>
      <SaturationMin>1</SaturationMin><SaturationMax>1</SaturationMax><ValueMin>1</ValueMin><ValueMax>1</ValueMax>
      <Ramp>1</Ramp><EdgeVisibility>0</EdgeVisibility><Representation>2</Representation><LineWidth>1</LineWidth>
      <PointSize>1</PointSize></ColoredSurface>
    <Mesh><EdgeVisibility>1</EdgeVisibility><Representation>1</Representation><LineWidth>1<SELECT>2</SELECT></LineWidth>
      <PointSize>1</PointSize><Opacity>1<DIMMED>0.3</DIMMED></Opacity><Color>30 90 30<SELECT>220 40 40</SELECT><DIMMED>160 160 160</DIMMED></Color></Mesh>
    <Arrow><Ambient>0.3</Ambient><Diffuse>0.7</Diffuse><Specular>0.1</Specular><SpecularPower>10</SpecularPower><Opacity>1</Opacity>
      <Grad><Length>1</Length><Color>200 30 30</Color><Tip><Radius>0.1</Radius><Length>0.35</Length><Resolution>12</Resolution></Tip>
        <Shaft><Radius>0.03</Radius><Resolution>8</Resolution></Shaft></Grad>
      <KGrad><Length>1</Length><Color>30 30 200</Color><Tip><Radius>0.1</Radius><Length>0.35</Length><Resolution>12</Resolution></Tip>
        <Shaft><Radius>0.03</Radius><Resolution>8</Resolution></Shaft></KGrad></Arrow>
    <IsoSurface><Ambient>0.3</Ambient><Diffuse>0.7</Diffuse><Specular>0.1</Specular><SpecularPower>10</SpecularPower>
      <Opacity>1<DIMMED>0.4</DIMMED></Opacity><Color>240 200 60</Color></IsoSurface>
    <Scatter><Ambient>0.3</Ambient><Diffuse>0.7</Diffuse><Specular>0.1</Specular><SpecularPower>10</SpecularPower><Opacity>1</Opacity></Scatter>
    <Slice><Tubing>0</Tubing><PlaneVisible>1</PlaneVisible><OutlineVisible>0</OutlineVisible>
      <PlaneOpacity>0.15</PlaneOpacity><SelectedPlaneOpacity>0.3</SelectedPlaneOpacity>
      <PlaneColor>220 220 220</PlaneColor><NormalColor>255 0 0</NormalColor><EdgeColor>0 0 0</EdgeColor>
      <OutlineColor>90 90 90</OutlineColor><SelectedPlaneColor>255 255 150</SelectedPlaneColor>
      <SelectedNormalColor>255 255 0</SelectedNormalColor><SelectedOutlineColor>255 255 0</SelectedOutlineColor></Slice>
    <PlaneWidget><Tubing>0</Tubing><PlaneVisible>1</PlaneVisible><OutlineVisible>1</OutlineVisible>
      <PlaneOpacity>0.3</PlaneOpacity><SelectedPlaneOpacity>0.5</SelectedPlaneOpacity>
      <PlaneColor>200 200 255</PlaneColor><NormalColor>255 0 0</NormalColor><EdgeColor>0 0 0</EdgeColor>
      <OutlineColor>90 90 90</OutlineColor><SelectedPlaneColor>255 255 150</SelectedPlaneColor>
      <SelectedNormalColor>255 255 0</SelectedNormalColor><SelectedOutlineColor>255 255 0</SelectedOutlineColor></PlaneWidget>
    <Cutplane><Tubing>0</Tubing><PlaneVisible>1</PlaneVisible><OutlineVisible>0</OutlineVisible>
      <PlaneOpacity>0.2</PlaneOpacity><SelectedPlaneOpacity>0.4</SelectedPlaneOpacity>
      <PlaneColor>220 220 220</PlaneColor><NormalColor>255 0 0</NormalColor><EdgeColor>0 0 0</EdgeColor>
      <OutlineColor>90 90 90</OutlineColor><SelectedPlaneColor>255 255 150</SelectedPlaneColor>
      <SelectedNormalColor>255 255 0</SelectedNormalColor><SelectedOutlineColor>255 255 0</SelectedOutlineColor></Cutplane>
  </Plot3D>
  <Sketch2d>
    <Background><Color>255 255 255</Color></Background>
    <Vertex><Opacity>1</Opacity><PointSize>7<SELECT>9</SELECT><HOVER>9</HOVER></PointSize><AsSpheres>0</AsSpheres>
      <Color>0 0 160<SELECT>230 0 0</SELECT><HOVER>0 150 255</HOVER><DIMMED>160 160 160</DIMMED></Color></Vertex>
    <Spacing><Sides>48</Sides><Ambient>0.3</Ambient><Diffuse>0.7</Diffuse><Specular>0</Specular><SpecularPower>1</SpecularPower>
      <Opacity>0.25</Opacity><Color>255 200 0<SELECT>230 0 0</SELECT><HOVER>0 150 255</HOVER></Color></Spacing>
    <Edge><LineWidth>2<SELECT>3</SELECT><HOVER>3</HOVER></LineWidth><PointSize>1</PointSize><Opacity>1</Opacity>
      <Color>0 0 0<SELECT>230 0 0</SELECT><HOVER>0 150 255</HOVER><DIMMED>160 160 160</DIMMED></Color></Edge>
    <BreakingPoints><PointSize>4</PointSize><AsSpheres>0</AsSpheres><Color>0 130 0<SELECT>230 0 0</SELECT></Color></BreakingPoints>
    <Face><Ambient>1</Ambient><Diffuse>0</Diffuse><Specular>0</Specular><SpecularPower>1</SpecularPower>
      <Opacity>1</Opacity><Color>200 225 255<SELECT>255 200 200</SELECT><HOVER>220 240 255</HOVER><DIMMED>230 230 230</DIMMED></Color></Face>
    <Mesh><LineWidth>1</LineWidth><PointSize>1</PointSize><Opacity>1</Opacity><Color>40 120 40<SELECT>200 60 60</SELECT></Color></Mesh>
    <Grid><LineWidth>1</LineWidth><Color>225 225 225</Color></Grid>
    <Axes><LineWidth>1</LineWidth><Color>150 150 150</Color></Axes>
    <DraggedEdge><Color>120 0 160</Color></DraggedEdge>
    <Marker><Color>255 0 0</Color></Marker>
    <Frame><Color>0 0 0</Color></Frame>
  </Sketch2d>
  <Sketch3d>
    <Spacing><Ambient>0.3</Ambient><Diffuse>0.7</Diffuse><Specular>0</Specular><SpecularPower>1</SpecularPower>
      <Opacity>0.3</Opacity><Color>255 200 0<SELECT>230 0 0</SELECT><HOVER>0 150 255</HOVER></Color><EdgeVisibility>0</EdgeVisibility>
      <PointIds>0</PointIds><ScaleMode>3</ScaleMode><IndexMode>0</IndexMode><VectorMode>2</VectorMode><ColorMode>0</ColorMode></Spacing>
    <AutoSpacing><Ambient>0.3</Ambient><Diffuse>0.7</Diffuse><Specular>0</Specular><SpecularPower>1</SpecularPower>
      <Opacity>0.2</Opacity><Color>160 160 160</Color><EdgeVisibility>0</EdgeVisibility></AutoSpacing>
    <Vertex><Ambient>1</Ambient><Diffuse>0</Diffuse><Specular>0</Specular><SpecularPower>1</SpecularPower><Opacity>1</Opacity>
      <Color>0 0 120<SELECT>230 0 0</SELECT><HOVER>0 150 255</HOVER><DIMMED>150 150 150</DIMMED></Color>
      <PointSize>7<SELECT>10</SELECT><HOVER>10</HOVER></PointSize></Vertex>
    <Edge><LineWidth>2<SELECT>4</SELECT><HOVER>4</HOVER></LineWidth><PointSize>1</PointSize><Opacity>1</Opacity>
      <Color>20 20 20<SELECT>230 0 0</SELECT><HOVER>0 150 255</HOVER><DIMMED>150 150 150</DIMMED></Color>
      <LineOffset>-4</LineOffset></Edge>
    <EdgeTriang><Color>0 140 0<SELECT>230 0 0</SELECT></Color><PointSize>5</PointSize></EdgeTriang>
    <Face><Ambient>0.25</Ambient><Diffuse>0.75</Diffuse><Specular>0.1</Specular><SpecularPower>10</SpecularPower>
      <Opacity>0.25</Opacity><Color>170 190 225<SELECT>255 120 80</SELECT><HOVER>140 215 255</HOVER><DIMMED>235 190 160</DIMMED></Color>
      <EdgeVisibility>0</EdgeVisibility><EdgeColor>40 60 110</EdgeColor></Face>
    <Body><Ambient>0.25</Ambient><Diffuse>0.75</Diffuse><Specular>0</Specular><SpecularPower>1</SpecularPower>
      <Opacity>0.3</Opacity><Color>120 170 120<SELECT>255 120 80</SELECT><HOVER>140 215 255</HOVER></Color>
      <EdgeVisibility>1</EdgeVisibility><EdgeColor>30 80 30</EdgeColor></Body>
  </Sketch3d>
</Styles>
)";

pt::ptree ParseXml(std::istream& in) {
  pt::ptree tree;
  // Flags of 0 ask for no whitespace trimming, so values can arrive with blanks or line breaks
  // around them and the readers below have to cope. Malformed XML throws.
  pt::read_xml(in, tree, 0);
  return tree;
}

pt::ptree CompiledTree() {
  std::istringstream in(kCompiled);
  return ParseXml(in);
}

// Works on its own copy. The search also matches the string's terminator, so trailing null
// characters are removed along with the blanks.
std::string TrimRight(std::string text) {
  while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.pop_back();
  return text;
}

// Being noreturn lets getBool end in a call to it without a return statement. The type word goes
// into the message only.
[[noreturn]] void BadData(const char* type) {
  throw StyleError(std::string("conversion of data to type \"") + type + "\" failed");
}

// Succeeds only when the whole text, apart from surrounding blanks, is one number in range: "12 "
// reads as 12, while "2.5" read as int stops at the dot and fails. On failure value may already
// hold the part that was read (2 here), so callers must go by the result. The conversion does not
// depend on the locale, and it refuses a leading plus sign.
template <class T>
bool ParseNumber(const std::string& text, T& value) {
  std::string t = TrimRight(text);
  const char* begin = t.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  // Leading blanks are skipped by hand because from_chars does not skip them. Only spaces and tabs
  // are, so a number that starts after a line break is refused.
  const char* end = t.c_str() + t.size();
  if (begin == end) return false;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

// Out of range gives an empty string rather than null, so that Text can test the first character
// directly.
const char* StateName(int state) { return state >= 0 && state < 5 ? kStateNames[state] : ""; }

const char* StyleSettings::CompiledStyles() { return kCompiled; }

// The path stays empty here, so a later reload() has no file to open and ends with the compiled
// styles and a warning.
StyleSettings::StyleSettings() : tree_(CompiledTree()) {}

// The path must be stored before Read, which takes it from the member. The tree is empty until
// Read fills it.
StyleSettings::StyleSettings(const std::filesystem::path& path) : path_(path) { Read(); }

void StyleSettings::reload() { Read(); }

// Every way out leaves a complete tree behind: the file's or the compiled one. A failed reload
// therefore also drops the styles of an earlier good read instead of keeping them.
void StyleSettings::Read() {
  // Cleared first, so that a warning from an earlier read does not survive a good one.
  warning_.clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    warning_ = "cannot open file " + path_.string() + "; the program's own styles are used";
    tree_ = CompiledTree();
    return;
  }
  try {
    // Parsed into a local tree, so the member changes only once the file has passed both checks.
    pt::ptree tree = ParseXml(in);
    // Well-formed XML with another root counts as damaged too, since every Style lookup starts at
    // "Styles". The throw lands in the handler below, which words the warning. Nothing deeper is
    // checked: a file without some key is accepted, and the lookup of that key throws later.
    if (!tree.get_child_optional("Styles")) throw pt::ptree_bad_path("No such node", pt::ptree::path_type("Styles"));
    tree_ = std::move(tree);
  } catch (const std::exception& e) {
    warning_ = std::string("the styles file ") + path_.string() + " is damaged (" + e.what() +
               "); the program's own styles are used";
    tree_ = CompiledTree();
  }
}

// Takes the full path from the root, as child() does: "Styles.Sketch2d.Edge", where a Style is
// named just "Sketch2d.Edge".
bool StyleSettings::hasNode(const std::string& path) const { return tree_.get_child_optional(path).has_value(); }

// The reference points into the tree held here and is good only until the next Read.
const pt::ptree& StyleSettings::child(const std::string& path) const {
  auto node = tree_.get_child_optional(path);
  if (!node) throw StyleError("No such node (" + path + ")");
  return *node;
}

// The dots in the name walk down the tree, so "Plot3D.View2D.Mesh" and "Plot3D.Mesh" are different
// styles. Only the node's address is kept, while the name is copied for error messages. The state
// is not checked; one out of range yields base values.
Style::Style(const StyleSettings& settings, const std::string& name, int state)
    : node_(&settings.child("Styles." + name)), name_(name), state_(state) {}

// Finds the key, then prefers the child for the current state. For PointSize of Sketch2d.Vertex,
// HOVER gives 9 and DIMMED, which has no child there, gives the base 7. A key may be dotted too,
// as "Tip.Radius" in the Axes style.
std::string Style::Text(const std::string& key) const {
  auto n = node_->get_child_optional(key);
  if (!n) throw StyleError("No such node (Styles." + name_ + "." + key + ")");
  const char* stateName = StateName(state_);
  // An unknown state has an empty name and goes straight to the base value.
  if (*stateName != '\0') {
    // Only a direct child overrides: a key path is never searched deeper.
    auto c = n->get_child_optional(pt::ptree::path_type(stateName, '\0'));
    // An override that is present wins even when it is empty, and the number readers then throw
    // instead of falling back to the base value.
    if (c) return c->data();
  }
  return n->data();
}

// Refuses fractions rather than rounding them: a value of "0.35" throws.
int Style::getInt(const std::string& key) const {
  int v = 0;
  if (!ParseNumber(Text(key), v)) BadData("int");
  return v;
}

double Style::getDouble(const std::string& key) const {
  double v = 0;
  if (!ParseNumber(Text(key), v)) BadData("double");
  return v;
}

// Tries a number first, any non-zero one being true, then the exact lower-case words. "True"
// throws, and so does a word with a blank before it, since only the end is trimmed.
bool Style::getBool(const std::string& key) const {
  const std::string text = Text(key);
  int v = 0;
  if (ParseNumber(text, v)) return v != 0;
  const std::string t = TrimRight(text);
  if (t == "true") return true;
  if (t == "false") return false;
  BadData("bool");
}

// The text as stored, without trimming; it throws only when the key is missing.
std::string Style::getString(const std::string& key) const { return Text(key); }

// Reads three numbers separated by any whitespace. A state override replaces the whole triple, not
// single components. Text after the third number is ignored.
std::array<double, 3> Style::getColor(const std::string& key) const {
  std::istringstream in(Text(key));
  // Pins the decimal point, whatever global locale the program has set.
  in.imbue(std::locale::classic());
  std::array<double, 3> c{0, 0, 0};
  for (double& v : c) {
    if (!(in >> v)) BadData("color");
    // The factor is 1/255, so 235 becomes about 0.922. Nothing is clamped: a component above 255
    // comes out above 1.
    v *= 0.00392156862745098;
  }
  return c;
}

}  // namespace kv::visual
