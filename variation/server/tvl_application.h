#pragma once
// The variation tool's application state that its server object needs: the open studies, the
// active one, the current analysis type (the kind of the study last made or opened), and the
// registration of the tool's classes for other programs.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/services/desktop_files.h"
#include "platform/com/values/hresult.h"
#include "variation/study/study_doc.h"

namespace tvl {

class TvlApplication {
public:
  static TvlApplication& Instance();

  /// The kind of analysis new and driven studies are of (0 serial, 1 tolerance, 2 optimisation).
  int analysisType = kSerialStudy;
  std::vector<std::unique_ptr<CTVLDoc>> documents;
  /// Shows the main window (the server's first call from another program does).
  std::function<void()> showMainWindow;
  /// With windows, the study is the main window's: its study, its kind and its open command.
  std::function<CTVLDoc*()> windowDocument;
  std::function<int()> windowAnalysisType;
  std::function<bool(const std::string&)> openInWindow;

  /// The active study (the one opened last, or the window's), or none.
  CTVLDoc* ActiveDocument() {
    if (windowDocument) return windowDocument();
    return documents.empty() ? nullptr : documents.back().get();
  }
  int AnalysisType() const { return windowAnalysisType ? windowAnalysisType() : analysisType; }
  /// Opens a study file and makes it the active one; the reason is shown when it is refused.
  bool OpenDocument(const std::string& path);
  /// Makes a new study of the kind the active one.
  CTVLDoc& NewDocument(int kind);
  void CloseAll();
};

/// Writes the class entry of "TVL.SimpleInterface" (the local server is the program with
/// -Automation) and the interface library, in the user's scope.
kv::com::HRESULT RegisterTvlClasses(const std::filesystem::path& program);
kv::com::HRESULT UnregisterTvlClasses(const std::filesystem::path& program);

/// The desktop's file types of the three kinds of study, opened with the program.
std::vector<kv::desktop::ShellFileType> TvlShellFileTypes();
/// The program's desktop entry and MIME package under a data folder (the user's by default).
kv::desktop::ShellRegistration TvlShellRegistration(const std::filesystem::path& program,
                                                    const std::filesystem::path& dataFolder = kv::desktop::UserDataFolder());

/// Publishes the simple interface for other programs from the desktop program (its event loop
/// serves the calls); 0 when another process serves it already. Withdraw it before the window
/// that answers for the study goes.
std::uint32_t PublishSimpleInterface();
void WithdrawSimpleInterface(std::uint32_t cookie);

/// Serves the simple interface from the calling thread (the apartment; the remote layer
/// started) until the last client lets go when started for automation. Returns the exit code.
int ServeSimpleInterface(bool automation);

}  // namespace tvl
