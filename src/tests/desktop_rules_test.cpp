// The desktop rules: tray menu and actions, the deep-link rule and state, the
// scheme registration files and the launch message.
#include "core/desktop.h"
#include "tests/support/fakes.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qb;
using qb::test::slurp;
using qb::test::TempDir;
namespace fs = std::filesystem;

namespace {

using Calls = std::vector<std::string>;

// The rules over fake windows and process; every call lands in one list.
struct Recorder {
    // The members above rules are declared first because members are built in declaration order
    // and rules is handed them in its constructor. The tests later read the same objects to see
    // what the rules did.
    test::FakeWindows windows;
    test::FakeProcess process;
    DeepLinks links{{"quillarbent"}};
    Calls emitted;
    // The callback holds the address of this Recorder, so the object must stay where it was built.
    // The payload is dumped as compact JSON, and a null payload therefore ends the recorded line
    // with the word null.
    DesktopRules rules{
        windows, process,
        [this](const std::string& e, const nlohmann::json& p) { emitted.push_back("emit " + e + " " + p.dump()); },
        links};
    // The result is grouped by source and not by time: emitted events, then window calls, then the
    // exit. Order is kept only within each group, so expected lists must be written in this
    // grouping.
    Calls calls() const {
        Calls all = emitted;
        all.insert(all.end(), windows.calls.begin(), windows.calls.end());
        // An exit with code 0 still adds "exit 0", because the test is whether a code was recorded
        // and not whether it is nonzero.
        if (process.exited) all.push_back("exit " + std::to_string(*process.exited));
        return all;
    }
};

}  // namespace

TEST(TrayMenu, EntriesAndTooltip) {
    const auto& m = tray_menu();
    // This must stop the test on a mismatch, since the lines below index up to m[4].
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].id, "open");
    EXPECT_EQ(m[0].text, "Open Quillarbent");
    EXPECT_EQ(m[1].id, "capture");
    EXPECT_EQ(m[1].text, "Capture Snapshot Now");
    EXPECT_EQ(m[2].id, "companion");
    EXPECT_EQ(m[2].text, "Player Notes Companion");
    // The fourth entry has an empty id, and the actions test expects an empty id to do nothing.
    EXPECT_TRUE(m[3].id.empty());
    EXPECT_EQ(m[4].id, "quit");
    EXPECT_EQ(m[4].text, "Quit");
    // The dash is spelled as its three UTF-8 bytes. The space after the last escape matters, as a
    // hex escape swallows every hex digit that follows it.
    EXPECT_EQ(tray_tooltip(), "Quillarbent \xE2\x80\x94 Bankroll Tracker");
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
    // Each id gets a new Recorder, so no call carries over from the case before. Unknown and empty
    // ids must leave the list empty.
    for (const auto& c : cases) {
        Recorder r;
        r.rules.on_tray_menu(c.id);
        EXPECT_EQ(r.calls(), c.expected) << c.id;
    }
}

TEST(TrayIcon, LeftClickShowsAndFocusesMain) {
    Recorder r;
    r.rules.on_tray_left_click();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(r.calls(), (Calls{"show main", "focus main"}));
}

TEST(DeepLink, CommandLineRule) {
    const std::vector<std::string> schemes{"quillarbent"};
    using Args = std::vector<std::string>;
    // The first argument is the program path, and a link counts only when it is the sole argument
    // after it: the same URL followed by "extra" gives nothing. Accepted links come back
    // normalised, with the scheme in lower case, outer spaces dropped and an inner space in the
    // query turned into %20. A space in the host rejects the link, while a missing double slash
    // does not.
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
        {{"/opt/q", "QuillArbent://auth/callback?code=X"},
         std::vector<std::string>{"quillarbent://auth/callback?code=X"}},
        {{"/opt/q", " quillarbent://auth?code=a b "}, std::vector<std::string>{"quillarbent://auth?code=a%20b"}},
        {{"/opt/q", "quillarbent://au th"}, std::nullopt},
        {{"/opt/q", "quillarbent:auth"}, std::vector<std::string>{"quillarbent:auth"}},
    };
    for (const auto& c : cases) {
        // The first case has no second argument, so the message checks the size before reading it.
        EXPECT_EQ(deep_link_from_args(c.args, schemes), c.expected) << (c.args.size() > 1 ? c.args[1] : "(none)");
    }
}

TEST(SchemeRegistration, DesktopEntryAndDefaultHandler) {
    TempDir tmp;
    // The output stream below does not create folders, so config has to exist first.
    fs::create_directories(tmp.path() / "config");
    {
        // The inner block closes the stream, so the seeded text is on disk before registration
        // reads it. It holds an outdated handler to replace, and an unrelated default and a second
        // section that must survive.
        std::ofstream m(tmp.path() / "config" / "mimeapps.list");
        m << "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/quillarbent=old.desktop\n"
             "[Added Associations]\nimage/png=viewer.desktop\n";
    }
    // The executable path contains a space, a dollar sign, a backtick, a double quote and a
    // backslash, which exercises the quoting checked below.
    SchemeRegistration reg{(tmp.path() / "data").string(),
                           (tmp.path() / "config").string(),
                           "/opt/My Apps/$HOME/quill`arbent\"\\bin",
                           "com.quillarbent.app",
                           "Quillarbent",
                           {"quillarbent"},
                           {{32, "png-32"}, {256, "png-256"}}};
    ASSERT_EQ(register_schemes(reg), std::nullopt);
    std::string entry = slurp(tmp.path() / "data" / "applications" / "com.quillarbent.app.desktop");
    EXPECT_NE(entry.find("\nIcon=com.quillarbent.app\n"), std::string::npos) << entry;
    for (auto [dim, png] : {std::pair{"32x32", "png-32"}, {"256x256", "png-256"}}) {
        const fs::path icon = tmp.path() / "data" / "icons" / "hicolor" / dim / "apps" / "com.quillarbent.app.png";
        EXPECT_EQ(slurp(icon), png) << icon;
        // The mask keeps the special bits too, so the mode must be exactly 0644 and a stray
        // execute bit would fail.
        EXPECT_EQ(fs::status(icon).permissions() & fs::perms::all, fs::perms(0644)) << icon;
    }
    // Two layers of escaping apply. Quoting puts a backslash before the dollar sign, backtick,
    // quote and backslash, then string escaping doubles each backslash. In the file a dollar sign
    // has two backslashes before it and one original backslash becomes four; this literal doubles
    // them once more. The %u stays outside the quotes.
    EXPECT_NE(entry.find("Exec=\"/opt/My Apps/\\\\$HOME/quill\\\\`arbent\\\\\"\\\\\\\\bin\" %u\n"), std::string::npos)
        << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/quillarbent;\n"), std::string::npos);
    std::string mime = slurp(tmp.path() / "config" / "mimeapps.list");
    // Comparing the whole file shows that the old handler is replaced on its own line and that the
    // other lines keep their text and order.
    EXPECT_EQ(mime,
              "[Default Applications]\ntext/html=firefox.desktop\n"
              "x-scheme-handler/quillarbent=com.quillarbent.app.desktop\n"
              "[Added Associations]\nimage/png=viewer.desktop\n");
    // Idempotent.
    ASSERT_EQ(register_schemes(reg), std::nullopt);
    EXPECT_EQ(slurp(tmp.path() / "config" / "mimeapps.list"), mime);
}

TEST(SchemeRegistration, FreshHomeAndBadPaths) {
    TempDir tmp;
    // Neither folder exists yet, so registration has to create both.
    SchemeRegistration reg{(tmp.path() / "d").string(),
                           (tmp.path() / "c").string(),
                           "/usr/bin/quillarbent",
                           "com.quillarbent.app",
                           "Quillarbent",
                           {"quillarbent"},
                           {}};
    ASSERT_EQ(register_schemes(reg), std::nullopt);
    EXPECT_EQ(slurp(tmp.path() / "c" / "mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/quillarbent=com.quillarbent.app.desktop\n");
    // Without icons the entry names none.
    EXPECT_EQ(slurp(tmp.path() / "d" / "applications" / "com.quillarbent.app.desktop").find("Icon="),
              std::string::npos);
    reg.executable = "relative/quillarbent";
    EXPECT_NE(register_schemes(reg), std::nullopt);
    // A line break in the path would end the Exec line early, so it must be refused.
    reg.executable = "/usr/bin/quill\narbent";
    EXPECT_NE(register_schemes(reg), std::nullopt);
    // A file where the applications folder should be makes registration fail.
    TempDir other;
    std::ofstream(other.path() / "applications") << "x";
    // Replacing the whole struct also removes the bad path set above, so only the blocked folder
    // can cause this failure.
    reg = {other.path().string(),
           other.path().string(),
           "/usr/bin/q",
           "com.quillarbent.app",
           "Quillarbent",
           {"quillarbent"},
           {}};
    EXPECT_NE(register_schemes(reg), std::nullopt);
}

TEST(Launch, EncodingLimits) {
    // The empty last argument must survive the round trip and not be dropped.
    Launch l{{"/bin/q", "quillarbent://auth?code=1", ""}, "/home/u"};
    auto back = decode_launch(encode_launch(l));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->args, l.args);
    EXPECT_EQ(back->cwd, l.cwd);
    EXPECT_FALSE(decode_launch(""));
    // The explicit length of 5 keeps the NUL after the four characters of "/cwd"; a plain literal
    // would lose it.
    EXPECT_FALSE(decode_launch(std::string("/cwd\0", 5)));  // no program path
    EXPECT_FALSE(decode_launch("unterminated"));
    // This is one argument over the limit.
    Launch many{std::vector<std::string>(kMaxLaunchArgs + 1, "a"), "/"};
    EXPECT_FALSE(decode_launch(encode_launch(many)));
    // One argument fills the byte limit alone, so the path and folder beside it push the message
    // past it.
    Launch big{{"/bin/q", std::string(kMaxLaunchBytes, 'x')}, "/"};
    EXPECT_FALSE(decode_launch(encode_launch(big)));
}

TEST(DeepLinks, CurrentListAndSecondLaunch) {
    Recorder r;
    EXPECT_FALSE(r.links.current());
    r.rules.on_startup({"/bin/q"});
    EXPECT_FALSE(r.links.current());
    r.rules.deliver_startup_links();
    EXPECT_TRUE(r.calls().empty());
    r.rules.on_startup({"/bin/q", "quillarbent://auth?code=abc"});
    // The link is already current before delivery is asked for.
    EXPECT_EQ(r.links.current(), (std::vector<std::string>{"quillarbent://auth?code=abc"}));
    r.rules.deliver_startup_links();
    // The full list holds one event, so startup and delivery together announce the link once and
    // touch no window.
    EXPECT_EQ(r.calls(), (Calls{R"(emit deep-link-received ["quillarbent://auth?code=abc"])"}));

    // A later launch with a URL: the event first, then show and focus main.
    Recorder later;
    // The scheme is lowered and each quote becomes %22, both in the event and in the current list.
    later.rules.on_second_launch({"/bin/q", "QUILLARBENT://auth?code=\"x\""});
    EXPECT_EQ(later.calls(),
              (Calls{R"(emit deep-link-received ["quillarbent://auth?code=%22x%22"])", "show main", "focus main"}));
    EXPECT_EQ(later.links.current(), (std::vector<std::string>{"quillarbent://auth?code=%22x%22"}));

    // Without a URL: main only; the current list stays.
    later.emitted.clear();
    later.windows.calls.clear();
    later.rules.on_second_launch({"/bin/q"});
    EXPECT_EQ(later.calls(), (Calls{"show main", "focus main"}));
    EXPECT_EQ(later.links.current(), (std::vector<std::string>{"quillarbent://auth?code=%22x%22"}));
}
