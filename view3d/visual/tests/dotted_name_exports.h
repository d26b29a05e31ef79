#pragma once
// The picture and scene exports of a window whose document has a dotted name ("motor_v1.2.*"):
// one table of cases for every window that offers both commands, and the check of the file a
// case wrote. The name without its extension is proposed and the chosen filter adds its own.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

namespace kv::visual::testing {

inline constexpr const char* kDottedProposal = "motor_v1.2";

struct DottedExportCase {
  unsigned command;
  const char* dialog;  ///< the file dialog's object name
  int filterSteps;     ///< arrow presses in its file-type box
  const char* written;
  const char* content;  ///< the picture reader's format, or a text of the scene file
  bool picture() const { return std::string(dialog) == "picture-export"; }
};

/// A picture type above and at the default, the scene's second type and its default.
inline std::vector<DottedExportCase> DottedNameExportCases(unsigned pictureCommand, unsigned sceneCommand) {
  return {{pictureCommand, "picture-export", -1, "motor_v1.2.jpg", "jpeg"},
          {pictureCommand, "picture-export", 0, "motor_v1.2.png", "png"},
          {sceneCommand, "scene-export", 1, "motor_v1.2.x3d", "<X3D"},
          {sceneCommand, "scene-export", 0, "motor_v1.2.wrl", "#VRML"}};
}

/// The file the case wrote in folder is of its format; a picture is `width` wide when that is given.
inline void ExpectWrittenAsChosen(const std::filesystem::path& folder, const DottedExportCase& c, int width = 0) {
  const auto path = folder / c.written;
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const QString name = QString::fromStdString(path.string());
  if (c.picture()) {
    EXPECT_EQ(QImageReader(name).format().toStdString(), c.content);
    if (width > 0) {
      EXPECT_EQ(QImage(name).width(), width);
    }
  } else {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(c.content), std::string::npos);
  }
}

}  // namespace kv::visual::testing
