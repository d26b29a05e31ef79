#pragma once
// The About box: two texts from the caller, the program's version and up to seven links that
// open their web address (the link's text after "http://") through the desktop's URL handler.

#include <QLabel>
#include <functional>

#include "ui/gui/dialogs/kv_dialog.h"

namespace kv::desktop {

inline constexpr int kAboutTemplate = 1001;

/// Opens a web address; the desktop's handler unless a test set another. Only "http" and
/// "https" addresses are passed on; others answer false without calling it.
using UrlOpener = std::function<bool(const QUrl& url)>;
void SetUrlOpener(UrlOpener opener);
bool OpenWebAddress(const QUrl& url);

/// A static text drawn as a link: underlined, blue (purple once opened), with the link cursor.
class CStaticLink : public QLabel {
public:
  explicit CStaticLink(const QString& text = {}, QWidget* parent = nullptr);
  bool Visited() const { return visited_; }
  /// The address a click opens: "http://" followed by the text.
  QUrl Address() const;
  /// What a click does: open the address; a refusal beeps and changes nothing.
  void OnClicked();

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void Restyle();
  bool visited_ = false;
};

class CAboutDlg : public kv::ui::CKVDialog {
public:
  CAboutDlg(QString first, QString second, int templateId = kAboutTemplate, QWidget* parent = nullptr);
  /// The link of a control id (1143-1149), null when the template has none there.
  CStaticLink* Link(int id) const;

protected:
  bool OnInitDialog() override;

private:
  QString first_, second_;
};

/// Registers the About box's layout.
void RegisterAboutTemplate();

}  // namespace kv::desktop
