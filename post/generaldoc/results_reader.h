#pragma once
// The reader of a problem's final results file for the general postprocessor: opens and
// checks the file, lists the time layers of a transient problem, seeks to a layer's record and
// reads it through the results layout. A reader of linked heat-transfer results (same model)
// supplies the temperatures.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/io/file.h"
#include "results/results_file.h"

namespace kv::post {

class ResultsReader {
public:
  struct TimeLayer {
    float time = 0;
    std::int64_t position = 0;  ///< absolute offset of the layer's record
  };

  /// path: the results file; transient: the problem's kind is 3, 7 or 9.
  ResultsReader(std::string path, bool transient);
  ResultsReader(const ResultsReader&) = delete;
  ResultsReader& operator=(const ResultsReader&) = delete;

  /// Opens the file, checks the signature ("ER", version up to " 310"), reads the header and,
  /// for a transient problem, the layer times. Raises FileException endOfFile on a short file
  /// (also when it cannot be opened) and ArchiveException badIndex on a bad signature, both
  /// naming the file.
  void Open();
  bool IsOpen() const { return file_ != nullptr; }
  kv::base::File* GetFile() { return file_.get(); }
  const std::string& Path() const { return path_; }

  const std::vector<TimeLayer>& Layers() const { return layers_; }
  /// The list's count, else the header's layer count.
  int GetLayerCount(std::int64_t* firstPosition = nullptr, std::int64_t* recordSize = nullptr) const;
  /// Every layer time; without a list, the header's count of zeros.
  std::vector<float> GetLayerTimes() const;
  /// The first layer whose time equals t to 5 significant digits, or -1.
  int FindLayer(double t) const;
  /// The layer nearest to t (ties keep the earlier one), or -1 without layers.
  int NearestLayer(double t) const;
  /// The layer chosen for time input t: 0 at or below the first time, the last at or above the
  /// last, else i with t_i <= t < t_i+1, moved to i + 1 when nearer (a midpoint keeps i).
  int SelectNearestIndex(double t) const;

  /// Seeks to a layer's record (layered) or to the only record.
  void SeekLayer(int index);
  /// Where the record of the current read starts and may end.
  std::int64_t RecordStart(int index) const;
  std::int64_t RecordEnd(int index) const;

  int Current() const { return current_; }
  void SetCurrent(int index) { current_ = index; }
  /// Time of the current layer, 0 when none.
  double CurrentTime() const { return current_ >= 0 ? layers_[static_cast<std::size_t>(current_)].time : 0.0; }

  const ResultsFileHeader& Header() const { return header_; }
  bool Transient() const { return transient_; }
  bool Layered() const { return layered_; }

  /// Closes the file of a static problem after its one record was read (force: in any case);
  /// returns whether it is still open.
  bool CloseIfStatic(bool force);
  void Close();

private:
  std::string path_;
  bool transient_;
  bool layered_ = false;
  std::unique_ptr<kv::base::File> file_;
  ResultsFileHeader header_;
  std::vector<TimeLayer> layers_;
  std::int64_t recordSize_ = 0;
  int current_ = -1;
};

}  // namespace kv::post
