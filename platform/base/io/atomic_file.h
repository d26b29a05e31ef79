#pragma once
// Atomic replacement of a whole file: a temporary file in the same folder is written, flushed
// and renamed over the target, so a failed or interrupted save leaves the old file intact.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <sys/types.h>

#include "platform/base/io/file.h"

namespace kv::base {

/// What a save does with a symbolic link at its target.
enum class SaveLinks {
  /// A link this process's user owns is followed (a user's own linked file stays linked); a
  /// link anyone else made is replaced, so a planted link never leads a save elsewhere.
  followOwn,
  /// Every link is replaced, never followed (files the program makes for itself).
  replace,
};

/// The file a save to path replaces: with followOwn, the end of the chain of symbolic links
/// owned by this process's user (the first link owned by another user ends it and is itself
/// replaced); with replace, or when path is no link, path itself.
std::filesystem::path SaveTargetOf(const std::filesystem::path& path, SaveLinks links = SaveLinks::followOwn);

/// Writes bytes to path atomically with the given permission bits for a new file (an existing
/// file keeps its own; one this process may not write is refused and left as it is). Returns an
/// empty text on success, else the reason (errno text with the path).
std::string WriteFileAtomically(const std::filesystem::path& path,
                                std::span<const std::uint8_t> bytes, mode_t newFileMode = 0644,
                                SaveLinks links = SaveLinks::followOwn);

/// Creates a temporary file next to target (name "<target>.tmp-<pid>-<random>", mode 0600,
/// opened for reading and writing, never through a link) and returns its open descriptor and
/// path; descriptor -1 on failure. Temporary files of the same target that this user's
/// processes left when they were killed (their pid no longer runs) are removed first.
struct TemporaryFile {
  int fd = -1;
  std::filesystem::path path;
};
TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target);

/// fsync of a folder, so that a rename inside it survives a crash. Errors are ignored.
void SyncFolder(const std::filesystem::path& folder);

/// Renames from to to, refusing to replace an existing target. Returns 0, or the errno value
/// (EEXIST when the target exists). Uses renameat2 with RENAME_NOREPLACE, or link and unlink
/// where the file system does not offer it.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

/// A file saved atomically: bytes go to a temporary file beside the target, and Commit renames
/// it over the target. Until Commit succeeds the old file stays as it was; destroying the object
/// without a successful Commit removes the temporary file. GetFilePath() names the target, so
/// exceptions raised while writing name the file the user saves.
class AtomicSaveFile : public File {
public:
  /// A save not begun yet (Begin starts it).
  AtomicSaveFile() = default;
  /// Begins the save at once (see Begin).
  explicit AtomicSaveFile(const std::filesystem::path& target, mode_t newFileMode = 0644,
                          SaveLinks links = SaveLinks::followOwn);
  ~AtomicSaveFile() override;

  /// Creates the temporary file (read and write), discarding a save begun before; raises
  /// FileException on failure, and accessDenied when the target exists but this process may
  /// not write it. newFileMode: permission bits of a new target (an existing target keeps its
  /// own). While releases run in the background (a batch), the target's cached pages are
  /// dropped on the release thread (its bytes stay as they are).
  void Begin(const std::filesystem::path& target, mode_t newFileMode = 0644, SaveLinks links = SaveLinks::followOwn);

  /// Writes the buffered bytes, syncs, closes and renames over the target; raises
  /// FileException on failure, removing the temporary file and leaving the target intact.
  void Commit();
  /// A file that the program writes for itself and reads back soon (a hand-over between two
  /// steps of one job) need not survive a crash of the machine: not durable, Flush and Commit
  /// skip the syncs (the rename stays atomic). Durable is the default.
  void SetDurable(bool durable) { durable_ = durable; }
  /// Writes the buffered bytes; syncs them when the save is durable.
  void Flush() override;
  /// Starts the bytes written so far on their way to storage without waiting for them when
  /// the save is durable (the commit's sync then waits for less).
  void WriteAhead();
  /// Drops the temporary file; the target stays as it was.
  void Discard();
  bool Committed() const { return committed_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

private:
  std::filesystem::path temporary_;
  std::filesystem::path replaced_;  ///< the file the rename replaces (SaveTargetOf the target)
  bool committed_ = false;
  bool durable_ = true;
};

}  // namespace kv::base
