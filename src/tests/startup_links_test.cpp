// The start-up link's delayed delivery on the main loop (no display needed).
#include "app/desktop_integration.h"
#include "tests/support/fakes.h"

#include <glib.h>
#include <gtest/gtest.h>

using namespace qb;

TEST(DeepLinks, StartupDeliveryAfterDelay) {
    test::FakeWindows windows;
    test::FakeProcess process;
    std::vector<std::string> emitted;
    auto emit = [&](const std::string& e, const nlohmann::json& p) { emitted.push_back(e + " " + p.dump()); };
    // The first rules object starts with only a program path, so it has no link to deliver. It
    // shares `emit` with the second one, so a stray delivery from it would show up in the final
    // comparison.
    DeepLinks none({"quillarbent"});
    DesktopRules without(windows, process, emit, none);
    without.on_startup({"/bin/q"});
    schedule_startup_deep_links(without, none);
    DeepLinks links({"quillarbent"});
    DesktopRules with(windows, process, emit, links);
    with.on_startup({"/bin/q", "quillarbent://auth?code=abc"});
    schedule_startup_deep_links(with, links);

    // Half-way through nothing is delivered yet.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // The loop would otherwise run forever; the one-shot timer quits it through the pointer passed
    // as user data.
    g_timeout_add(
        kStartupDeepLinkDelayMs / 2,
        +[](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    EXPECT_TRUE(emitted.empty());
    // This wait begins where the first one ended, so both add up to the delay plus 200 ms. The
    // margin also covers the millisecond lost when an odd delay is halved.
    g_timeout_add(
        kStartupDeepLinkDelayMs / 2 + 200,
        +[](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(emitted, (std::vector<std::string>{R"(deep-link-received ["quillarbent://auth?code=abc"])"}));
    EXPECT_TRUE(windows.calls.empty());  // nothing shown: the window is already up
}
