#pragma once
// The entry point of KelvaneFennic's program library (libkv_fennic.so). The program itself is
// a launcher that needs the C library alone: it starts itself again for huge pages before it
// loads anything more, and only then opens the library, so the image it leaves behind has
// loaded and relocated none of the engine.

/// The library's file name; the launcher finds it on its library search path.
inline constexpr const char* kFennicLibraryName = "libkv_fennic.so";

extern "C" {
/// The whole run for the program's command line (argv[0] is the program); returns the exit
/// status. Errors that reach it end the run with status 4, reported on standard error.
using KvFennicMainFunction = int(int argc, char** argv);
int KvFennicMain(int argc, char** argv);
}
