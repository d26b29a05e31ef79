/*
 * Shows the pages of a help file in a text browser and decides where each click leads. CHHCtrl
 * owns the open storage and lends it to HelpBrowser, which fetches pages, style sheets and images
 * from it by URL. SetHelpFile must succeed before a page can be shown. Topic ids, the home command
 * and clicked links all end in NavigateInHelpFile, which checks that the page exists before the
 * browser is sent there.
 */
#include "shell/gui/help_browser.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "platform/base/services/trace.h"
#include "platform/gui/qt_text.h"
#include "shell/help/help_links.h"

namespace kv::shellgui {
namespace {

using kv::gui::FromQString;
using kv::gui::ToQString;

// Numbers of resource strings: two warning texts and the tool bar's labels. The next two name the
// style sheet to replace and its replacement.
constexpr unsigned kHelpFileMissing = 6000, kToolBarTexts = 6001, kHelpFileDamaged = 6002;
constexpr unsigned kReplacedStyleSheet = 565, kPaneStyleSheet = 566;
// The tool bar's height less 20 at normal and large size; the page starts 2 pixels below it.
constexpr int kToolBarExtra = 8, kLargeToolBarExtra = 23;

void Warn(const std::string& text) {
  kv::base::Prompt p;
  p.text = text;
  p.buttons = kv::base::Buttons::Ok;
  p.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(p);
}

}  // namespace

// ---- browser

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
  // With this off, a click only raises anchorClicked, and the control alone decides whether a page
  // changes.
  setOpenLinks(false);
  setOpenExternalLinks(false);
}

// Splits at the first '#': "a/b.htm#top" gives the path "/a/b.htm" and the fragment "top". The
// slash in front is taken off again by CurrentPage and loadResource.
QUrl HelpBrowser::PageUrl(const std::string& pathWithFragment) {
  QUrl url;
  url.setScheme(QString::fromLatin1(kv::shell::kHelpPageScheme));
  url.setHost(QString());
  const std::size_t hash = pathWithFragment.find('#');
  url.setPath("/" + ToQString(pathWithFragment.substr(0, hash)));
  if (hash != std::string::npos) url.setFragment(ToQString(pathWithFragment.substr(hash + 1)));
  return url;
}

// Gives the path inside the help file without its fragment, or an empty text while the source is
// not a help page.
std::string HelpBrowser::CurrentPage() const {
  const QUrl url = source();
  if (url.scheme() != QLatin1String(kv::shell::kHelpPageScheme)) return {};
  std::string path = FromQString(url.path());
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  return path;
}

void HelpBrowser::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  // A new width breaks the lines differently and moves the anchor, so the view is scrolled back to
  // it.
  if (source().hasFragment()) scrollToAnchor(source().fragment());
}

// The browser calls this for a page and again for whatever the page refers to, so all content
// passes through here. An empty result means there is nothing to show.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
  // Only the help file's streams: every other URL (files, the network) gives nothing.
  if (storage_ == nullptr || !storage_->IsOpen() || name.scheme() != QLatin1String(kv::shell::kHelpPageScheme))
    return {};
  std::string path, fragment;
  // The URL's leading slash is dropped before the path is resolved; a path that cannot be resolved
  // yields nothing.
  if (!kv::shell::ResolveHelpPath({}, FromQString(name.path()).substr(name.path().startsWith('/') ? 1 : 0), path, fragment))
    return {};
  const std::optional<std::string_view> stream = storage_->Stream(path);
  if (!stream) {
    kv::base::TraceLine("help: no page " + path + " in the help file");
    return {};
  }
  // Copies the bytes, so the result does not depend on the storage staying open.
  const QByteArray bytes(stream->data(), static_cast<int>(stream->size()));
  // The link is changed before the page is parsed, so the browser then asks this method for the
  // replacement sheet.
  if (type == QTextDocument::HtmlResource)
    return SwapStyleSheet(QString::fromUtf8(bytes), ToQString(kv::base::LoadResString(kReplacedStyleSheet)),
                          ToQString(kv::base::LoadResString(kPaneStyleSheet)));
  if (type == QTextDocument::StyleSheetResource) return QString::fromUtf8(bytes);
  return bytes;
}

// Rewrites the first style sheet link whose file name is the given one and leaves the rest of the
// page alone. If either name is empty or no link matches, the page comes back unchanged.
QString HelpBrowser::SwapStyleSheet(const QString& html, const QString& from, const QString& to) {
  if (from.isEmpty() || to.isEmpty()) return html;
  static const QRegularExpression link(QStringLiteral("<link\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression sheet(QStringLiteral("\\brel\\s*=\\s*[\"']?stylesheet"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression href(QStringLiteral("\\bhref\\s*=\\s*([\"'])([^\"']*)\\1"), QRegularExpression::CaseInsensitiveOption);
  for (QRegularExpressionMatchIterator it = link.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch tag = it.next();
    if (!tag.captured(0).contains(sheet)) continue;
    const QRegularExpressionMatch h = href.match(tag.captured(0));
    if (!h.hasMatch()) continue;
    // The file name is compared, so a page in a sub-folder ("../style.css") is swapped too and
    // keeps its path.
    const QString value = h.captured(2);
    // Without a slash this is -1, so the sums below start at 0 and take the whole value.
    const int slash = value.lastIndexOf('/');
    if (value.mid(slash + 1).compare(from, Qt::CaseInsensitive) != 0) continue;
    QString out = html;
    // The offsets within the tag are added to the tag's place in the page. From "main.css" to
    // "pane.css" in "../main.css", the slash is at 2, so 8 characters from offset 3 are replaced
    // and "../" stays.
    out.replace(tag.capturedStart(0) + h.capturedStart(2) + slash + 1, value.size() - slash - 1, to);
    return out;
  }
  return html;
}

// ---- control

CHHCtrl::CHHCtrl(QWidget* parent) : QWidget(parent), browser_(new HelpBrowser(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(browser_);
  browser_->SetStorage(&storage_);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { OnAnchorClicked(url); });
}

// The storage is a member and is destroyed before the QWidget base deletes its child browser, so
// the browser must drop its pointer first.
CHHCtrl::~CHHCtrl() { browser_->SetStorage(nullptr); }

// The home page is kept either as an id or as a text. Each overload clears the other form, because
// the home command looks at the id first and uses the text only when the id is 0.
bool CHHCtrl::Create(ISwitchableUrl* linkHandler, bool withToolBar, std::uint32_t homeId, bool largeToolBar) {
  homeId_ = homeId;
  homeText_.clear();
  return CreateCommon(linkHandler, withToolBar, largeToolBar);
}

bool CHHCtrl::Create(ISwitchableUrl* linkHandler, bool withToolBar, const std::string& homeText, bool largeToolBar) {
  homeId_ = 0;
  homeText_ = homeText;
  return CreateCommon(linkHandler, withToolBar, largeToolBar);
}

bool CHHCtrl::CreateCommon(ISwitchableUrl* linkHandler, bool withToolBar, bool largeToolBar) {
  linkHandler_ = linkHandler;
  // The tool bar is built once; a later call keeps its buttons and only applies the size again.
  if (withToolBar && toolBar_ == nullptr) {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("help-tool-bar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const std::string texts = kv::base::LoadResString(kToolBarTexts);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Cuts the labels at each '|': three bars give four pieces, and a text without a bar gives
    // one.
    for (std::size_t bar = texts.find('|'); ; bar = texts.find('|', start)) {
      pieces.push_back(texts.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    // Label k belongs to command kHelpHome + k, so the order of the pieces in the resource must
    // follow the command ids. A missing label is replaced by its number.
    for (unsigned k = 0; k < 4; ++k) {
      const QString text = k < pieces.size() ? ToQString(pieces[k]) : QString::number(k);
      QAction* action = toolBar_->addAction(text);
      action->setToolTip(text);
      action->setData(kHelpHome + k);
      const unsigned id = kHelpHome + k;
      connect(action, &QAction::triggered, this, [this, id] { OnToolBarCommand(id); });
      actions_.push_back(action);
    }
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, toolBar_);
  }
  if (toolBar_ != nullptr) {
    const int extra = largeToolBar ? kLargeToolBarExtra : kToolBarExtra;
    toolBar_->setIconSize(largeToolBar ? QSize(32, 32) : QSize(16, 16));
    // Equal minimum and maximum fix the height: 28 pixels at normal size, 43 at large.
    toolBar_->setMinimumHeight(extra + 20);
    toolBar_->setMaximumHeight(extra + 20);
    static_cast<QVBoxLayout*>(layout())->setSpacing(2);
  }
  return true;
}

QAction* CHHCtrl::ToolBarAction(unsigned id) const {
  // The subtraction is unsigned, so an id below kHelpHome wraps to a huge number and fails the
  // range test as well.
  const unsigned k = id - kHelpHome;
  return k < actions_.size() ? actions_[k] : nullptr;
}

bool CHHCtrl::SetHelpFile(const std::string& name, const std::filesystem::path& programFolder) {
  // Everything from the former file is dropped before the new one is looked for, so after a
  // failure no help file is set and navigation is refused.
  helpFile_.clear();
  storage_.Close();
  mapLoaded_ = false;
  topics_.clear();
  const std::filesystem::path found = kv::shell::LocateHelpFile(name, programFolder);
  if (found.empty()) {
    Warn(kv::base::FormatResString(kHelpFileMissing, name.empty() ? std::string("(none)") : name));
    return false;
  }
  if (storage_.Open(found) != kv::shell::kHelpOk) {
    Warn(kv::base::FormatResString(kHelpFileDamaged, storage_.Error()));
    kv::base::TraceLine("help: " + storage_.Error());
    return false;
  }
  // Set only once the storage is open, so a name here also means that there are pages to read.
  helpFile_ = found;
  return true;
}

// Turns the id into a path through the topic map, which is loaded at the first request for each
// help file, and then navigates as for a path.
kv::shell::HelpResult CHHCtrl::ShowTopicById(std::uint32_t topicId) {
  if (helpFile_.empty() || !storage_.IsOpen()) return kv::shell::kHelpPathNotFound;
  if (!mapLoaded_) {
    // Read once; a map that cannot be read stays empty, so later requests fail at once.
    mapLoaded_ = true;
    if (const kv::shell::HelpResult r = kv::shell::LoadTopicMap(storage_, topics_); r != kv::shell::kHelpOk) return r;
  }
  std::string path;
  if (const kv::shell::HelpResult r = kv::shell::FindTopicPath(storage_, topics_, topicId, path); r != kv::shell::kHelpOk)
    return r;
  return NavigateInHelpFile(path);
}

kv::shell::HelpResult CHHCtrl::NavigateInHelpFile(const std::string& path) {
  if (helpFile_.empty() || !storage_.IsOpen()) return kv::shell::kHelpFileNotFound;
  std::string page, fragment;
  // Checked before the source changes, so a bad path or a missing page leaves the current page on
  // view.
  if (!kv::shell::ResolveHelpPath({}, path, page, fragment) || !storage_.HasStream(page)) return kv::shell::kHelpFail;
  browser_->setSource(HelpBrowser::PageUrl(fragment.empty() ? page : page + "#" + fragment));
  return kv::shell::kHelpOk;
}

void CHHCtrl::OnToolBarCommand(unsigned id) {
  switch (id) {
    case kHelpHome:
      if (helpFile_.empty()) return;
      if (homeId_ != 0) {
        ShowTopicById(homeId_);
      } else if (homeText_.empty() || homeText_.find(':') != std::string::npos) {
        // A URL: shown when it names a page of the help; any other goes nowhere.
        const kv::shell::HelpLinkDecision d = kv::shell::DecideHelpLink(homeText_, CurrentPage(), {});
        if (d.action == kv::shell::HelpLinkDecision::Action::ShowPage)
          NavigateInHelpFile(d.fragment.empty() ? d.target : d.target + "#" + d.fragment);
      } else {
        NavigateInHelpFile(homeText_);
      }
      return;
    // Back and forward use the browser's own history, which grows with each setSource in
    // NavigateInHelpFile.
    case kHelpBack: browser_->backward(); return;
    case kHelpForward: browser_->forward(); return;
    case kHelpPrint: Print(); return;
    default: return;
  }
}

void CHHCtrl::Print() {
  // With no page loaded there is nothing to print, so the dialog is not shown.
  if (browser_->document()->isEmpty()) return;
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) browser_->document()->print(&printer);
}

void CHHCtrl::OnAnchorClicked(const QUrl& url) {
  const std::string link = FromQString(url.toString());
  const std::string current = CurrentPage();
  // The handler sees the link first, along with the page it stands on; if it returns true, the
  // page on view stays.
  if (linkHandler_ != nullptr && linkHandler_->SwitchUrl(link, current)) return;
  // Not taken: a page of the help is shown; anything else does nothing.
  const kv::shell::HelpLinkDecision d = kv::shell::DecideHelpLink(link, current, {});
  if (d.action == kv::shell::HelpLinkDecision::Action::ShowPage)
    NavigateInHelpFile(d.fragment.empty() ? d.target : d.target + "#" + d.fragment);
}

}  // namespace kv::shellgui
