/*
 * Adapts an open DataLabels set to the ProblemLabelLibrary interface, so the problem document can
 * query and save labels without knowing their class. Opening goes through DataLabels::Open and the
 * result is wrapped; a failed open is traced and becomes null. The wrapper shares ownership of the
 * set, and unwrapping hands the same shared pointer back to code that needs the label lists
 * themselves.
 */
#include "problem/document/data_labels_library.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "data/library/data_labels.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/trace.h"
#include "problem/document/problem_doc.h"

namespace {

class DataLabelsLibrary final : public ProblemLabelLibrary {
public:
  explicit DataLabelsLibrary(std::shared_ptr<DataLabels> labels) : labels_(std::move(labels)) {}

  bool IsModified() const override { return labels_->IsModified(); }
  std::int32_t SavedStamp() const override { return labels_->SavedStamp(); }
  // A failed save may throw; here it is traced and turned into false, so callers going through the
  // interface have one result to test.
  bool SaveIfModified() override {
    try {
      return labels_->SaveIfModified();
    } catch (const std::exception& e) {
      kv::base::TraceLine(std::string("saving labels failed: ") + e.what());
      return false;
    }
  }
  bool SaveModified() override {
    try {
      return labels_->SaveModified();
    } catch (const std::exception& e) {
      kv::base::TraceLine(std::string("saving labels failed: ") + e.what());
      return false;
    }
  }
  std::string FilePath() const override { return labels_->Path(); }
  bool HasLabel(std::string_view name, int labelKind) const override { return Find(name, labelKind) != nullptr; }
  bool HasNonlinearItem(std::string_view name, int labelKind, int problemKind) const override {
    const LabelData* label = Find(name, labelKind);
    return label && label->HasNonlinearItem(problemKind);
  }
  std::vector<kv::doc::Document*> CollectDocuments() const override {
    std::vector<kv::doc::Document*> documents;
    labels_->CollectDocuments(documents);
    return documents;
  }

  const std::shared_ptr<DataLabels>& Labels() const { return labels_; }

private:
  // Returns a pointer into the label list, or null for an unknown kind or name. The kind is
  // checked first because it is used directly as the list index.
  const LabelData* Find(std::string_view name, int labelKind) const {
    // Block, edge and vertex lists, and the fourth list that 3D vertices read.
    if (labelKind < 0 || labelKind > 3) return nullptr;
    // A string_view need not end in a zero byte, so the name is copied before c_str() is passed
    // on.
    const std::string text(name);
    return static_cast<const DataLabels&>(*labels_).GetList(labelKind).Find(text.c_str());
  }

  std::shared_ptr<DataLabels> labels_;
};

}  // namespace

std::shared_ptr<ProblemLabelLibrary> WrapDataLabels(std::shared_ptr<DataLabels> labels) {
  if (!labels) return nullptr;
  return std::make_shared<DataLabelsLibrary>(std::move(labels));
}

std::shared_ptr<DataLabels> UnwrapDataLabels(const ProblemLabelLibrary* library) {
  // The cast gives null both for a null library and for another implementation of the interface,
  // so callers need a single test.
  const auto* own = dynamic_cast<const DataLabelsLibrary*>(library);
  return own ? own->Labels() : nullptr;
}

std::shared_ptr<ProblemLabelLibrary> OpenDataLabelLibrary(int dataKind, const std::string& path) {
  if (path.empty()) return nullptr;
  try {
    return WrapDataLabels(DataLabels::Open(dataKind, path.c_str(), nullptr));
  } catch (const kv::base::FileException& e) {
    kv::base::TraceLine("cannot read the labels of " + path + ": " + e.GetErrorMessage());
  } catch (const kv::base::ArchiveException& e) {
    kv::base::TraceLine("cannot read the labels of " + path + ": " + e.GetErrorMessage());
  } catch (const std::exception& e) {
    kv::base::TraceLine("cannot read the labels of " + path + ": " + e.what());
  }
  return nullptr;
}

void AppendLabelNames(const ProblemLabelLibrary* labels, int list, std::vector<LabelNameRecord>& names) {
  const std::shared_ptr<DataLabels> data = UnwrapDataLabels(labels);
  if (!data || list < 0 || list > 3) return;
  std::vector<std::array<char, 17>> found;
  static_cast<const DataLabels&>(*data).GetList(list).CollectNames(found);
  for (const auto& name : found) {
    LabelNameRecord record;
    // The found names have 17 bytes and the record holds 16, so the last byte is left out; a
    // 16-character name ends up without a terminator, which LabelNameRecord::Name() allows for.
    std::memcpy(record.name, name.data(), sizeof record.name);
    names.push_back(record);
  }
}
