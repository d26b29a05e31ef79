#pragma once
// The entry points of KelvaneFennic's desktop module (libkv_fennic_desktop.so): the program
// opens the module only for a start that goes on to windows, so that a batch run loads none of
// the window system's libraries.

namespace kv::shell {
class CKelvaneApp;
class CKVCommandLineInfo;
}  // namespace kv::shell

/// The module's file name; the program finds it on its library search path.
inline constexpr const char* kDesktopModuleName = "libkv_fennic_desktop.so";

extern "C" {
/// Registers the desktop's document template classes with the shell.
using KvInstallDesktopFunction = void();
void KvInstallDesktop();
/// The desktop's whole life as the shell's continuation; returns the exit status.
using KvRunDesktopFunction = int(kv::shell::CKelvaneApp* application, kv::shell::CKVCommandLineInfo* info);
int KvRunDesktop(kv::shell::CKelvaneApp* application, kv::shell::CKVCommandLineInfo* info);
}
