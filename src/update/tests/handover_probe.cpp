// A stand-in for the host's start-up and restart: one instance per runtime
// folder; the first start installs a package over itself and restarts the way
// plugin:process|restart does (instance released, then the process replaced);
// the restarted program waits for one later launch to hand over.
//   probe <runtime folder> <package>   first start
//   probe <runtime folder> <word>      a later launch
#include <poll.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "gtk/linux_services.h"
#include "gtk/single_instance.h"
#include "update/error.h"
#include "update/installer.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::vector<std::string> args(argv, argv + argc);
    qb::SocketSingleInstance instance(args[1], "instance");
    std::string error;
    switch (instance.claim({args, "/"}, &error)) {
        case qb::SocketSingleInstance::Outcome::HandedOver:
            say("handed over");
            return 0;
        case qb::SocketSingleInstance::Outcome::Failed:
            say("failed: " + error);
            return 1;
        case qb::SocketSingleInstance::Outcome::Primary:
            break;
    }
    say(std::string(QB_PROBE_VERSION) + " primary");

    if (args.back() != "--restarted") {
        try {
            qb::update::ExecutableReplacer(qb::running_executable()).install(args[2]);
        } catch (const qb::update::UpdateError& e) {
            say(e.what());
            return 1;
        }
        instance.release();
        args.push_back("--restarted");
        qb::LinuxProcessControl process(args, [](int) {});
        say(process.restart().value_or("restart returned"));
        return 1;
    }

    pollfd p{instance.listen_fd(), POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1) {
        say("no later launch arrived");
        return 1;
    }
    auto launch = instance.accept_one();
    say("received " + (launch ? launch->args.back() : std::string("nothing")));
    return 0;
}
