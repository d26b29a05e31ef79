#pragma once
// The add-ins' help window: the pages of a module's help file in a window of its own, owned by
// the dialog that asked for it (it closes with that dialog). Only pages of the help file are
// shown; links that lead outside it are not followed.

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class QTextBrowser;

namespace kv::shell {
class HelpStorage;
}

namespace kv::addin_module {

class HelpWindow : public QWidget {
public:
  /// Opens the help file; Page() stays empty when it cannot be read.
  HelpWindow(const std::filesystem::path& helpFile, QWidget* owner);
  ~HelpWindow() override;
  /// Shows a page of the help ("contour.htm"); false when the help has no such page.
  bool ShowPage(const std::string& page);
  /// The page shown (empty when none).
  std::string Page() const;
  const std::filesystem::path& HelpFile() const { return helpFile_; }
  QTextBrowser* Browser() const { return browser_; }

private:
  std::filesystem::path helpFile_;
  std::unique_ptr<kv::shell::HelpStorage> storage_;
  QTextBrowser* browser_;
};

/// A help request of a dialog: context 0 shows the help's index, another context the page the
/// help's topic map gives it, in the help window of the owner (made on the first request).
/// Returns that window, or null (and nothing happens) when the help file is empty or missing,
/// cannot be read or has no page for the context.
HelpWindow* ShowHelp(QWidget* owner, const std::filesystem::path& helpFile, std::uint32_t context);
/// The help window of an owner (null when none was made).
HelpWindow* HelpWindowOf(QWidget* owner);

}  // namespace kv::addin_module
