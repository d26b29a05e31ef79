/*
 * Keeps the recorder pointer, the operation numbers and the untracked-change count in plain
 * variables, without locking.
 */
#include "model/undo/undo_recording.h"

namespace ModelSpace {

namespace {
UndoRecorder* g_recording = nullptr;
std::int64_t g_currentNumber = 0;
std::int64_t g_counter = 0;
std::uint64_t g_untracked = 0;
}  // namespace

UndoRecorder* CurrentRecordingDocument() { return g_recording; }
void SetCurrentRecordingDocument(UndoRecorder* document) { g_recording = document; }
std::uint64_t UntrackedChangeEpoch() { return g_untracked; }
void NoteUntrackedChange() { ++g_untracked; }
std::int64_t CurrentOperationNumber() { return g_currentNumber; }
void SetCurrentOperationNumber(std::int64_t number) { g_currentNumber = number; }
// Increments first, so a counter of 0 hands out 1. The current number stays unchanged until
// SetCurrentOperationNumber is called.
std::int64_t NextOperationNumber() { return ++g_counter; }
void SetOperationCounter(std::int64_t value) { g_counter = value; }

}  // namespace ModelSpace
