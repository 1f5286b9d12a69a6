// The single-instance claim over its Unix socket (no display needed).
#include "gtk/single_instance.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace qb;
using qb::test::TempDir;
namespace fs = std::filesystem;

TEST(SingleInstance, SecondLaunchHandsOver) {
    TempDir tmp;
    std::string dir = (tmp.path() / "run").string();
    SocketSingleInstance first(dir, "quillarbent");
    ASSERT_EQ(first.claim({{"/bin/q"}, "/"}), SocketSingleInstance::Outcome::Primary);
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

    std::optional<Launch> got;
    std::thread server([&] {
        for (int i = 0; i < 200 && !got; ++i) {
            got = first.accept_one();
            if (!got) usleep(10000);
        }
    });
    SocketSingleInstance second(dir, "quillarbent");
    EXPECT_EQ(second.claim({{"/bin/q", "quillarbent://auth?code=z"}, "/work"}),
              SocketSingleInstance::Outcome::HandedOver);
    server.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->args, (std::vector<std::string>{"/bin/q", "quillarbent://auth?code=z"}));
    EXPECT_EQ(got->cwd, "/work");

    // After release a new launch becomes the running instance; a stale socket
    // left by a dead process does not block it either.
    first.release();
    SocketSingleInstance third(dir, "quillarbent");
    EXPECT_EQ(third.claim({{"/bin/q"}, "/"}), SocketSingleInstance::Outcome::Primary);
    int stale = dup(third.listen_fd());
    third.release();  // removes the socket file
    close(stale);
    std::ofstream(dir + "/quillarbent.sock") << "";  // a leftover plain file is not a socket
    SocketSingleInstance fourth(dir, "quillarbent");
    EXPECT_NE(fourth.claim({{"/bin/q"}, "/"}), SocketSingleInstance::Outcome::HandedOver);
}

TEST(SingleInstance, ARunningInstanceThatNeverAnswersDoesNotHangALaterLaunch) {
    TempDir tmp;
    std::string dir = (tmp.path() / "run").string();
    SocketSingleInstance first(dir, "quillarbent");
    ASSERT_EQ(first.claim({{"/bin/q"}, "/"}), SocketSingleInstance::Outcome::Primary);
    // Nobody accepts: the later launch gives up with an error instead of waiting
    // forever, and does not take over the claim.
    SocketSingleInstance second(dir, "quillarbent");
    std::string error;
    EXPECT_EQ(second.claim({{"/bin/q", "quillarbent://auth?code=z"}, "/"}, &error),
              SocketSingleInstance::Outcome::Failed);
    EXPECT_EQ(error, "the running instance did not answer");
    EXPECT_EQ(second.listen_fd(), -1);
}

TEST(SingleInstance, AReleasedClaimIsTakenBackUnlessAnotherProgramHoldsIt) {
    TempDir tmp;
    std::string dir = (tmp.path() / "run").string();
    SocketSingleInstance first(dir, "quillarbent");
    ASSERT_EQ(first.claim({{"/bin/q"}, "/"}), SocketSingleInstance::Outcome::Primary);
    first.release();
    EXPECT_TRUE(first.reclaim());
    EXPECT_GE(first.listen_fd(), 0);
    EXPECT_TRUE(fs::is_socket(first.socket_path()));

    // Someone else claimed it while it was given up: it stays theirs.
    first.release();
    SocketSingleInstance other(dir, "quillarbent");
    ASSERT_EQ(other.claim({{"/bin/q"}, "/"}), SocketSingleInstance::Outcome::Primary);
    EXPECT_FALSE(first.reclaim());
    EXPECT_EQ(first.listen_fd(), -1);
    EXPECT_GE(other.listen_fd(), 0);
}
