/*
 * Shows the pages of one help file in a browser window and keeps navigation inside that file.
 * Pages have URLs of a private scheme, and HelpPath turns them back into stream names for link
 * clicks as well as resource loads. ShowHelp picks the page for a context, reuses or makes the
 * owner's window and calls ShowPage, whose setSource makes the browser fetch the page through
 * loadResource.
 */
#include "addins/module/gui/help_window.h"

#include <QDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "addins/module/help_file_search.h"
#include "shell/help/help_file.h"

namespace kv::addin_module {

namespace {

// A relative link resolved against a page keeps this scheme; a link with its own, such as https,
// fails the test in HelpPath.
constexpr const char* kScheme = "kvhelp";

// The path inside the help of a page URL ("kvhelp:///a/b.htm" gives "a/b.htm"); empty for a
// URL of another scheme or one that climbs above the help's root.
std::string HelpPath(const QUrl& url) {
  if (url.scheme() != QLatin1String(kScheme)) return {};
  // Folds dot segments before the test below, so "/a/../b.htm" gives "b.htm".
  const QString path = QDir::cleanPath(url.path());
  if (path.startsWith(QLatin1String("/.."))) return {};
  return (path.startsWith('/') ? path.mid(1) : path).toStdString();
}

// A text browser whose resources are the streams of one help file, and nothing else.
class PageBrowser final : public QTextBrowser {
public:
  PageBrowser(const kv::shell::HelpStorage& storage, QWidget* parent) : QTextBrowser(parent), storage_(storage) {
    // Stops the browser from following links itself, which leaves each click to the handler below.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
      // On page "a/b.htm" a link to "c.htm#x" becomes "a/c.htm" for the stream check, while
      // setSource still gets the fragment.
      const QUrl target = source().resolved(url);
      const std::string path = HelpPath(target);
      if (!path.empty() && storage_.HasStream(path)) setSource(target);
    });
  }

  QVariant loadResource(int type, const QUrl& name) override {
    const std::string path = HelpPath(name);
    const std::optional<std::string_view> stream = path.empty() ? std::nullopt : storage_.Stream(path);
    // Returns nothing instead of asking the base class, which would look for the name on disk.
    if (!stream) return {};
    const QByteArray bytes(stream->data(), static_cast<int>(stream->size()));
    // Pages and style sheets are decoded here as UTF-8; other resources, such as images, stay raw
    // bytes.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource) return QString::fromUtf8(bytes);
    return bytes;
  }

private:
  const kv::shell::HelpStorage& storage_;
};

}  // namespace

HelpWindow::HelpWindow(const std::filesystem::path& helpFile, QWidget* owner)
    : QWidget(owner, Qt::Window), helpFile_(helpFile), storage_(std::make_unique<kv::shell::HelpStorage>()) {
  setObjectName(QStringLiteral("addin-help"));
  // A failed open is not reported here; ShowPage asks IsOpen and refuses every page.
  storage_->Open(helpFile_);
  browser_ = new PageBrowser(*storage_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] { setWindowTitle(browser_->documentTitle()); });
  resize(560, 480);
}

// Defined here because the header only declares HelpStorage, and unique_ptr needs the whole type
// to delete it.
HelpWindow::~HelpWindow() = default;

bool HelpWindow::ShowPage(const std::string& page) {
  // "contour.htm#top" is looked up as "contour.htm", and "top" becomes the URL's fragment below;
  // without a '#' the whole text is the path.
  const std::string path = page.substr(0, page.find('#'));
  if (!storage_->IsOpen() || !storage_->HasStream(path)) return false;
  QUrl url;
  url.setScheme(kScheme);
  url.setPath('/' + QString::fromStdString(path));
  if (const std::size_t hash = page.find('#'); hash != std::string::npos) url.setFragment(QString::fromStdString(page.substr(hash + 1)));
  browser_->setSource(url);
  setWindowTitle(browser_->documentTitle());
  return true;
}

std::string HelpWindow::Page() const { return HelpPath(browser_->source()); }

HelpWindow* HelpWindowOf(QWidget* owner) {
  if (owner == nullptr) return nullptr;
  // The class has no meta-object of its own, so the children are told apart by their type.
  for (QObject* child : owner->children())
    if (auto* window = dynamic_cast<HelpWindow*>(child)) return window;
  return nullptr;
}

HelpWindow* ShowHelp(QWidget* owner, const std::filesystem::path& helpFile, std::uint32_t context) {
  const std::string page = HelpPageFor(helpFile, context);
  if (page.empty()) return nullptr;
  HelpWindow* window = HelpWindowOf(owner);
  // A window stays with the file it opened, so a request for another file gets a new window.
  if (window != nullptr && window->HelpFile() != helpFile) window = nullptr;
  if (window == nullptr) {
    window = new HelpWindow(helpFile, owner);
    // No parent will delete this window, so closing it must. An owned window is only hidden on
    // close and is found again by the next request.
    if (owner == nullptr) window->setAttribute(Qt::WA_DeleteOnClose);
  }
  if (!window->ShowPage(page)) return nullptr;
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace kv::addin_module
