/*
 * Writes and reads the model's small records and builds the text that identifies a contour. Each
 * Serialize serves both directions, so the order of fields must match in its storing and reading
 * branches. A contour passes its archive to each action, which passes it to its label.
 */
#include "variation/model/records.h"

#include <stdexcept>
#include <string>

#include "variation/model/tool_texts.h"

namespace tvl {

void CLLabel::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<std::int32_t>(100 * source + kind + 100);
    ar.WriteString(name);
    return;
  }
  std::int32_t code = 0;
  ar >> code;
  // No form writes a negative code; read as a kind it would change on every save.
  if (code < 0) throw std::invalid_argument("a label's code is negative (" + std::to_string(code) + ")");
  // An old code carries no source: 4 becomes the problem itself, and other kinds become data
  // labels.
  if (code < 100) {
    kind = code;
    source = code == 4 ? kProblemItself : kDataLabel;
  } else {
    // Code 203 gives source 1 and kind 3. This holds only while kinds stay within 0 to 99, since
    // kind 100 would read back as the next source.
    source = (code - 100) / 100;
    kind = (code - 100) % 100;
  }
  name = ar.ReadString();
}

void SerializeFlag(Archive& ar, bool& flag) {
  if (ar.IsStoring()) {
    ar << static_cast<std::int32_t>(flag ? 1 : 0);
  } else {
    std::int32_t value = 0;
    ar >> value;
    flag = value != 0;
  }
}

void CLContourAction::AppendText(std::string& text) const {
  if (action != kContourSubtract && !text.empty()) text += "+";
  switch (action) {
    case kContourAdd: text += label.name; break;
    case kContourSubtract: text += "-" + label.name; break;
    case kContourClose: text += LoadResString(300); break;
    case kContourReverse: text += LoadResString(301); break;
    default: break;
  }
}

void CLContourAction::Serialize(Archive& ar) {
  if (ar.IsStoring()) ar << action;
  else ar >> action;
  label.Serialize(ar);
}

std::string CLContour::GetName() const {
  std::string text;
  for (const CLContourAction& a : actions) a.AppendText(text);
  return text;
}

void CLContour::Serialize(Archive& ar) {
  SerializeArray(ar, actions);
  SerializeFlag(ar, flag);
}

void CLResult::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar.Write(reserved.data(), reserved.size());
    ar << value << secondValue;
  } else {
    ar.ReadExact(reserved.data(), reserved.size());
    ar >> value >> secondValue;
  }
}

}  // namespace tvl
