// Starts a program, waits until its window shows content on the X display
// (the top-left 1280x800 area holds at least four distinct colours: text or
// images, not just a blank window), then, after a settling time, sums the
// resident memory of the program and every process it started. Prints one
// line: first_paint_ms=<ms> rss_kb=<kB> pss_kb=<kB>.
//
//   qb_bench_first_paint <settle-ms> <program> [args...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes pictures of the X root window until a started program has drawn something, then adds up
// memory over its process tree. The screen must be blank before the start, as has_content looks at
// the whole area and cannot tell whose window it sees. Parent links read from /proc give the tree,
// which is used both for measuring and for ending what the program leaves behind. The result line
// is printed only when content appeared within 60 seconds.
std::map<int, int> parent_map() {
    std::map<int, int> parents;
    DIR* d = opendir("/proc");
    if (!d) return parents;
    while (dirent* e = readdir(d)) {
        // Entries that are not process numbers convert to 0 and are skipped.
        int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name in parentheses may itself hold spaces or a closing parenthesis, so the
        // last one is searched: "42 (a) b) S 7" leaves "S 7". A process that has ended meanwhile
        // yields no line and is skipped.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        int ppid;
        rest >> state >> ppid;
        parents[pid] = ppid;
    }
    closedir(d);
    return parents;
}

std::vector<int> tree_of(int root) {
    auto parents = parent_map();
    std::vector<int> tree{root};
    // The list grows while it is walked, which reaches grandchildren and deeper levels. An index
    // is used because push_back may move the elements.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (auto [pid, ppid] : parents)
            if (ppid == tree[i]) tree.push_back(pid);
    }
    return tree;
}

// The key must start the line and includes the colon, so "Pss:" does not match "Pss_Anon:". A file
// that cannot be read counts as 0.
long field_kb(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    long total = 0;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) total += std::atol(line.c_str() + key.size());
    }
    return total;
}

bool has_content(Display* dpy, int width, int height) {
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!img) return false;
    std::set<unsigned long> colours;
    // Looks at every second pixel in both directions and stops at the fourth colour, so a painted
    // screen is recognised early.
    for (int y = 0; y < height && colours.size() < 4; y += 2)
        for (int x = 0; x < width && colours.size() < 4; x += 2) colours.insert(XGetPixel(img, x, y));
    XDestroyImage(img);
    return colours.size() >= 4;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qb_bench_first_paint <settle-ms> <program> [args...]\n");
        return 2;
    }
    const int settle_ms = std::atoi(argv[1]);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "qb_bench_first_paint: no X display\n");
        return 1;
    }
    const int width = std::min(1280, DisplayWidth(dpy, DefaultScreen(dpy)));
    const int height = std::min(800, DisplayHeight(dpy, DefaultScreen(dpy)));
    // Content already there would be taken for the program's first paint.
    if (has_content(dpy, width, height)) {
        std::fprintf(stderr, "qb_bench_first_paint: the screen is not blank before the start\n");
        return 1;
    }

    // Taken before the fork, so creating the process and loading the program are part of the
    // figure.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        // Leaves the forked copy without running the parent's exit handlers. The parent sees it as
        // a program that ended before painting.
        _exit(127);
    }
    double first_paint_ms = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        if (has_content(dpy, width, height)) {
            first_paint_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "qb_bench_first_paint: the program ended before painting\n");
            return 1;
        }
        // The pause and the time for one capture limit how finely the moment is measured.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (first_paint_ms < 0) {
        kill(child, SIGKILL);
        std::fprintf(stderr, "qb_bench_first_paint: no content within 60 s\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    long rss = 0, pss = 0;
    for (int pid : tree_of(child)) {
        // Resident memory counts a shared page in every process that maps it, while Pss divides it
        // among them, so the Pss sum does not count shared pages twice.
        rss += field_kb("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
        pss += field_kb("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
    }
    // Listed before the program is told to end, because its children then get another parent and
    // could not be found from it.
    auto tree = tree_of(child);
    kill(child, SIGTERM);
    int status;
    // Allows about 5 seconds (500 times 10 ms) for an orderly end before everything on the list is
    // killed.
    for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) != child; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int pid : tree) kill(pid, SIGKILL);
    waitpid(child, &status, WNOHANG);
    // Let the display clear before the next run.
    for (int i = 0; i < 500 && has_content(dpy, width, height); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XCloseDisplay(dpy);
    std::printf("first_paint_ms=%.1f rss_kb=%ld pss_kb=%ld\n", first_paint_ms, rss, pss);
    return 0;
}
