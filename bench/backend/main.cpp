// Backend benchmarks: the table API's read ratio against libpq, then load
// runs with 64 and 256 concurrent clients. QB_BENCH_LOAD_SECONDS sets the
// length of each load run (default 10); QB_BENCH_LOAD_ONLY=N runs only a
// load run with N clients, QB_BENCH_READ_ONLY=1 only the read ratio.
#include "bench.h"

#include <cstdlib>
#include <string>
#include <vector>

int main() {
    auto setting = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    std::string seconds = setting("QB_BENCH_LOAD_SECONDS"), only = setting("QB_BENCH_LOAD_ONLY");
    std::vector<int> clients{64, 256};
    int failed = 0;
    if (only.empty())
        failed = bench::readRatio();
    else
        clients = {std::stoi(only)};
    if (!setting("QB_BENCH_READ_ONLY").empty()) return failed;
    for (int n : clients) failed |= bench::loadRun(n, seconds.empty() ? 10 : std::stod(seconds));
    return failed;
}
