// After an installation, starting the file at runningExecutable() runs the new
// build (the kernel's /proc/self/exe keeps naming the replaced one).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  return out;
}

TEST(RestartTest, TheRestartedProgramIsTheInstalledOne) {
  std::string tmpl = (fs::path(::testing::TempDir()) / "qb-restart-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const fs::path program = dir / "quillarbent";
  const fs::path package = dir / "package";
  fs::copy_file(QB_PROBE_OLD, program);
  fs::copy_file(QB_PROBE_NEW, package);

  EXPECT_EQ(run("'" + program.string() + "' '" + package.string() + "'"), "old\nnew\n");
  EXPECT_EQ(run("'" + program.string() + "'"), "new\n");
  fs::remove_all(dir);
}

}  // namespace
