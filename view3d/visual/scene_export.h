#pragma once
// Pictures and scenes of a VTK render window: PNG, JPEG and BMP at a magnification of 1 to 20
// (the window drawn that many times larger), VRML and X3D scenes. Files are written under a
// temporary name beside the target and renamed over it when complete.

#include <filesystem>
#include <ostream>
#include <string>

#include <QImage>

class vtkRenderWindow;

namespace kv::visual {

enum class SceneFormat { kPng, kJpeg, kBmp, kVrml, kX3d, kUnknown };

/// The format of a file name's extension (case ignored): .png, .jpg/.jpeg, .bmp, .wrl, .x3d.
SceneFormat SceneFormatOf(const std::filesystem::path& path);

/// The name with the format's extension added, unless it ends with one of that format's
/// extensions already (case ignored): "motor_v1.2" becomes "motor_v1.2.png" for PNG.
std::filesystem::path WithFormatExtension(const std::filesystem::path& name, SceneFormat format);

/// The window's picture at a magnification (clamped to 1..20); with alpha the window's alpha
/// channel is read too (PNG keeps it).
QImage GrabPicture(vtkRenderWindow* window, int magnification = 1, bool withAlpha = false);

/// Writes the window's picture at magnification 1 as PNG, JPEG or BMP bytes into a caller's
/// stream (the copy commands' form); empty on success, else the reason. Scenes have no stream
/// form and are refused.
std::string WritePicture(vtkRenderWindow* window, SceneFormat format, std::ostream& out);

/// Writes a picture or scene file in the format of the path's extension; empty on success,
/// else the reason.
std::string ExportScene(vtkRenderWindow* window, const std::filesystem::path& path, int magnification = 1);
/// The same in a chosen format, whatever the path's extension.
std::string ExportScene(vtkRenderWindow* window, const std::filesystem::path& path, SceneFormat format,
                        int magnification = 1);

}  // namespace kv::visual
