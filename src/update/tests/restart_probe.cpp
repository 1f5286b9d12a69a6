// A stand-in for the host: prints its build's version, then (when given a
// package) installs it over itself and starts afresh the way the host restarts.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "update/error.h"
#include "update/installer.h"

int main(int argc, char** argv) {
  std::printf("%s\n", QB_PROBE_VERSION);
  std::fflush(stdout);
  if (argc < 2) return 0;
  try {
    qb::update::ExecutableReplacer(qb::update::runningExecutable()).install(argv[1]);
  } catch (const qb::update::UpdateError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const std::string self = qb::update::runningExecutable().string();
  char* args[] = {argv[0], nullptr};
  ::execv(self.c_str(), args);
  std::perror("execv");
  return 1;
}
