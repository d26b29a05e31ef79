// The desktop's parts on their own: the file types on the desktop, the single-instance channel,
// the About box and its links, the Options pages, tool-bar buttons and separators, the shared
// pens and brushes, the F1 filter.

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QUrl>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <cstring>
#include <unistd.h>

#include "app/desktop/about_box.h"
#include "app/desktop/app_commands.h"
#include "app/desktop/child_frame.h"
#include "app/desktop/instance_channel.h"
#include "app/desktop/options.h"
#include "app/desktop/shell_registration.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "platform/gui/dialog.h"
#include "platform/gui/frames.h"
#include "testing/bytes.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;

// ---- file types

TEST_F(DesktopTest, FileTypesComeFromTheTemplatesAndAreWrittenOnlyWhenChanged) {
  // The checks below depend on the problem type coming first in the list; the other types follow
  // in an order this test does not fix.
  const std::vector<ShellFileType> types = CollectShellFileTypes(app->GetDocManager());
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front().typeId, "Kelvane.Problem");
  EXPECT_EQ(types.front().MimeType(), "application/x-kelvane-problem");
  EXPECT_EQ(types.front().extensions, std::vector<std::string>{".pbm"});
  // The program path holds a space, so the Exec line must put it in quotes, with the %F
  // placeholder left outside them.
  const ShellRegistration reg{folder / "data", "/opt/kel vane/bin/KelvaneFennic", {}};
  const std::string entry = reg.DesktopEntryText(types);
  EXPECT_NE(entry.find("Exec=\"/opt/kel vane/bin/KelvaneFennic\" %F\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=application/x-kelvane-problem;"), std::string::npos);
  const std::string mime = ShellRegistration::MimePackageText(types);
  // The problem type's extension is .pbm, so a glob for *.des shows that the package text covers
  // the later types as well.
  EXPECT_NE(mime.find("<glob pattern=\"*.des\"/>"), std::string::npos);

  // Register returns how many files it wrote. The first call writes two, and a repeat with the
  // same types finds them unchanged and writes none.
  EXPECT_EQ(reg.Register(types), 2);
  EXPECT_EQ(reg.Register(types), 0) << "unchanged files are not written again";
  // Another program's files in the same folders stay when ours go.
  const auto other = folder / "data" / "applications" / "other.desktop";
  // The temporary stream closes at the end of this statement, so the file is on disk before
  // Unregister runs. It can be created because Register has already made the folder.
  std::ofstream(other) << "[Desktop Entry]\n";
  // Unregister counts the files it removed, the same two that Register wrote, and must leave the
  // neighbour alone.
  EXPECT_EQ(reg.Unregister(), 2);
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_FALSE(std::filesystem::exists(reg.DesktopEntryPath()));
}

// ---- single instance

class InstanceChannelTest : public DesktopTest {
protected:
  // Nothing here creates the two folders above the socket. Listen is expected to make them, and
  // the tests that need them earlier create them by hand.
  std::filesystem::path Socket() { return folder / "run" / "kelvane" / "desktop.sock"; }
  // Holds the paths of the latest request alone, because the handler overwrites it. The counter
  // beside it tells whether a request came at all.
  std::vector<std::string> received;
  int requests = 0;
  // The server's handler writes into this fixture, so the returned server must be destroyed before
  // the fixture is. A failed Listen is reported with EXPECT, since ASSERT cannot be used in a
  // function that returns a value.
  std::unique_ptr<InstanceServer> Serve() {
    auto server = std::make_unique<InstanceServer>([this](const std::vector<std::string>& p) {
      received = p;
      ++requests;
    });
    std::string reason;
    EXPECT_TRUE(server->Listen(Socket(), &reason)) << reason;
    return server;
  }
  // Runs the client in a child process while this one serves.
  bool SendFromChild(const std::vector<std::string>& paths, int uid = -1, std::filesystem::path socket = {}) {
    // An empty argument stands for the fixture's own socket; the folder test passes a different
    // path to the same server.
    if (socket.empty()) socket = Socket();
    const pid_t pid = fork();
    // The child leaves through _exit, so the test framework's and Qt's clean-up, inherited by the
    // fork, does not run a second time.
    if (pid == 0) {
      // The group has to change before the user, because a process that has given up root may no
      // longer change its group.
      if (uid >= 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(3);
      _exit(SendToRunningInstance(socket, paths) ? 0 : 1);
    }
    // The server answers from this process's event loop, so a blocking waitpid would keep the
    // client waiting for an answer that cannot come. The loop therefore polls and pumps, 3000
    // rounds of 10 ms or about 30 seconds at most.
    int status = -1;
    for (int k = 0; k < 3000 && waitpid(pid, &status, WNOHANG) != pid; ++k) Pump(10);
    // If the child has not ended in time, status is still -1, which does not read as a normal
    // exit, so the result is false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

// Walks through one instance's life: no listener yet, a request delivered, and a second server
// turned away while the first still holds the socket.
TEST_F(InstanceChannelTest, ASecondStartHandsItsFilesToTheFirst) {
  EXPECT_FALSE(SendToRunningInstance(Socket(), {"a.pbm"})) << "nobody listens yet";
  auto server = Serve();
  // The folder that Listen made must have mode 0700 exactly; a single group or other bit fails the
  // comparison.
  EXPECT_EQ(std::filesystem::status(Socket().parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  const std::filesystem::path before = std::filesystem::current_path();
  // The forked client inherits this working directory. The relative a.pbm must arrive as a full
  // path below it, while the absolute path must arrive unchanged.
  std::filesystem::current_path(folder.path());
  EXPECT_TRUE(SendFromChild({"a.pbm", "/x/b.mod"}));
  // Restored before the first ASSERT, so a failure does not leave later tests running in another
  // directory.
  std::filesystem::current_path(before);
  // One more turn of the event loop lets a request that is still queued reach the handler before
  // it is counted.
  Pump();
  ASSERT_EQ(requests, 1);
  EXPECT_EQ(received, (std::vector<std::string>{(folder / "a.pbm").string(), "/x/b.mod"}));
  // A second server on the same socket sees the first alive.
  InstanceServer second([](const std::vector<std::string>&) {});
  std::string reason;
  // The first server must still be in scope here. The refusal rests on somebody answering at the
  // socket, not on the file being there.
  EXPECT_FALSE(second.Listen(Socket(), &reason));
  EXPECT_NE(reason.find("another instance"), std::string::npos);
}

TEST_F(InstanceChannelTest, ADeadSocketIsTakenOverAndGarbageIsIgnored) {
  { auto first = Serve(); }
  // The socket file of a dead instance stays behind only when it crashed; make one.
  std::filesystem::create_directories(Socket().parent_path());
  // An ordinary file at the path is enough to stand for the leftover, since bind fails on any path
  // that exists. Serve succeeds only if Listen clears it away first.
  std::ofstream(Socket()) << "";
  auto server = Serve();
  // A client that sends no terminator is dropped after the timeout without a request.
  const pid_t pid = fork();
  // A raw client is used because SendToRunningInstance would send a complete request.
  if (pid == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the array is copied; the structure was zeroed, so the path stays
    // terminated even when it is cut.
    std::strncpy(address.sun_path, Socket().c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      (void)!::write(fd, "junk", 4);
    }
    _exit(0);
  }
  // Serves for about half a second. Connecting and writing to a local socket do not wait for
  // accept, so the blocking waitpid below does not depend on this event loop.
  for (int k = 0; k < 50; ++k) Pump(10);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(requests, 0);
}

TEST_F(InstanceChannelTest, ARequestFromAnotherUserIsRefused) {
  // Only root can switch to another user id, so elsewhere the test is skipped rather than passed.
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto server = Serve();
  // Open the folder and socket to everybody for the test; the peer check must still refuse.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  // Connecting needs search permission on each folder of the path and write permission on the
  // socket itself. If one were left closed, the child would fail at connect and the peer check
  // would not be reached.
  std::filesystem::permissions(folder / "run", std::filesystem::perms::all);
  std::filesystem::permissions(Socket().parent_path(), std::filesystem::perms::all);
  std::filesystem::permissions(Socket(), std::filesystem::perms::all);
  // The child writes a well-formed request itself: the client's own checks would refuse first.
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Socket().c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
    // The request has the format the server accepts, so a refusal can only come from who sent it.
    const std::string request = kv::shell::FormatOpenRequest({"/x/a.pbm"});
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);  // the server may have closed already
    // The child exits with 0 when a three-byte answer arrives and with 1 when the connection
    // closes or stays silent. A failed user change gives 3 and a failed connect 2, so neither can
    // pass for a refusal.
    char answer[8] = {};
    pollfd p{fd, POLLIN, 0};
    _exit(::poll(&p, 1, 2000) > 0 && ::read(fd, answer, sizeof answer) == 3 ? 0 : 1);
  }
  // Served until the child ends (a loaded machine may take its time).
  int status = -1;
  for (int k = 0; k < 3000 && waitpid(pid, &status, WNOHANG) != pid; ++k) Pump(10);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "connected, and got no answer";
  Pump();
  EXPECT_EQ(requests, 0);
  // The counter shows that the server saw the peer and turned it away, which requests staying at 0
  // would not prove alone.
  EXPECT_EQ(server->RefusedPeers(), 1);
}

// The client gives its paths only to this user's own folder and program: a folder reached through
// a link, open to others or owned by another user is refused before connecting, and the
// instance keeps waiting for a request.
TEST_F(InstanceChannelTest, AClientRefusesAFolderThatIsNotThisUsersPrivateOne) {
  namespace fs = std::filesystem;
  // Each case starts from a good folder with a live server and spoils one property of it, so a
  // refusal can be put down to that property.
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<fs::path(const fs::path& socket)> spoil;  // returns the socket the client uses
  };
  const std::vector<Case> cases = {
      {"a link to the folder", false,
       [](const fs::path& socket) {
         // The link lies beside the real folder and leads to the same live socket. Only the parent
         // in the path the client receives differs.
         const fs::path linked = socket.parent_path().parent_path() / "linked";
         fs::create_directory_symlink(socket.parent_path(), linked);
         return linked / socket.filename();
       }},
      {"group and other permissions", false,
       [](const fs::path& socket) {
         // Mode 0755 in place of the 0700 that Listen sets. The change comes after Listen, so the
         // server itself started in a private folder.
         fs::permissions(socket.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                   fs::perms::others_read | fs::perms::others_exec);
         return socket;
       }},
      {"another owner", true,
       [](const fs::path& socket) {
         // The folder is given away while the server is already listening in it, so only the
         // client's check can object.
         EXPECT_EQ(::chown(socket.parent_path().c_str(), 65534, 65534), 0);
         return socket;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && getuid() != 0) continue;  // only root can give a folder away
    // The round before may have left the folder with other permissions or another owner, and the
    // link behind. Removing both lets Serve build a fresh private folder.
    fs::remove_all(folder / "run" / "kelvane");
    fs::remove_all(folder / "run" / "linked");
    requests = 0;
    auto server = Serve();
    const fs::path socket = c.spoil(Socket());
    // The uid of -1 keeps the child on the same user, so in each case the folder is the only thing
    // the client can object to.
    EXPECT_FALSE(SendFromChild({"/x/a.pbm"}, -1, socket));
    Pump();
    EXPECT_EQ(requests, 0);
  }
}

// A listener of another user in this user's own folder (it bound the socket there and then
// changed user before listening) gets nothing: the client checks the peer's credentials.
TEST_F(InstanceChannelTest, AClientRefusesAListenerOfAnotherUser) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::filesystem::create_directories(Socket().parent_path());
  // The folder passes the client's own folder check, which leaves the peer's credentials as the
  // reason for refusing.
  std::filesystem::permissions(Socket().parent_path(), std::filesystem::perms::owner_all);
  // The child writes one byte to this pipe once it listens; without that signal the client could
  // try to connect too early and fail for the wrong reason.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Exit 0: connected to but sent nothing; 1: received bytes; 2 and up: setup failed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Socket().c_str(), sizeof address.sun_path - 1);
    // The order matters. The socket file is made while the child may still write to the private
    // folder, then the user changes, then listen runs, because Linux reports to a connecting
    // client the credentials the listener had at listen.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    if (::listen(fd, 4) != 0) _exit(4);
    (void)!::write(ready[1], "r", 1);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) _exit(5);
    const int peer = ::accept(fd, nullptr, nullptr);
    char buffer[256];
    p = pollfd{peer, POLLIN, 0};
    // A client that closes without sending also makes the descriptor readable. The read below then
    // returns 0, which is the wanted outcome and gives exit code 0.
    if (::poll(&p, 1, 3000) <= 0) _exit(6);
    const ssize_t n = ::read(peer, buffer, sizeof buffer);
    // An answer is sent if bytes came, so that a client which wrongly sent its paths gets a reply
    // instead of waiting for one.
    if (n > 0) (void)!::write(peer, "ok\n", 3);
    _exit(n > 0 ? 1 : 0);
  }
  char byte = 0;
  // With this copy of the write end closed, the read below returns 0 if the child ends early. Left
  // open, it would block for good.
  close(ready[1]);
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the listener did not start";
  close(ready[0]);
  EXPECT_FALSE(SendToRunningInstance(Socket(), {"/x/a.pbm"}));
  int status = -1;
  // A blocking wait is fine here: the child does not need this event loop, and its two polls end
  // after 5 and 3 seconds at most.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's listener must receive nothing";
}

// ---- About

TEST_F(DesktopTest, TheAboutBoxShowsItsTextsAndOpensOnlyWebLinks) {
  // The dialog is built from its registered template, so this comes before the dialog is
  // constructed.
  RegisterAboutTemplate();
  std::vector<QUrl> opened;
  // The opener takes the place of the desktop's browser and refers to a local vector, which is why
  // it is reset at the end of the test.
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  CAboutDlg about("First text", "Second text");
  // Creates the controls without showing the dialog, so their texts can be read without a modal
  // loop.
  about.EnsureInitialised();
  EXPECT_EQ(about.GetDlgItemText(1270), "First text");
  EXPECT_EQ(about.GetDlgItemText(1271), "Second text");
  CStaticLink* link = about.Link(1144);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), "www.kelvane.example");
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_TRUE(link->font().underline());
  link->OnClicked();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(), "http://www.kelvane.example");
  EXPECT_TRUE(link->Visited());
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(128, 0, 128));
  // A refusal beeps and changes nothing; only web addresses reach the handler at all.
  SetUrlOpener([](const QUrl&) { return false; });
  CStaticLink other("example.org/x");
  other.OnClicked();
  EXPECT_FALSE(other.Visited());
  opened.clear();
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  // These two are turned down by their scheme before the opener is called. It would have returned
  // true and recorded them, so the single entry below is the https address.
  EXPECT_FALSE(OpenWebAddress(QUrl("file:///etc/passwd")));
  EXPECT_FALSE(OpenWebAddress(QUrl("javascript:alert(1)")));
  EXPECT_TRUE(OpenWebAddress(QUrl("https://example.org")));
  EXPECT_EQ(opened.size(), 1u);
  SetUrlOpener({});
}

// ---- Options

class OptionsTest : public DesktopTest {
protected:
  // The page used last is kept outside any sheet and would carry over from an earlier test, so it
  // is set back to the first page.
  void SetUp() override {
    DesktopTest::SetUp();
    RegisterOptionsTemplates();
    LastOptionsPage() = 0;
  }
};

TEST_F(OptionsTest, EachPageRefusesValuesOutsideItsRangeAndAcceptsTheBounds) {
  struct Case {
    int page;
    const char* text;
    bool accepted;
  };
  // Each entry is a page, a typed text and whether it is accepted. Page 8, for example, takes 1
  // and 100 but refuses 0 and 101, and page 5 takes 1e-20 but not 0, so its lower bound is
  // exclusive.
  const std::vector<Case> cases = {
      {8, "0", false},  {8, "101", false}, {8, "1", true},     {8, "100", true},   {4, "1", false},
      {4, "9", false},  {4, "2", true},    {4, "8", true},     {6, "2", false},    {6, "1001", false},
      {6, "3", true},   {7, "0.005", false}, {7, "181", false}, {7, "0.01", true}, {7, "180", true},
      {5, "0", false},  {5, "1001", false}, {5, "1e-20", true}, {5, "1000", true}, {8, "x", false},
  };
  // Answers the refusal messages by script; a real message box would stop the test in a modal
  // loop.
  kv::base::ScopedScriptedPrompts prompts;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + c.text);
    // A new sheet for each case keeps one refused text from affecting the next case.
    OptionsSheet options(app->GetSettings());
    PageBase& page = options.Page(c.page);
    page.EnsureInitialised();
    // The tested pages all use the same control id for their edit, so one lookup serves the whole
    // table.
    auto* edit = page.GetDlgItem(1637)->As<QLineEdit>();
    ASSERT_NE(edit, nullptr);
    edit->setText(c.text);
    EXPECT_EQ(page.UpdateData(true), c.accepted);
  }
}

TEST_F(OptionsTest, OkWithAChangeSavesAndPostsARefreshWithoutAChangeNothing) {
  ASSERT_EQ(Start(), StartResult::Running);
  DesktopCommands commands(*app);
  // The sheet runs modally; scripted: change the undo depth on its page and press OK.
  auto runSheet = [&](const std::function<void(kv::gui::PropertySheet&)>& act) {
    // The timer fires inside the modal loop that OnOptions starts below. Capturing by reference
    // holds because OnOptions does not return before the sheet is closed.
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* sheet = dynamic_cast<kv::gui::PropertySheet*>(w); sheet != nullptr && sheet->isVisible()) {
          act(*sheet);
          return;
        }
    });
    commands.OnOptions();
  };
  runSheet([](kv::gui::PropertySheet& sheet) { sheet.PressButton(kv::gui::IDOK); });
  EXPECT_FALSE(app->HasPostedCommands()) << "nothing changed, nobody is told";
  runSheet([](kv::gui::PropertySheet& sheet) {
    sheet.SetActivePage(8);
    sheet.GetPage(8)->GetDlgItem(1637)->As<QLineEdit>()->setText("42");
    sheet.PressButton(kv::gui::IDOK);
  });
  EXPECT_EQ(app->GetSettings().GetUndoDepth(), 42);
  // A second settings object loads what was stored, which shows that OK saved the value and did
  // not just change it in memory.
  kv::common::AppSettings stored;
  stored.Load();
  EXPECT_EQ(stored.GetUndoDepth(), 42);
  EXPECT_TRUE(app->HasPostedCommands());
  EXPECT_EQ(LastOptionsPage(), 8) << "the next sheet opens on the page used last";
}

TEST_F(OptionsTest, FolderAndLengthUnitPages) {
  kv::base::ScopedScriptedPrompts prompts;
  // The sheet edits a copy of the settings, read back through Copy(), so the application's own
  // settings stay as they are in this test.
  OptionsSheet options(app->GetSettings());
  PageBase& folderPage = options.Page(0);
  folderPage.EnsureInitialised();
  auto* edit = folderPage.GetDlgItem(1637)->As<QLineEdit>();
  edit->setText(QString::fromStdString((folder / "no such folder").string()));
  EXPECT_FALSE(folderPage.UpdateData(true));
  // The one prompt belongs to the missing folder. The two accepted values below ask nothing.
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, "The folder does not exist.");
  edit->setText(QString::fromStdString(folder.path().string() + "/"));
  EXPECT_TRUE(folderPage.UpdateData(true));
  EXPECT_EQ(options.Copy().GetDefaultProblemLocation(), folder.path().string() + "/") << "stored as typed";
  // An empty folder is accepted and stored as empty, unlike a name that leads nowhere.
  edit->setText({});
  EXPECT_TRUE(folderPage.UpdateData(true));
  EXPECT_EQ(options.Copy().GetDefaultProblemLocation(), "");

  PageBase& units = options.Page(2);
  units.EnsureInitialised();
  auto* list = units.GetDlgItem(1085)->As<QComboBox>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 8);
  list->setCurrentIndex(0);  // micrometre
  EXPECT_TRUE(units.UpdateData(true));
  // The list's order is not the unit numbering: the first entry stands for unit 7.
  EXPECT_EQ(options.Copy().GetDefaultLengthUnit(), 7);
}

// ---- tool-bar buttons

TEST_F(DesktopTest, HidingAButtonTakesASeparatorThatWouldStandAloneWithIt) {
  kv::gui::ToolBarEx bar("test");
  // The command id is kept in the action's data, where FindAction and ShowToolBarButton look for
  // it.
  auto button = [&](kv::doc::CommandId id) {
    QAction* a = bar.addAction(QString::number(id));
    a->setData(id);
    return a;
  };
  QAction* a = button(1);
  QAction* s1 = bar.addSeparator();
  QAction* b = button(2);
  QAction* s2 = bar.addSeparator();
  QAction* c = button(3);
  QAction* s3 = bar.addSeparator();
  QAction* d = button(4);
  EXPECT_TRUE(d->isVisible());
  ASSERT_EQ(bar.FindAction(2), b);
  // The bar reads 1 | 2 | 3 | 4. Without button 2 its two separators would touch, so the one
  // before it is hidden and the one after it goes on dividing 1 from 3.
  ShowToolBarButton(bar, 2, false);
  EXPECT_FALSE(b->isVisible());
  EXPECT_FALSE(s1->isVisible()) << "two separators would meet";
  EXPECT_TRUE(s2->isVisible());
  ShowToolBarButton(bar, 4, false);
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(s3->isVisible()) << "a trailing separator goes";
  EXPECT_TRUE(a->isVisible() && c->isVisible());
}

// ---- splitters

TEST_F(DesktopTest, SplitterPanesAreWalkedRowByRow) {
  // The splitter calls this factory for the widgets of its panes.
  kv::gui::SplitterFrame splitter([] { return new QWidget; });
  splitter.Split(2, 2);
  QWidget* topLeft = splitter.Pane(0, 0);
  QWidget* topRight = splitter.Pane(0, 1);
  QWidget* bottomLeft = splitter.Pane(1, 0);
  QWidget* bottomRight = splitter.Pane(1, 1);
  EXPECT_EQ(GetFirstSplitterPane(bottomRight), topLeft);
  EXPECT_EQ(GetNextSplitterPane(topLeft), topRight);
  EXPECT_EQ(GetNextSplitterPane(topRight), bottomLeft) << "the last column goes on with the next row";
  EXPECT_EQ(GetNextSplitterPane(bottomRight), nullptr);
  // A widget outside any splitter is its own first pane and has no next one, so a walk visits it
  // once. Null gives null.
  QWidget alone;
  EXPECT_EQ(GetFirstSplitterPane(&alone), &alone);
  EXPECT_EQ(GetNextSplitterPane(&alone), nullptr);
  EXPECT_EQ(GetFirstSplitterPane(nullptr), nullptr);
}

// ---- pens and brushes

TEST(PenBrushSetTest, DeviceAndMonochromeSets) {
  // There is no fixture in this test, so the application object Qt needs is made here.
  kv::gui::testing::OffscreenApplication();
  // With 600 as the second argument the widths grow, to 4, 8 and 11 for pens 6, 7 and 11, while
  // pen 8 stays at 1. The sets made with 0 below are checked for their colours.
  const kv::ui::PenBrushSet device(false, 600);
  EXPECT_EQ(device.pens[6].width, 4);
  EXPECT_EQ(device.pens[7].width, 8);
  EXPECT_EQ(device.pens[11].width, 11);
  EXPECT_TRUE(device.pens[7].geometric);
  EXPECT_EQ(device.pens[8].width, 1);
  EXPECT_EQ(device.markerSize, 16);
  // Wide pens are optional entries. This set has no pen 3 among them, while the colour set at the
  // end of the test does.
  EXPECT_FALSE(device.widePens[3].has_value());
  EXPECT_FALSE(device.widePens[4].has_value());
  EXPECT_EQ(device.background, kv::gfx::RGB(255, 255, 255));
  EXPECT_EQ(device.pens[12].colour, kv::gfx::RGB(255, 0, 0));
  const kv::ui::PenBrushSet mono(true, 0);
  EXPECT_EQ(mono.palette[6]->colour, kv::gfx::RGB(90, 90, 90));
  EXPECT_FALSE(mono.palette[15].has_value());
  EXPECT_EQ(mono.pens[7].colour, kv::gfx::RGB(0, 0, 0));
  EXPECT_EQ(mono.ScaleColourAt(0, 2), kv::gfx::RGB(242, 242, 242));
  const kv::ui::PenBrushSet colour(false, 0);
  EXPECT_EQ(colour.palette[0]->colour, kv::gfx::RGB(0, 170, 85));
  EXPECT_EQ(colour.ScaleColourAt(1, 2), kv::gfx::RGB(255, 0, 0)) << "the start of the scale is red";
  EXPECT_EQ(colour.widePens[3]->colour, kv::gfx::RGB(0, 0, 0));
}

// ---- F1

TEST(F1FilterTest, PlainF1IsSwallowedShiftF1AndRepeatsPassOn) {
  kv::gui::testing::OffscreenApplication();
  F1Filter filter;
  QObject target;
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
  // The last argument marks the event as an automatic repeat, which the filter lets through even
  // without a modifier.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, {}, true);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
  // A true result from an event filter stops the event, so the target does not see the key.
  EXPECT_TRUE(filter.eventFilter(&target, &plain));
  EXPECT_FALSE(filter.eventFilter(&target, &shift));
  EXPECT_FALSE(filter.eventFilter(&target, &repeat));
  EXPECT_FALSE(filter.eventFilter(&target, &other));
}

TEST(F1FilterTest, APlainPressAsksForHelpOnce) {
  kv::gui::testing::OffscreenApplication();
  int asked = 0;
  F1Filter filter([&asked] { ++asked; });
  QObject target;
  // Qt sends this event ahead of the key press of the same keystroke. The filter claims it but
  // leaves the request to the press; asking at both would ask twice.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, {}, true);
  EXPECT_TRUE(filter.eventFilter(&target, &override));
  EXPECT_EQ(asked, 0) << "the shortcut check of the same press asks nothing";
  EXPECT_TRUE(filter.eventFilter(&target, &plain));
  EXPECT_FALSE(filter.eventFilter(&target, &shift));
  EXPECT_FALSE(filter.eventFilter(&target, &repeat));
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace kv::desktop
