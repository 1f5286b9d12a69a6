/*
 * Exercises the desktop rules with a RecordingHost in place of the real host, and with real files
 * and sockets inside temporary folders. Tray and deep-link cases run from tables; registration is
 * checked by reading back the written files; the single-instance tests let several objects in one
 * process compete for the same socket path. Many expected strings are exact, so a change in
 * wording, order or escaping shows up here.
 */
#include "desktop.h"
#include "recording_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace qb::desktop;
namespace fs = std::filesystem;

namespace {

using Calls = std::vector<std::string>;

// Yields an empty string when the file cannot be opened, so a missing file shows as a mismatch in
// the comparison.
std::string readFile(const fs::path &p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh folder per test, deleted with its contents at the end of scope. mkdtemp() writes the
// final name into tmpl, which is why that is a writable array.
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/qb-desktop-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(TrayMenu, EntriesAndTooltip) {
  const auto &m = trayMenu();
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].id, "open");
  EXPECT_EQ(m[0].text, "Open Quillarbent");
  EXPECT_EQ(m[1].id, "capture");
  EXPECT_EQ(m[1].text, "Capture Snapshot Now");
  EXPECT_EQ(m[2].id, "companion");
  EXPECT_EQ(m[2].text, "Player Notes Companion");
  EXPECT_TRUE(m[3].separator());
  EXPECT_EQ(m[4].id, "quit");
  EXPECT_EQ(m[4].text, "Quit");
  // The dash is spelled as its three UTF-8 bytes, which pins the encoding of the tooltip as well
  // as its text.
  EXPECT_EQ(trayTooltip(), "Quillarbent \xE2\x80\x94 Bankroll Tracker");
}

TEST(TrayMenu, ActionsInOrder) {
  struct Case {
    std::string id;
    Calls expected;
  } cases[] = {
      {"open", {"show main", "focus main"}},
      {"capture", {"emit capture-snapshot null", "show main", "focus main"}},
      {"companion", {"emit open-companion null"}},
      {"quit", {"exit 0"}},
      {"unknown", {}},
      {"", {}},
  };
  for (const auto &c : cases) {
    RecordingHost host;
    handleTrayMenuEvent(host, c.id);
    EXPECT_EQ(host.calls, c.expected) << c.id;
  }
}

TEST(TrayIcon, OnlyLeftClickShowsMain) {
  using K = TrayIconEvent::Kind;
  struct Case {
    TrayIconEvent event;
    Calls expected;
  } cases[] = {
      {{K::Click, MouseButton::Left}, {"show main", "focus main"}},
      {{K::Click, MouseButton::Right}, {}},
      {{K::Click, MouseButton::Middle}, {}},
      {{K::DoubleClick, MouseButton::Left}, {}},
      {{K::Enter, MouseButton::Left}, {}},
      {{K::Move, MouseButton::Left}, {}},
      {{K::Leave, MouseButton::Left}, {}},
  };
  for (const auto &c : cases) {
    RecordingHost host;
    handleTrayIconEvent(host, c.event);
    EXPECT_EQ(host.calls, c.expected);
  }
}

TEST(DeepLink, CommandLineRule) {
  const std::vector<std::string> schemes{"quillarbent"};
  using Args = std::vector<std::string>;
  // The table pairs near misses: a space after '?' is encoded as %20, while one inside the
  // authority refuses the URL; outer spaces are trimmed before either rule applies.
  struct Case {
    Args args;
    std::optional<std::vector<std::string>> expected;
  } cases[] = {
      {{"/opt/q"}, std::nullopt},
      {{"/opt/q", "quillarbent://auth?code=abc"}, std::vector<std::string>{"quillarbent://auth?code=abc"}},
      {{"/opt/q", "quillarbent://auth?code=abc", "extra"}, std::nullopt},
      {{"/opt/q", "https://example.com/"}, std::nullopt},
      {{"/opt/q", "not a url"}, std::nullopt},
      {{"/opt/q", "--flag"}, std::nullopt},
      {{"/opt/q", ""}, std::nullopt},
      {{"/opt/q", "QuillArbent://auth/callback?code=X"}, std::vector<std::string>{"quillarbent://auth/callback?code=X"}},
      {{"/opt/q", " quillarbent://auth?code=a b "}, std::vector<std::string>{"quillarbent://auth?code=a%20b"}},
      {{"/opt/q", "quillarbent://au th"}, std::nullopt},
      {{"/opt/q", "quillarbent:auth"}, std::vector<std::string>{"quillarbent:auth"}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(deepLinkFromArgs(c.args, schemes), c.expected) << (c.args.size() > 1 ? c.args[1] : "(none)");
  }
}

TEST(SchemeRegistration, DesktopEntryAndDefaultHandler) {
  TempDir tmp;
  fs::create_directories(tmp.path / "config");
  {
    std::ofstream m(tmp.path / "config" / "mimeapps.list");
    // The old handler sits in the middle of the file, so the test can tell replacing that line
    // from appending a second one.
    m << "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/quillarbent=old.desktop\n"
         "[Added Associations]\nimage/png=viewer.desktop\n";
  }
  // The path holds all four characters that quoteExecArg() escapes, besides a space that needs
  // only the quotes.
  SchemeRegistration reg{(tmp.path / "data").string(), (tmp.path / "config").string(),
                         "/opt/My Apps/$HOME/quill`arbent\"\\bin", "com.quillarbent.app", "Quillarbent",
                         {"quillarbent"}};
  ASSERT_EQ(registerSchemes(reg), std::nullopt);
  std::string entry = readFile(tmp.path / "data" / "applications" / "com.quillarbent.app.desktop");
  // Traced for the path's single backslash: quoting makes two, the string-value pass makes four,
  // and the C++ literal writes these as eight. The $ gains one backslash, then two, written as
  // four.
  EXPECT_NE(entry.find("Exec=\"/opt/My Apps/\\\\$HOME/quill\\\\`arbent\\\\\"\\\\\\\\bin\" %u\n"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/quillarbent;\n"), std::string::npos);
  std::string mime = readFile(tmp.path / "config" / "mimeapps.list");
  EXPECT_EQ(mime,
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/quillarbent=com.quillarbent.app.desktop\n"
            "[Added Associations]\nimage/png=viewer.desktop\n");
  // Idempotent.
  ASSERT_EQ(registerSchemes(reg), std::nullopt);
  // The second run drops its own line and writes it back at the end of the same section, so the
  // text does not change.
  EXPECT_EQ(readFile(tmp.path / "config" / "mimeapps.list"), mime);
}

TEST(SchemeRegistration, FreshHomeAndBadPaths) {
  TempDir tmp;
  SchemeRegistration reg{(tmp.path / "d").string(), (tmp.path / "c").string(), "/usr/bin/quillarbent",
                         "com.quillarbent.app", "Quillarbent", {"quillarbent"}};
  ASSERT_EQ(registerSchemes(reg), std::nullopt);
  EXPECT_EQ(readFile(tmp.path / "c" / "mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/quillarbent=com.quillarbent.app.desktop\n");
  reg.executable = "relative/quillarbent";
  EXPECT_NE(registerSchemes(reg), std::nullopt);
  reg.executable = "/usr/bin/quill\narbent";
  EXPECT_NE(registerSchemes(reg), std::nullopt);
  // A file where the applications folder should be makes registration fail.
  TempDir other;
  // create_directories() cannot make a folder where a plain file stands, so the first write
  // already fails.
  std::ofstream(other.path / "applications") << "x";
  reg = {other.path.string(), other.path.string(), "/usr/bin/q", "com.quillarbent.app", "Quillarbent", {"quillarbent"}};
  EXPECT_NE(registerSchemes(reg), std::nullopt);
}

TEST(SingleInstance, LaunchEncodingLimits) {
  SingleInstance::Launch l{{"/bin/q", "quillarbent://auth?code=1", ""}, "/home/u"};
  auto back = decodeLaunch(encodeLaunch(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, l.args);
  EXPECT_EQ(back->cwd, l.cwd);
  EXPECT_FALSE(decodeLaunch(""));
  // The explicit length 5 keeps the NUL, which a plain literal would lose.
  EXPECT_FALSE(decodeLaunch(std::string("/cwd\0", 5)));  // no program path
  EXPECT_FALSE(decodeLaunch("unterminated"));
  SingleInstance::Launch many{std::vector<std::string>(SingleInstance::kMaxArgs + 1, "a"), "/"};
  EXPECT_FALSE(decodeLaunch(encodeLaunch(many)));
  // One argument fills the cap by itself, so the other fields push the message over it.
  SingleInstance::Launch big{{"/bin/q", std::string(SingleInstance::kMaxMessageBytes, 'x')}, "/"};
  EXPECT_FALSE(decodeLaunch(encodeLaunch(big)));
}

TEST(SingleInstance, SecondLaunchHandsOver) {
  TempDir tmp;
  std::string dir = (tmp.path / "run").string();
  SingleInstance first(dir, "quillarbent");
  ASSERT_EQ(first.acquire({{"/bin/q"}, "/"}), SingleInstance::Outcome::Primary);
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

  std::optional<SingleInstance::Launch> got;
  // acquire() below blocks until it is answered, so another thread has to accept. The listener
  // does not block, hence the polling: up to 200 tries 10 ms apart, about two seconds.
  std::thread server([&] {
    for (int i = 0; i < 200 && !got; ++i) {
      got = first.acceptOne();
      if (!got) usleep(10000);
    }
  });
  SingleInstance second(dir, "quillarbent");
  EXPECT_EQ(second.acquire({{"/bin/q", "quillarbent://auth?code=z"}, "/work"}), SingleInstance::Outcome::HandedOver);
  server.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->args, (std::vector<std::string>{"/bin/q", "quillarbent://auth?code=z"}));
  EXPECT_EQ(got->cwd, "/work");

  // After release a new launch becomes the running instance; a stale socket
  // left by a dead process does not block it either.
  first.release();
  SingleInstance third(dir, "quillarbent");
  EXPECT_EQ(third.acquire({{"/bin/q"}, "/"}), SingleInstance::Outcome::Primary);
  int stale = dup(third.listenFd());
  third.release();  // removes the socket file
  close(stale);
  std::ofstream(dir + "/quillarbent.sock") << "";  // a leftover plain file is not a socket
  SingleInstance fourth(dir, "quillarbent");
  // bind() finds the path taken and the connection fails, so the file is removed and the second
  // attempt can bind.
  EXPECT_NE(fourth.acquire({{"/bin/q"}, "/"}), SingleInstance::Outcome::HandedOver);
}

TEST(SingleInstance, ARunningInstanceThatNeverAnswersDoesNotHangALaterLaunch) {
  TempDir tmp;
  std::string dir = (tmp.path / "run").string();
  SingleInstance first(dir, "quillarbent");
  ASSERT_EQ(first.acquire({{"/bin/q"}, "/"}), SingleInstance::Outcome::Primary);
  // Nobody accepts: the later launch gives up with an error instead of waiting
  // forever, and does not take over the claim.
  SingleInstance second(dir, "quillarbent");
  std::string error;
  // connect() succeeds because the kernel queues the connection, and the small message fits its
  // buffer. Only the wait for the answer runs out, after kHandOverTimeoutSeconds, so this test
  // lasts about ten seconds.
  EXPECT_EQ(second.acquire({{"/bin/q", "quillarbent://auth?code=z"}, "/"}, &error), SingleInstance::Outcome::Failed);
  EXPECT_EQ(error, "the running instance did not answer");
  // Without a listener, second's destructor leaves first's socket file alone.
  EXPECT_EQ(second.listenFd(), -1);
}
