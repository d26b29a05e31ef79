#include "shell/startup.h"

#include <malloc.h>

#include <cstdio>
#include <filesystem>

#include "common/program_settings.h"
#include "core/progress/messages.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/headless_host.h"
#include "res/kelvane.h"
#include "shell/command_line.h"
#include "shell/engine_steps.h"
#include "shell/kelvane_app.h"
#include "shell/language.h"

namespace kv::shell {
namespace {

constexpr const char* kProgramName = "KelvaneFennic";

// The working folder of the last run ("Folder" in "Settings"), else the default problem
// folder; it becomes the current directory only when it names an existing directory.
void RestoreWorkingFolder(CKelvaneApp& application) {
  std::string folder = kv::common::ProfileSection().GetString("Folder", "");
  if (folder.empty()) application.GetDefaultProblemFolder(folder);
  std::error_code error;
  if (!folder.empty() && std::filesystem::is_directory(folder, error)) std::filesystem::current_path(folder, error);
}

}  // namespace

int RunProgram(std::span<const std::string> arguments, const DesktopContinuation& desktop) {
  if (!desktop) return RunProgram(arguments, DesktopLoader{});
  return RunProgram(arguments, DesktopLoader([&desktop] { return desktop; }));
}

int RunProgram(std::span<const std::string> arguments, const DesktopLoader& loadDesktop) {
  // A solve's threads fill their allocator arenas with millions of small records: arenas grow
  // by 64 MB at a time, so that growing (which stops every other thread's page faults for the
  // while) is rare.
  mallopt(M_TOP_PAD, 64 << 20);
  kv::base::SetTraceProgramName(kProgramName);
  // The resource table is compiled in; its language variant follows the version block.
  kv::res::kelvane::RegisterAsProgram();
  if (MakeLanguageLibraryName("Tessary", ".dll") != "Tessary.dll")
    kv::base::TraceLine("the Russian resource table is not part of this build; the English one is used");

  RegisterEngineSteps();
  CKelvaneApp application;
  application.ChooseThreadLocale();
  application.SetDocManager(std::make_unique<kv::doc::DocManager>());

  CKVCommandLineInfo info;
  application.ParseCommandLine(arguments, info);
  if (info.help) {
    std::fputs(UsageText(kProgramName, kv::base::TraceLogPath(kProgramName).string()).c_str(), stdout);
    return application.ExitInstance();
  }
  if (info.version) {
    std::printf("%s\n", VersionLine(kProgramName).c_str());
    return application.ExitInstance();
  }
  if (!info.unknownSwitches.empty()) {
    for (const std::string& name : info.unknownSwitches)
      std::fprintf(stderr, "%s: unknown switch -%s (see %s -help)\n", kProgramName, name.c_str(), kProgramName);
    application.ExitInstance();
    return kExitUsage;
  }

  DesktopContinuation desktop;
  if (loadDesktop && (info.registerOnly || !info.batch)) desktop = loadDesktop();

  const std::filesystem::path programFolder = ProgramFolder();
  application.SetHelpFile(FindHelpFile(programFolder, kv::base::LoadResString(57344), kProgramName));
  application.LoadSettings();
  // Batch documents have no windows, so their templates make none.
  application.RegisterDocTemplates(!info.batch && desktop != nullptr);
  application.InstallDocumentServices();

  if (info.registerOnly) {
    // The desktop entry and file types are written by the desktop application.
    if (desktop) return desktop(application, info);
    return application.ExitInstance();
  }

  if (info.batch) {
    // The batch's large arrays come from the allocator's heaps instead of mappings of their
    // own, and what is freed stays there: the next step reuses it without faulting in fresh
    // pages, and no unmapping or trimming beside a parallel step holds up its threads' page
    // faults or flushes their address translations. Releases that return their pages still do.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // No status bar: status texts are dropped; warnings and errors go to the trace and log.
    kv::lib::MessageSinks sinks;
    sinks.status = [](const std::string&) {};
    sinks.warning = [](const std::string& text) { kv::base::TraceLine("warning: " + text); };
    sinks.error = [](const std::string& text) { kv::base::TraceLine("error: " + text); };
    kv::lib::SetMessageSinks(sinks);
    if (std::string reason = kv::base::EnableTraceLog(kProgramName); !reason.empty())
      kv::base::TraceLine("batch: no log file: " + reason);
    RestoreWorkingFolder(application);
    // The batch's surroundings: posted commands and prompts without any window.
    kv::doc::HeadlessHost host;
    info.shellCommand = kv::doc::CommandLineInfo::FileNothing;
    int failures = 0;
    if (info.fileList.empty() && info.unmatchedPatterns.empty()) {
      kv::base::TraceLine("batch: no problem files were named");
      failures = 1;
    } else {
      failures = application.RunStartupBatch(info);
    }
    application.CloseAllDocuments(true);
    application.ExitInstance();
    kv::base::DisableTraceLog();
    return failures == 0 ? 0 : kExitBatchFailed;
  }

  if (desktop) return desktop(application, info);
  std::fprintf(stderr,
               "%s: the desktop application is not part of this build.\n"
               "Start it with -batch and problem files to solve them (see %s -help).\n",
               kProgramName, kProgramName);
  application.ExitInstance();
  return kExitUsage;
}

}  // namespace kv::shell
