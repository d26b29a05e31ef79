#pragma once
// The add-ins' help file: the program's own help format (shell/help/help_file.h), with the
// extension ".help". At start-up each module looks for it beside itself and in the help folders
// above it; the first that exists is the module's help file, which its dialogs open.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv::addin_module {

inline constexpr const char* kHelpExtension = ".help";

/// The candidates in the order they are tried, each folder + name with ".help" in place of the
/// name's extension: (the module's folder, the module's file name without extension), (../Help,
/// the module's file name), (../Help, the title), (../../Help, the title), (../../Help, the
/// module's file name), the help folders taken from the module's folder and made normal; when the
/// running program is installed, then (its data folder's Help, the module's file name) and (the
/// same, the title).
std::vector<std::filesystem::path> HelpFileCandidates(const std::filesystem::path& modulePath, std::string_view title);
/// The first candidate that exists; empty when none does.
std::filesystem::path FindHelpFile(const std::filesystem::path& modulePath, std::string_view title);

/// The module's help file path (empty until the start-up finds one, and when none exists).
std::filesystem::path& HelpFilePath();

/// The page of the help that a help request shows: for context 0 the index ("index.htm"), else
/// the page the help's topic map gives the context. Empty (after a trace line) when the file
/// cannot be opened or the context is not mapped.
std::string HelpPageFor(const std::filesystem::path& helpFile, std::uint32_t context);

}  // namespace kv::addin_module
