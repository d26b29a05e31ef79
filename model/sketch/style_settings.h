#pragma once
// The presentation styles of the VTK pictures: one XML tree of styles ("Styles" then the style
// name split at its dots), each key an element whose text is its value and whose child named
// after a display state (NORMAL, SELECT, HOVER, DIMMED, HIDDEN) overrides it in that state.
// The program's own tree is compiled in; a styles file in the installed data folder replaces
// it when it reads, and a missing or damaged file leaves the compiled tree with a warning.

#include <array>
#include <filesystem>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace kv::visual {

/// Display states of a style and of a sketch entity.
enum DisplayState { kNormal = 0, kSelect = 1, kHover = 2, kDimmed = 3, kHidden = 4 };
/// The element name of a state ("NORMAL" ...); empty for a state out of range.
const char* StateName(int state);

/// Failures of a style lookup: a missing node ("No such node" with the path) or a value that
/// does not convert ("conversion of data to type ... failed").
class StyleError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class StyleSettings {
public:
  /// The compiled styles.
  StyleSettings();
  /// Reads the file; a file that is missing or does not parse leaves the compiled styles and
  /// puts the reason in the warning.
  explicit StyleSettings(const std::filesystem::path& path);

  /// Reads the file again (the same rule; the compiled styles when it fails).
  void reload();
  bool hasNode(const std::string& path) const;
  /// The node at a dotted path; StyleError when it is missing.
  const boost::property_tree::ptree& child(const std::string& path) const;
  /// Empty when the last read took the file; else why the compiled styles are in use.
  const std::string& warning() const { return warning_; }
  const std::filesystem::path& path() const { return path_; }
  /// The compiled styles as XML text (what the installed file holds).
  static const char* CompiledStyles();

private:
  void Read();
  boost::property_tree::ptree tree_;
  std::filesystem::path path_;
  std::string warning_;
};

/// One named style in one display state.
class Style {
public:
  /// StyleError when the style is missing.
  Style(const StyleSettings& settings, const std::string& name, int state = kNormal);

  int getInt(const std::string& key) const;
  double getDouble(const std::string& key) const;
  bool getBool(const std::string& key) const;
  std::string getString(const std::string& key) const;
  /// Three numbers 0..255 scaled to 0..1.
  std::array<double, 3> getColor(const std::string& key) const;

private:
  std::string Text(const std::string& key) const;
  const boost::property_tree::ptree* node_;
  std::string name_;
  int state_;
};

}  // namespace kv::visual
