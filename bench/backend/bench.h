// The backend benchmarks, run one after the other by main.
#pragma once

namespace bench {

// Prints the table API's read time against libpq's for one query.
int readRatio();

// Runs `clients` concurrent keep-alive clients for `seconds`, prints
// throughput and latency, and checks every acknowledged write. Returns
// non-zero when a check failed.
int loadRun(int clients, double seconds);

}  // namespace bench
