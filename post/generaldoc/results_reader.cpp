/*
 * Opens a results file, builds a table of time layers with the absolute offset of each record, and
 * answers lookups by time or index from that table. Open has to come first, since it fills the
 * header, record size and layer list that the other methods use. Closing drops just the file
 * handle, so times and offsets stay available, while SeekLayer then raises the end-of-file error.
 */
#include "post/generaldoc/results_reader.h"

#include <cmath>

#include "platform/base/io/file_exception.h"
#include "kit/format/rounding.h"

namespace kv::post {

using kv::base::File;

ResultsReader::ResultsReader(std::string path, bool transient) : path_(std::move(path)), transient_(transient) {}

void ResultsReader::Open() {
  Close();
  layers_.clear();
  current_ = -1;
  try {
    file_ = std::make_unique<File>(path_, File::modeRead | File::shareDenyWrite);
  } catch (const kv::base::FileException&) {
    // A file that cannot be opened reads as an empty one.
    kv::base::FileException::ThrowEndOfFile(path_);
  }
  header_ = ReadResultsFrame(*file_);
  recordSize_ = header_.layerSize;
  if (!transient_) return;
  const std::int64_t p0 = static_cast<std::int64_t>(kResultsBodyOffset);
  if (header_.layerCount >= 1 && recordSize_ > 0) {
    layered_ = true;
    const std::size_t n = header_.layerCount;
    std::vector<float> times(n);
    // No seek precedes this read, so ReadResultsFrame has to leave the file at kResultsBodyOffset,
    // where the n floats begin.
    file_->ReadExact(times.data(), 4 * n);
    // Records follow the times back to back: with 3 layers, layer 2 starts at p0 + 12 + 2 *
    // recordSize_.
    const std::int64_t first = p0 + 4 * static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n; ++i)
      layers_.push_back({times[i], first + static_cast<std::int64_t>(i) * recordSize_});
  } else {
    layers_.push_back({0.0f, p0});
  }
}

int ResultsReader::GetLayerCount(std::int64_t* firstPosition, std::int64_t* recordSize) const {
  if (firstPosition) *firstPosition = layers_.empty() ? 0 : layers_.front().position;
  if (recordSize) *recordSize = recordSize_;
  return layers_.empty() ? header_.layerCount : static_cast<int>(layers_.size());
}

std::vector<float> ResultsReader::GetLayerTimes() const {
  if (layers_.empty()) return std::vector<float>(header_.layerCount, 0.0f);
  std::vector<float> out;
  for (const TimeLayer& l : layers_) out.push_back(l.time);
  return out;
}

int ResultsReader::FindLayer(double t) const {
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (EqualToDigits(layers_[i].time, t, 5)) return static_cast<int>(i);
  return -1;
}

int ResultsReader::NearestLayer(double t) const {
  int best = -1;
  double d = 0;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    const double e = std::fabs(layers_[i].time - t);
    // The strict comparison keeps the earlier layer on a tie; the full scan needs no ordering of
    // the times.
    if (best < 0 || e < d) best = static_cast<int>(i), d = e;
  }
  return best;
}

int ResultsReader::SelectNearestIndex(double t) const {
  const int n = static_cast<int>(layers_.size());
  if (n == 0) return -1;
  if (t <= layers_.front().time) return 0;
  if (t >= layers_.back().time) return n - 1;
  // The early returns leave t strictly between the first and last time, so ascending times give an
  // interval with a right neighbour. With times 1, 2, 4, t = 3 stays at index 1 (1 > 1 fails) and
  // t = 3.5 moves to 2.
  int i = 0;
  while (i + 1 < n && !(layers_[static_cast<std::size_t>(i)].time <= t && t < layers_[static_cast<std::size_t>(i + 1)].time)) ++i;
  const double a = layers_[static_cast<std::size_t>(i)].time, b = layers_[static_cast<std::size_t>(i + 1)].time;
  return t - a > b - t ? i + 1 : i;
}

std::int64_t ResultsReader::RecordStart(int index) const {
  if (index >= 0 && static_cast<std::size_t>(index) < layers_.size()) return layers_[static_cast<std::size_t>(index)].position;
  return static_cast<std::int64_t>(kResultsBodyOffset);
}

std::int64_t ResultsReader::RecordEnd(int index) const {
  if (layered_) return RecordStart(index) + recordSize_;
  // Without layers the record is bounded by the file length, or 0 once the file is closed.
  return file_ ? static_cast<std::int64_t>(file_->GetLength()) : 0;
}

void ResultsReader::SeekLayer(int index) {
  if (!file_) kv::base::FileException::ThrowEndOfFile(path_);
  file_->Seek(RecordStart(index), File::begin);
}

bool ResultsReader::CloseIfStatic(bool force) {
  if (file_ && (force || !transient_)) file_.reset();
  return file_ != nullptr;
}

void ResultsReader::Close() { file_.reset(); }

}  // namespace kv::post
