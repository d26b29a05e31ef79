/*
 * Builds the About box and opens the web addresses of its links. The registered template creates
 * the texts and link controls, and the dialog fills in the caller's two texts and the version when
 * it starts, finding the controls by id. A click runs from the mouse release to OpenWebAddress,
 * which checks the scheme and calls an opener shared by the whole process; the link changes colour
 * when that succeeds.
 */
#include "app/desktop/about_box.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include "platform/base/res/resource_module.h"
#include "platform/gui/dialog.h"
#include "platform/gui/qt_text.h"
#include "shell/language.h"

namespace kv::desktop {
namespace {

// The opener is made at the first call and handed out by reference, so SetUrlOpener replaces it
// for all later calls.
UrlOpener& Opener() {
  static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return opener;
}

constexpr int kFirstText = 1270, kSecondText = 1271, kVersionText = 1264;
// The link controls in the order the data exchange binds them.
constexpr int kLinks[] = {1144, 1143, 1145, 1146, 1147, 1148, 1149};

}  // namespace

void SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

bool OpenWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https")) return false;
  // An empty opener answers false here; calling an empty std::function would throw.
  return Opener() ? Opener()(url) : false;
}

CStaticLink::CStaticLink(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  Restyle();
}

QUrl CStaticLink::Address() const { return QUrl(QStringLiteral("http://") + text()); }

void CStaticLink::OnClicked() {
  if (!OpenWebAddress(Address())) {
    QApplication::beep();
    return;
  }
  visited_ = true;
  Restyle();
  update();
}

// A press that is dragged off the link and released outside does not open it.
void CStaticLink::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->pos())) OnClicked();
  QLabel::mouseReleaseEvent(event);
}

void CStaticLink::Restyle() {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, visited_ ? QColor(128, 0, 128) : QColor(0, 0, 255));
  setPalette(p);
}

CAboutDlg::CAboutDlg(QString first, QString second, int templateId, QWidget* parent)
    : CKVDialog(templateId, parent), first_(std::move(first)), second_(std::move(second)) {}

CStaticLink* CAboutDlg::Link(int id) const {
  kv::gui::Control* c = GetDlgItem(id);
  return c != nullptr ? dynamic_cast<CStaticLink*>(c->Widget()) : nullptr;
}

bool CAboutDlg::OnInitDialog() {
  CKVDialog::OnInitDialog();
  SetDlgItemText(kFirstText, first_);
  SetDlgItemText(kSecondText, second_);
  std::string version;
  // When no version text is available, the template's plain "Version" stays.
  if (kv::shell::GetProgramVersionText(version)) SetDlgItemText(kVersionText, kv::gui::ToQString(version));
  return true;
}

void RegisterAboutTemplate() {
  kv::gui::DialogTemplates::Register(kAboutTemplate, [](QWidget* host) {
    host->setWindowTitle(kv::gui::ToQString(kv::base::LoadResString(kAboutTemplate)));
    kv::gui::DialogBuilder b(host, kAboutTemplate);
    b.AddStatic(kFirstText, {});
    b.AddStatic(kVersionText, QStringLiteral("Version"));
    b.AddStatic(kSecondText, {});
    // The resource's link texts, one line each; links without a text stay hidden.
    const std::string links = kv::base::LoadResString(kAboutTemplate + 1);
    for (std::size_t k = 0; k < std::size(kLinks); ++k) {
      auto* link = new CStaticLink(kv::gui::ToQString(kv::base::GetLine(links, static_cast<int>(k))));
      b.Add(link, kLinks[k]);
      link->setVisible(!link->text().isEmpty());
    }
    b.AddButton(kv::gui::IDOK, QStringLiteral("OK"), true);
  });
}

}  // namespace kv::desktop
