#pragma once
// Edit controls bound to a variable of their owner: a float, a length kept in metres and shown in
// a unit, a linked group of floats, a double, and a file name. Typing parses at once; a valid
// text goes straight into the variable, an invalid one sets the error flag that the owner asks
// for (the variable keeps its last valid value). Number texts never depend on the locale.

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>

namespace kv::doc { class DocTemplate; }
namespace kv::gui { class Dialog; }

namespace kv::ui {

inline constexpr unsigned IDS_ZERO_TEXT = 3042;
inline constexpr unsigned IDS_INVALID_NUMBER = 32775;
inline constexpr unsigned IDS_BROWSE_TITLE = 1101;

/// Reads one number with nothing after it but blanks (the edits' rule), locale-free.
bool ReadFloatText(const std::string& text, float& value);
bool ReadDoubleText(const std::string& text, double& value);

/// Common part: the line edit it is attached to and its event hooks.
class BoundEdit : public QObject {
public:
  BoundEdit();
  ~BoundEdit() override;
  /// Binds to the dialog's control (the framework's subclassing).
  void SubclassDlgItem(int id, kv::gui::Dialog& dialog);
  void Attach(QLineEdit* edit);
  QLineEdit* Edit() const { return edit_; }
  std::string Text() const;
  void SetText(const std::string& text);

protected:
  virtual void PreSubclassWindow() {}
  /// The user changed the text.
  virtual void OnChange() {}
  virtual void OnSetFocus() {}
  /// Enabled or disabled.
  virtual void OnEnable(bool) {}
  bool HasFocus() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QLineEdit> edit_;
  QPointer<kv::gui::Dialog> dialog_;
  int id_ = 0;
};

class CEditFloat : public BoundEdit {
public:
  CEditFloat();
  float* value;
  int error = 0;
  int zeroMode = 0;
  float ownValue = 0;
  /// The error flag; when set and text is given, text receives the message to show.
  virtual int GetError(std::string* text);
  virtual void ShowValue();
  /// The process-wide zero text (loaded again at each subclassing).
  static const std::string& ZeroText();

protected:
  void PreSubclassWindow() override;
  void OnChange() override;
  void OnEnable(bool on) override;
  /// Parses the text into the bound value; false sets nothing.
  virtual bool Parse(const std::string& text, float& out) const;
  bool IsZeroText(const std::string& trimmed) const;
  static void LoadZeroText();
};

class CEditLength : public CEditFloat {
public:
  explicit CEditLength(float* bound = nullptr, int unitLabelId = 0);
  int unitLabelId;
  int unit = 0;
  void SetUnit(int unit);
  void ShowValue() override;
  virtual void ShowUnitLabel();
  /// The owner that holds the unit label.
  void SetLabelOwner(kv::gui::Dialog* dialog) { owner_ = dialog; }

protected:
  bool Parse(const std::string& text, float& out) const override;

private:
  kv::gui::Dialog* owner_ = nullptr;
};

class CEditSync {
public:
  class CEditFloatS : public CEditFloat {
  public:
    CEditSync* group = nullptr;

  protected:
    void OnChange() override;
    void OnSetFocus() override;
  };

  /// values null: the group holds its own floats.
  CEditSync(int firstId, int lastId, float* values = nullptr, int zeroMode = 0);
  ~CEditSync();
  int firstId, lastId, count;
  float* values;
  std::vector<std::unique_ptr<CEditFloatS>> edits;
  int current = 0;
  bool ownsValues;
  bool linked;
  void SubclassAll(kv::gui::Dialog& dialog);
  void SetLinked(bool on);
  void Propagate(CEditFloatS& source);
  void UpdateAll();

private:
  std::vector<float> own_;
};

class CEditDouble : public BoundEdit {
public:
  CEditDouble();
  double* value;
  int error = 0;
  int digits = 7;
  int zeroMode = 0;
  double ownValue = 0;
  int GetError(std::string* text) const;
  void ShowValue();

protected:
  void PreSubclassWindow() override;
  void OnChange() override;
  void OnEnable(bool on) override;
};

class CFileEdit : public BoundEdit {
public:
  std::string path;
  std::string defaultExt;  ///< with its dot
  std::string filter;
  std::string baseFolder;  ///< the file relative names are resolved against
  void SetPath(const std::string& name);
  const std::string& GetPath() const { return path; }
  void SetExtension(const std::string& extension, const std::string& filter);
  void SetExtensionFromTemplate(const kv::doc::DocTemplate& documentTemplate);
  /// The file dialog; on OK the chosen name. The focus returns to the edit.
  void Browse();
  /// 0 when the name is empty, exists or can be created; else 1 and the message.
  int Validate(std::string* message);
  /// A dropped file: taken when its extension is the default one (any case).
  bool DropFile(const std::string& name);

protected:
  void PreSubclassWindow() override;
  void OnChange() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kv::ui
