// The desktop's face towards the user's session: the main tool bar's pictures, tips and
// prompts, the file types with their content rules and icon, and what the program says on
// the terminal when it cannot open a window or hands its files over.

#include <QAction>
#include <QImage>
#include <QMimeDatabase>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "app/desktop/shell_registration.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "platform/gui/frames.h"
#include "shell/startup.h"
#include "testing/bytes.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;

// The lines a button's picture is drawn with, whatever their colours: the pixels that differ
// from their right or lower neighbour, by being transparent where the other is not or by a
// step of brightness. A plain framed square gives the same lines in any colour.
std::vector<bool> DrawnLines(const QImage& image) {
  auto differ = [&](int x0, int y0, int x1, int y1) {
    if (x1 >= image.width() || y1 >= image.height()) return false;
    const QRgb a = image.pixel(x0, y0), b = image.pixel(x1, y1);
    const bool seenA = qAlpha(a) > 128, seenB = qAlpha(b) > 128;
    if (seenA != seenB) return true;
    return seenA && std::abs(qGray(a) - qGray(b)) > 40;
  };
  std::vector<bool> lines;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) lines.push_back(differ(x, y, x + 1, y) || differ(x, y, x, y + 1));
  return lines;
}

TEST_F(DesktopTest, EveryMainToolBarButtonHasAPictureOfItsOwnATipAndAPrompt) {
  std::vector<std::string> missing;
  const kv::base::TraceSinkFunction previous = kv::base::SetTraceSink([&](std::string_view line) {
    if (line.find("is missing") != std::string_view::npos) missing.emplace_back(line);
  });
  const StartResult started = Start();
  kv::base::SetTraceSink(previous);
  ASSERT_EQ(started, StartResult::Running);
  EXPECT_TRUE(missing.empty()) << missing.front();

  const kv::base::ResToolBar* resource = kv::base::FindResToolBar(kMainFrameResource);
  ASSERT_NE(resource, nullptr);
  std::set<kv::doc::CommandId> commands;
  for (std::size_t k = 0; k < resource->count; ++k)
    if (resource->buttons[k].kind != kv::base::ResToolBarButton::Separator) commands.insert(resource->buttons[k].command);

  kv::gui::ToolBarEx& bar = *Main().MainToolBar();
  const QString idle = Main().StatusBar().PaneText(0);
  struct Button {
    kv::doc::CommandId command;
    QImage picture;
    QString tip, prompt;
  };
  std::vector<Button> buttons;
  for (QAction* action : bar.actions()) {
    const kv::doc::CommandId command = kv::gui::CommandOf(action);
    if (action->isSeparator() || commands.count(command) == 0) continue;
    action->hover();
    buttons.push_back({command, action->icon().pixmap(resource->buttonWidth, resource->buttonHeight).toImage(),
                       action->toolTip(), Main().StatusBar().PaneText(0)});
  }
  ASSERT_EQ(buttons.size(), commands.size());

  for (const Button& b : buttons) {
    SCOPED_TRACE(b.command);
    const std::vector<bool> lines = DrawnLines(b.picture);
    EXPECT_GE(std::count(lines.begin(), lines.end(), true), 20) << "a blank picture";
    EXPECT_FALSE(b.tip.isEmpty());
    EXPECT_FALSE(b.prompt.isEmpty());
    EXPECT_NE(b.prompt, idle);
    EXPECT_NE(b.prompt, b.tip);
  }
  // Each button shows a shape of its own (not the same square in another colour), and no two
  // share a tip or a prompt.
  for (std::size_t i = 0; i < buttons.size(); ++i)
    for (std::size_t j = i + 1; j < buttons.size(); ++j) {
      SCOPED_TRACE(std::to_string(buttons[i].command) + " and " + std::to_string(buttons[j].command));
      const std::vector<bool> a = DrawnLines(buttons[i].picture), b = DrawnLines(buttons[j].picture);
      int differing = 0;
      for (std::size_t p = 0; p < a.size(); ++p) differing += a[p] != b[p];
      EXPECT_GE(differing, 10);
      EXPECT_NE(buttons[i].tip, buttons[j].tip);
      EXPECT_NE(buttons[i].prompt, buttons[j].prompt);
    }

  // Leaving the tool bar gives the status bar back its idle text.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&bar, &leave);
  EXPECT_EQ(Main().StatusBar().PaneText(0), idle);
}

// ---- file types

class FileTypesTest : public DesktopTest {
protected:
  void TearDown() override {
    if (!path.empty()) setenv("PATH", path.c_str(), 1);
    DesktopTest::TearDown();
  }
  /// The registration the desktop makes, into the private data folder.
  ShellRegistration Registration() const { return {folder / "data", "/opt/kelvane/bin/KelvaneFennic", ProgramIconPng()}; }
  void UsePath(const std::string& value) {
    if (path.empty()) path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", value.c_str(), 1);
  }
  std::string path;
};

TEST_F(FileTypesTest, TheProgramsFilesAreKnownByTheirContentBesideOtherProgramsFormats) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  const kv::examples::WrittenExample& coax = written.at(0);
  ASSERT_GT(Registration().Register(CollectShellFileTypes(app->GetDocManager())), 0);

  // Copies without their extension, and the formats that share ours: a portable bitmap and a
  // tracker tune.
  const std::filesystem::path files = folder / "files";
  std::filesystem::create_directories(files);
  std::filesystem::copy_file(coax.model, files / "model-copy");
  std::filesystem::copy_file(coax.problem, files / "problem-copy");
  kv::test::WriteBytes(files / "picture.pbm", std::string("P1\n2 2\n0 1\n1 0\n"));
  kv::test::WriteBytes(files / "tune.mod", std::string("MTM\x10") + std::string(200, '\0'));

  const struct {
    std::filesystem::path file;
    const char* type;
  } cases[] = {
      {coax.problem, "application/x-kelvane-problem"},
      {coax.model, "application/x-kelvane-model"},
      {coax.data, "application/x-kelvane-electrostaticsdata"},
      {files / "model-copy", "application/x-kelvane-model"},
      {files / "problem-copy", "application/x-kelvane-problem"},
      {files / "picture.pbm", "image/x-portable-bitmap"},
      {files / "tune.mod", "audio/x-mod"},
  };
  QMimeDatabase database;
  for (const auto& c : cases)
    EXPECT_EQ(database.mimeTypeForFile(QString::fromStdString(c.file.string())).name().toStdString(), c.type)
        << c.file;
}

TEST_F(FileTypesTest, TheIconGoesWithTheEntriesAndTheDatabasesAreRebuiltWhenTheirToolsExist) {
  const ShellRegistration registration = Registration();
  std::vector<ShellFileType> types = CollectShellFileTypes(app->GetDocManager());
  ASSERT_GT(types.size(), 1u);
  ASSERT_FALSE(registration.iconPng.empty());
  EXPECT_EQ(registration.IconPath(), folder / "data" / "icons" / "hicolor" / "48x48" / "apps" / "kelvane.png");

  // Stand-ins for the desktop's tools: each logs its call and builds its database file.
  const std::filesystem::path tools = folder / "tools", none = folder / "no-tools", log = folder / "tools.log";
  std::filesystem::create_directories(tools);
  std::filesystem::create_directories(none);
  for (const auto& [name, database] : {std::pair{"update-mime-database", "mime.cache"},
                                       std::pair{"update-desktop-database", "mimeinfo.cache"}}) {
    const std::filesystem::path tool = tools / name;
    kv::test::WriteBytes(tool, "#!/bin/sh\necho \"" + std::string(name) + " $1\" >> '" + log.string() +
                                   "'\ntouch \"$1/" + database + "\"\nexit 1\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  }
  auto calls = [&] {
    std::string text = std::filesystem::exists(log) ? kv::test::ReadBytes(log) : std::string();
    std::filesystem::remove(log);
    return text;
  };
  const std::string both = "update-mime-database " + (folder / "data" / "mime").string() + "\nupdate-desktop-database " +
                           (folder / "data" / "applications").string() + "\n";

  // Without the tools the files are written all the same.
  UsePath(none.string());
  EXPECT_EQ(registration.Register(types), 3);
  EXPECT_EQ(kv::test::ReadBytes(registration.IconPath()), registration.iconPng);
  EXPECT_NE(kv::test::ReadBytes(registration.DesktopEntryPath()).find("\nIcon=kelvane\n"), std::string::npos);
  EXPECT_NE(kv::test::ReadBytes(registration.MimePackagePath()).find("<icon name=\"kelvane\"/>"), std::string::npos);
  EXPECT_EQ(calls(), "");

  // Installed later, the tools build the databases that are missing, then only after a change
  // (a failing tool changes nothing for the program).
  UsePath(tools.string() + ":/usr/bin:/bin");
  EXPECT_EQ(registration.Register(types), 0);
  EXPECT_EQ(calls(), both);
  EXPECT_EQ(registration.Register(types), 0);
  EXPECT_EQ(calls(), "");
  types.pop_back();
  EXPECT_EQ(registration.Register(types), 2);
  EXPECT_EQ(calls(), both);

  EXPECT_EQ(registration.Unregister(), 3);
  EXPECT_FALSE(std::filesystem::exists(registration.IconPath()));
  EXPECT_EQ(calls(), both);
  EXPECT_EQ(registration.Unregister(), 0);
  EXPECT_EQ(calls(), "");
}

// ---- the terminal

/// What the real program did: its exit (or the signal that ended it) and what it printed.
struct ProgramRun {
  bool exited = false;
  int code = -1;
  int signal = 0;
  std::string out, err;
};

/// Runs the program beside this test with the arguments and the environment changes (a value
/// of nullptr removes the variable), serving this process's windows while it runs.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::pair<const char*, const char*>>& environment) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "KelvaneFennic";
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]), close(err[0]), close(out[1]), close(err[1]);
    for (const auto& [name, value] : environment) value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]), close(err[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  ProgramRun run;
  auto drain = [](int fd, std::string& text) {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  };
  int status = 0;
  bool ended = false;
  for (int k = 0; k < 2000 && !ended; ++k) {
    testing::Pump(10);
    drain(out[0], run.out), drain(err[0], run.err);
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  drain(out[0], run.out), drain(err[0], run.err);
  close(out[0]), close(err[0]);
  run.exited = WIFEXITED(status);
  run.code = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

TEST_F(DesktopTest, AWindowSystemThatCannotBeReachedEndsWithTheProgramsOwnMessage) {
  // A display number nobody serves here.
  int free = 4711;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(free))) ++free;
  const std::string display = ":" + std::to_string(free);
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> environment;
    std::string message;
  } cases[] = {
      {"display named, nobody there", {{"DISPLAY", display.c_str()}, {"QT_QPA_PLATFORM", nullptr}},
       "the display \"" + display + "\" cannot be reached"},
      {"the X platform asked for", {{"DISPLAY", display.c_str()}, {"QT_QPA_PLATFORM", "xcb"}},
       "the display \"" + display + "\" cannot be reached"},
      {"a display name that means nothing", {{"DISPLAY", "no-such-host::x"}, {"QT_QPA_PLATFORM", nullptr}},
       "the display \"no-such-host::x\" cannot be reached"},
      {"a platform that does not exist", {{"DISPLAY", nullptr}, {"QT_QPA_PLATFORM", "no-such-platform"}},
       "the window system (platform \"no-such-platform\") could not be started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<const char*, const char*>> environment = c.environment;
    environment.emplace_back("WAYLAND_DISPLAY", nullptr);
    const ProgramRun run = RunProgram({}, environment);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.code, kv::shell::kExitUsage);
    EXPECT_NE(run.err.find("KelvaneFennic: " + c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("-batch"), std::string::npos) << run.err;
  }
}

TEST_F(DesktopTest, ASecondStartSaysOnTheTerminalThatTheRunningWindowTookItsFiles) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "coaxial_capacitor"), "");
  const kv::examples::WrittenExample& coax = written.at(0);
  app->Settings().openLastProblem = false;  // writing the example listed its files as recent
  ASSERT_EQ(Start(), StartResult::Running);
  ASSERT_NE(session->Server(), nullptr);
  const struct {
    std::vector<std::string> files;
    std::string said;
  } cases[] = {
      {{coax.data.string()}, "its window opens " + coax.data.filename().string() + "."},
      {{coax.data.string(), coax.model.string()}, "its window opens 2 files."},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(c.files, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("KelvaneFennic: Kelvane is running already; " + c.said), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace kv::desktop
