/*
 * Checks the deep-link state and its two ways of delivery, using a RecordingHost whose calls list
 * shows what was emitted and in which order. The start-up test runs the real default main loop, so
 * it takes about two and a half seconds.
 */
#include "desktop_gtk.h"
#include "recording_host.h"

#include <gtest/gtest.h>

using namespace qb::desktop;

TEST(DeepLinks, CurrentListAndSecondLaunch) {
  DeepLinks links({"quillarbent"});
  EXPECT_EQ(links.currentJson(), "null");
  EXPECT_FALSE(links.applyArgs({"/bin/q"}));
  EXPECT_EQ(links.currentJson(), "null");
  ASSERT_TRUE(links.applyArgs({"/bin/q", "quillarbent://auth?code=abc"}));
  EXPECT_EQ(links.currentJson(), R"(["quillarbent://auth?code=abc"])");

  // A later launch with a URL: the event first, then show and focus main.
  RecordingHost host;
  // The rule lower-cases the scheme and encodes each quote as %22, so the stored URL differs from
  // the argument.
  handleSecondInstance(host, links, {{"/bin/q", "QUILLARBENT://auth?code=\"x\""}, "/"});
  EXPECT_EQ(host.calls, (std::vector<std::string>{R"(emit deep-link-received ["quillarbent://auth?code=%22x%22"])",
                                                  "show main", "focus main"}));
  EXPECT_EQ(links.currentJson(), R"(["quillarbent://auth?code=%22x%22"])");

  // Without a URL: main only; the current list stays.
  host.calls.clear();
  handleSecondInstance(host, links, {{"/bin/q"}, "/"});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"show main", "focus main"}));
  EXPECT_EQ(links.currentJson(), R"(["quillarbent://auth?code=%22x%22"])");
}

TEST(DeepLinks, StartupDeliveryAfterDelay) {
  RecordingHost host;
  DeepLinks none({"quillarbent"});
  scheduleStartupDeepLinks(host, none);
  DeepLinks links({"quillarbent"});
  links.applyArgs({"/bin/q", "quillarbent://auth?code=abc"});
  scheduleStartupDeepLinks(host, links);
  GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
  // A dummy timer at 750 ms wakes the blocking iteration below well before the delivery due at
  // 1,500 ms.
  g_timeout_add(kStartupDeepLinkDelayMs / 2, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
  // Half-way through nothing is delivered yet.
  g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(host.calls.empty());
  g_timeout_add(kStartupDeepLinkDelayMs + 200, [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop *>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  // One entry only: the empty list scheduled nothing, and the timer fired once.
  EXPECT_EQ(host.calls, (std::vector<std::string>{R"(emit deep-link-received ["quillarbent://auth?code=abc"])"}));
}
