/*
 * Turns the document templates into desktop file types and supplies the program icon.
 * CollectShellFileTypes walks the templates in order and has SignatureOf derive the leading text
 * of each format from the extensions alone. Nothing is written here; callers receive values of
 * their own.
 */
#include "app/desktop/shell_registration.h"

#include <algorithm>

#include "app/desktop/main_frame.h"
#include "data/documents/data_doc.h"
#include "data/kinds/kinds.h"
#include "data/library/data_labels.h"
#include "model/file/model_file_records.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/doc_template.h"
#include "problem/file/problem_file.h"

namespace kv::desktop {
namespace {

// The first match decides: .pbm, then .mod, then the data kinds. Extensions compare exactly, dot
// and case included, and the trailing space is part of the signature.
std::string SignatureOf(const std::vector<std::string>& extensions) {
  auto has = [&](const char* extension) {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
  };
  if (has(".pbm")) return std::string(kProblemFileMagic) + " ";
  if (has(".mod")) return std::string(ModelSpace::kModelFileMagic) + " ";
  for (int kind = 0; kind < kKindCount; ++kind) {
    const DataDocumentKind data = DataDocumentKindOf(kind);
    if (*data.extension != '\0' && has(data.extension)) return std::string(kDataFileMagic) + " ";
  }
  return {};
}

}  // namespace

std::vector<ShellFileType> CollectShellFileTypes(const kv::doc::DocManager& manager) {
  std::vector<ShellFileType> types;
  // When templates share a type id the first one wins, its name and extensions included.
  for (kv::doc::DocTemplate* t : manager.Templates()) {
    ShellFileType type;
    type.typeId = t->DocString(kv::doc::DocTemplate::regFileTypeId);
    if (type.typeId.empty()) continue;
    type.typeName = t->DocString(kv::doc::DocTemplate::regFileTypeName);
    if (type.typeName.empty()) type.typeName = type.typeId;
    type.extensions = t->Extensions();
    type.signature = SignatureOf(type.extensions);
    // One entry per type id (several templates may share one).
    if (std::none_of(types.begin(), types.end(), [&](const ShellFileType& o) { return o.typeId == type.typeId; }))
      types.push_back(std::move(type));
  }
  return types;
}

std::string ProgramIconPng() {
  const kv::base::ResImage* icon = kv::base::FindResImage(kv::base::ResImage::Icon, kMainFrameResource);
  // The size is passed explicitly because PNG data contains zero bytes, which would end a C string
  // early.
  return icon != nullptr ? std::string(reinterpret_cast<const char*>(icon->data), icon->size) : std::string();
}

}  // namespace kv::desktop
