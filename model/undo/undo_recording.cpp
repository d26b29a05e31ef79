#include "model/undo/undo_recording.h"

#include "model/attributes/attributes.h"

namespace ModelSpace {

namespace {
UndoRecorder* g_recording = nullptr;
std::int64_t g_currentNumber = 0;
std::int64_t g_counter = 0;
}  // namespace

UndoRecorder* CurrentRecordingDocument() { return g_recording; }
void SetCurrentRecordingDocument(UndoRecorder* document) { g_recording = document; }
std::int64_t CurrentOperationNumber() { return g_currentNumber; }
void SetCurrentOperationNumber(std::int64_t number) { g_currentNumber = number; }
std::int64_t NextOperationNumber() { return ++g_counter; }
void SetOperationCounter(std::int64_t value) { g_counter = value; }

void SaveAttributeForUndo(AttributeGroup& group) {
  UndoRecorder* doc = g_recording;
  if (!doc || !doc->IsRecordingEntry()) return;
  if (group.stamp == g_currentNumber) return;
  doc->RecordAttributeGroup(group);
  group.stamp = g_currentNumber;
}

}  // namespace ModelSpace
