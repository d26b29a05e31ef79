/*
 * Writes a problem's properties as a signature, a fixed header and a run of tagged records, and
 * reads them back. The writer first picks the version from the lengths of the names, and that
 * version fixes the width of the header and link names. The reader takes the version from the
 * signature, reads the header in the same order and passes each record to ReadTaggedRecord. The
 * kind must be known before the records come, since it decides which of them are kept.
 * ReadProblemPropsFromFile wraps the reader and turns its file and archive exceptions into text.
 */
#include "problem/file/problem_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "problem/problem_texts.h"
#include "kit/format/file_signature.h"

namespace {

using kv::base::File;
using kv::base::FileException;

// Shifting puts the low byte first whatever the host's byte order. Only the low 16 bits are kept,
// so 70000 would be stored as 4464.
void PutInt16(File& file, std::int32_t value) {
  const auto v = static_cast<std::uint16_t>(value);
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  file.Write(bytes, 2);
}

void PutInt32(File& file, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                 static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  file.Write(bytes, 4);
}

void PutFloat(File& file, float value) {
  std::uint32_t bits;
  // The bit pattern is copied, not converted: 1.0f is 0x3F800000 and lands in the file as 00 00 80
  // 3F.
  std::memcpy(&bits, &value, 4);
  PutInt32(file, static_cast<std::int32_t>(bits));
}

std::int32_t GetInt16(File& file) {
  std::uint8_t bytes[2];
  file.ReadExact(bytes, 2);
  // The cast through int16_t restores the sign: bytes FF FF come back as -1, not 65535. The record
  // loop relies on this when it tests for lengths of zero or less.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::int32_t GetInt32(File& file) {
  std::uint8_t bytes[4];
  file.ReadExact(bytes, 4);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                   (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                   (static_cast<std::uint32_t>(bytes[3]) << 24));
}

float GetFloat(File& file) {
  const auto bits = static_cast<std::uint32_t>(GetInt32(file));
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Passes over count bytes; a file that holds fewer raises end of file.
void Skip(File& file, std::uint64_t count) {
  if (file.BytesLeft() < count) FileException::ThrowEndOfFile(file.PathText());
  file.Seek(static_cast<std::int64_t>(count), File::current);
}

bool IsLinkTag(std::int32_t tag) { return tag == 10 || tag == 20 || tag == 25 || tag == 30 || tag == 35; }

}  // namespace

// One name that does not fit is enough to choose 400, because a single width serves the header and
// link names. The circuit name is not consulted, since its record uses the long field in both
// versions.
int ChooseProblemFileVersion(const ProblemProps& props, const File& file) {
  for (int slot = kModelSlot; slot <= kLibrarySlot; ++slot) {
    const std::string name = props.GetStoredPath(slot);
    if (!name.empty() && !FitsShortPathField(name, file)) return 400;
  }
  // The count is limited to the three slots of the links array, so a wrong linkCount cannot index
  // outside it.
  const int count = std::clamp(props.linkCount, 0, 3);
  for (int i = 0; i < count; ++i) {
    const std::string name = props.GetLinkPath(i);
    if (!name.empty() && !FitsShortPathField(name, file)) return 400;
  }
  return 300;
}

void WriteProblemFile(File& file, const ProblemProps& props, const std::string& nameBase) {
  const int version = ChooseProblemFileVersion(props, file);
  const bool shortForm = version < 400;
  // The signature must agree with shortForm, as the reader derives the width of the names from it
  // alone.
  WriteFileSignature(file, FileSignature{kProblemFileMagic, shortForm ? " 300" : " 400"});
  PutInt32(file, props.timeStamp);
  PutInt16(file, props.kind);
  PutInt16(file, props.geometryClass);
  PutInt16(file, props.precision);
  PutInt16(file, props.flags);
  PutInt16(file, props.lengthUnit);
  // With these 20 bytes the header before the names comes to 40: 6 of signature, 4 of time stamp,
  // five int16 fields and the zeros. The reader skips the same 20.
  const std::uint8_t zeros[20] = {};
  file.Write(zeros, sizeof zeros);
  for (int slot = kModelSlot; slot <= kLibrarySlot; ++slot)
    WritePathField(props.GetStoredPath(slot), file, shortForm, nameBase);

  const int count = std::clamp(props.linkCount, 0, 3);
  for (int i = 0; i < count; ++i) {
    const ProblemLink& link = props.links[static_cast<std::size_t>(i)];
    // A record's length counts its tag: 2 for the tag, 261 for the name, 2 for the kind and 4 for
    // the time make 269.
    PutInt16(file, 269);
    PutInt16(file, link.tag);
    WritePathField(props.GetLinkPath(i), file, shortForm);
    PutInt16(file, link.linkedKind);
    PutFloat(file, link.time);
    // The option record has to follow its own link at once, because the reader gives it to the
    // link it read last.
    if (link.option != 0) {
      PutInt16(file, 6);
      PutInt16(file, 36);
      PutInt32(file, link.option);
    }
  }
  if (props.IsHarmonic()) {
    PutInt16(file, 6);
    PutInt16(file, 40);
    PutFloat(file, props.frequency);
  }
  PutInt16(file, 6);
  PutInt16(file, 45);
  PutFloat(file, props.zLength);
  if (props.IsTransient()) {
    // Two bytes of tag and three floats make 14. Tag 0 carries the computation schedule and tag 5
    // the output schedule.
    PutInt16(file, 14);
    PutInt16(file, 0);
    for (int k = 0; k < 3; ++k) PutFloat(file, props.computeSchedule[static_cast<std::size_t>(k)]);
    PutInt16(file, 14);
    PutInt16(file, 5);
    for (int k = 0; k < 3; ++k) PutFloat(file, props.outputSchedule[static_cast<std::size_t>(k)]);
    const std::string& text = props.initialTemperature;
    if (!text.empty()) {
      // The length is stored as a signed 16-bit number, so the text is limited: 32000 characters
      // and the tag give 32002, still below 32767.
      if (text.size() > 32000) throw FileException(FileException::badPath, -1, file.PathText());
      PutInt16(file, static_cast<std::int32_t>(text.size() + 2));
      PutInt16(file, 6);
      file.Write(text.data(), text.size());
    }
  }
  if (props.HasCircuit()) {
    PutInt16(file, 263);
    PutInt16(file, 50);
    // The long form is passed whatever the version, which matches the fixed length of 263: 2 for
    // the tag and 261 for the name.
    WritePathField(props.GetCircuitPath(), file, false, nameBase);
  }
  PutInt16(file, 0);
}

// One tagged record after its length and tag: payload is the bytes the record declares.
void ReadTaggedRecord(File& file, ProblemProps& props, std::int32_t tag, std::uint64_t payload, bool shortForm) {
  const std::uint64_t nameWidth = shortForm ? kProblemShortName : kProblemLongName;
  if (IsLinkTag(tag)) {
    // Link records are taken by their real layout: a version-300 record declares 269 bytes
    // but carries a 64-byte name.
    if (props.linkCount < 3) {
      ProblemLink& link = props.links[static_cast<std::size_t>(props.linkCount)];
      // The slot is reset first so that a link without an option record does not keep an option
      // from props as passed in.
      link = ProblemLink{};
      link.tag = tag;
      link.file = ReadPathField(file, shortForm);
      link.linkedKind = GetInt16(file);
      link.time = GetFloat(file);
      ++props.linkCount;
    } else {
      // A fourth link is passed over by its real size, the name plus 2 bytes of kind and 4 of
      // time: 70 bytes in the short form, not the declared 267.
      Skip(file, nameWidth + 6);
    }
    return;
  }
  switch (tag) {
    case 36:
      if (props.linkCount >= 1 && props.linkCount <= 3)
        props.links[static_cast<std::size_t>(props.linkCount - 1)].option = GetInt32(file);
      else
        Skip(file, payload);
      break;
    case 0:
    case 5:
      if (props.IsTransient()) {
        TimeSchedule& schedule = tag == 0 ? props.computeSchedule : props.outputSchedule;
        for (int k = 0; k < 3; ++k) schedule[static_cast<std::size_t>(k)] = GetFloat(file);
      } else {
        Skip(file, payload);
      }
      break;
    case 6:
      if (props.IsTransient()) {
        // The check comes before the string is allocated, so a declared length beyond the end of
        // the file raises end of file first.
        if (file.BytesLeft() < payload) FileException::ThrowEndOfFile(file.PathText());
        std::string text(payload, '\0');
        if (payload > 0) file.ReadExact(text.data(), payload);
        // The text ends at its first zero byte, so any padding after it in the record is dropped.
        text.resize(std::strlen(text.c_str()));
        props.initialTemperature = text;
      } else {
        Skip(file, payload);
      }
      break;
    case 50:
      if (props.IsCircuitKind())
        props.files[kCircuitSlot] = ReadPathField(file, false);
      else
        Skip(file, payload);
      break;
    case 40: props.frequency = GetFloat(file); break;
    case 45: props.zLength = GetFloat(file); break;
    // An unknown tag is passed over by its declared length, and reading goes on with the next
    // record.
    default: Skip(file, payload); break;
  }
}

void ReadProblemFile(File& file, ProblemProps& props) {
  FileSignature signature{kProblemFileMagic, " 400"};
  ReadFileSignature(file, signature);
  const bool shortForm = signature.version < 400;

  props.timeStamp = GetInt32(file);
  props.kind = GetInt16(file);
  props.geometryClass = GetInt16(file);
  props.precision = GetInt16(file);
  props.flags = GetInt16(file);
  props.lengthUnit = GetInt16(file);
  Skip(file, 20);
  for (int slot = kModelSlot; slot <= kLibrarySlot; ++slot)
    props.files[static_cast<std::size_t>(slot)] = ReadPathField(file, shortForm);
  // Links are appended from zero, whatever count props came in with.
  props.linkCount = 0;

  for (;;) {
    const std::uint64_t at = file.GetPosition();
    const std::int32_t length = GetInt16(file);
    if (length <= 0) break;
    if (length < 2)
      throw FileException(FileException::invalidFile, -1, file.PathText(),
                          "The record at byte " + std::to_string(at) + " declares a length of " +
                              std::to_string(length) + ".");
    std::string where = "the record at byte " + std::to_string(at);
    try {
      // The tag joins the description only once it has been read. If reading the tag itself fails,
      // the error names just the position.
      const std::int32_t tag = GetInt16(file);
      where += " (tag " + std::to_string(tag) + ")";
      ReadTaggedRecord(file, props, tag, static_cast<std::uint64_t>(length - 2), shortForm);
    } catch (...) {
      kv::base::RethrowWithDetail(where);
    }
  }
  // Slots beyond the links found are reset, so nothing from the earlier contents of props remains
  // in them.
  for (int i = props.linkCount; i < 3; ++i) props.links[static_cast<std::size_t>(i)] = ProblemLink{};
}

std::optional<ProblemProps> ReadProblemPropsFromFile(const std::string& path, std::string* error) {
  std::error_code ignored;
  if (path.empty() || !std::filesystem::is_regular_file(path, ignored)) {
    if (error) *error = ProblemText(kMsgLinkedProblemMissing, path);
    return std::nullopt;
  }
  try {
    File file(path, File::modeRead | File::shareDenyWrite);
    ProblemProps props(path, std::filesystem::path(path).filename().string());
    ReadProblemFile(file, props);
    return props;
  } catch (const FileException& e) {
    if (error) *error = e.GetErrorMessage();
  } catch (const kv::base::ArchiveException& e) {
    if (error) *error = e.GetErrorMessage();
  }
  return std::nullopt;
}
