/*
 * Holds the host's desktop rules apart from any toolkit: tray clicks and menu ids become
 * HostControl calls, command lines become deep links, and URL schemes are registered in the user's
 * desktop files. The single-instance claim rests on binding a Unix socket: acquire() either wins
 * the bind or sends its launch to the holder, which reads it in acceptOne() and answers with one
 * byte. encodeLaunch() and decodeLaunch() define what travels between the two, so they must change
 * together.
 */
#include "desktop.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qb::desktop {

namespace fs = std::filesystem;

// ---- tray -------------------------------------------------------------------

const std::vector<MenuEntry> &trayMenu() {
  // The ids are matched as literals in handleTrayMenuEvent(), so a renamed id needs the same
  // change there. The pair of empty strings is the separator.
  static const std::vector<MenuEntry> menu = {
      {"open", "Open Quillarbent"},
      {"capture", "Capture Snapshot Now"},
      {"companion", "Player Notes Companion"},
      {"", ""},
      {"quit", "Quit"},
  };
  return menu;
}

const std::string &trayTooltip() {
  static const std::string tooltip = "Quillarbent \u2014 Bankroll Tracker";
  return tooltip;
}

void showAndFocusMain(HostControl &host) {
  host.showWindow("main");
  host.focusWindow("main");
}

void handleTrayIconEvent(HostControl &host, const TrayIconEvent &event) {
  if (event.kind == TrayIconEvent::Kind::Click && event.button == MouseButton::Left) showAndFocusMain(host);
}

void handleTrayMenuEvent(HostControl &host, const std::string &id) {
  if (id == "open") {
    showAndFocusMain(host);
  } else if (id == "capture") {
    host.emitToAll("capture-snapshot", "null");
    showAndFocusMain(host);
  } else if (id == "companion") {
    host.emitToAll("open-companion", "null");
  } else if (id == "quit") {
    host.exitApp(0);
  }
}

// ---- deep links ---------------------------------------------------------------

namespace {

bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

void percentEncode(std::string &out, unsigned char c) {
  static const char *hex = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 15];
}

}  // namespace

std::optional<std::string> normaliseUrl(const std::string &input) {
  // Trim leading and trailing C0 controls and spaces; drop tabs and newlines.
  size_t b = 0, e = input.size();
  while (b < e && static_cast<unsigned char>(input[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(input[e - 1]) <= 0x20) --e;
  std::string s;
  s.reserve(e - b);
  for (size_t i = b; i < e; ++i)
    if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') s += input[i];

  if (s.empty() || !isAlpha(static_cast<unsigned char>(s[0]))) return std::nullopt;
  size_t i = 1;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.') {
      ++i;
      continue;
    }
    break;
  }
  if (i >= s.size() || s[i] != ':') return std::nullopt;
  std::string out;
  for (size_t k = 0; k < i; ++k) out += static_cast<char>(std::tolower(static_cast<unsigned char>(s[k])));
  out += ':';
  std::string rest = s.substr(i + 1);

  size_t pos = 0;
  if (rest.rfind("//", 0) == 0) {
    // Authority: up to the first '/', '?' or '#'. An opaque host may not hold
    // spaces or the characters forbidden in hosts.
    size_t end = rest.find_first_of("/?#", 2);
    if (end == std::string::npos) end = rest.size();
    std::string authority = rest.substr(2, end - 2);
    for (unsigned char c : authority)
      if (c <= 0x20 || c == 0x7F || std::strchr("<>^|[]\\", c)) return std::nullopt;
    out += "//" + authority;
    pos = end;
  }
  for (; pos < rest.size(); ++pos) {
    unsigned char c = static_cast<unsigned char>(rest[pos]);
    // '%' is not in this set, so escapes already present stay as they are and a second pass
    // changes nothing. Bytes from 0x7F up are encoded one by one: UTF-8 C3 A9 becomes "%C3%A9".
    if (c < 0x20 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`' || c >= 0x7F)
      percentEncode(out, c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

std::optional<std::vector<std::string>> deepLinkFromArgs(const std::vector<std::string> &args,
                                                         const std::vector<std::string> &schemes) {
  if (args.size() != 2) return std::nullopt;
  auto url = normaliseUrl(args[1]);
  if (!url) return std::nullopt;
  // The scheme was lower-cased above, so entries in schemes must be lower-case to match. The ':'
  // is certain to be there, because normaliseUrl() refuses input without one.
  std::string scheme = url->substr(0, url->find(':'));
  if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return std::nullopt;
  return std::vector<std::string>{*url};
}

// ---- URL-scheme registration ----------------------------------------------------

std::string quoteExecArg(const std::string &arg) {
  // Two passes: a$b first becomes "a\$b" in double quotes, then each backslash is doubled, giving
  // "a\\$b". A literal backslash therefore ends up as four.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The Exec value is itself a string value, whose backslashes are escaped.
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

namespace {

// Writes a sibling file and renames it over the target, so a reader finds either the old content
// or the whole new one. Keeping both in one folder matters because rename() cannot cross file
// systems.
std::optional<std::string> writeFileAtomically(const fs::path &path, const std::string &content) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return "cannot create " + path.parent_path().string() + ": " + ec.message();
  fs::path tmp = path;
  tmp += ".tmp-" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + tmp.string();
    out << content;
    out.flush();
    if (!out) return "cannot write " + tmp.string();
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return "cannot replace " + path.string();
  }
  return std::nullopt;
}

// A newline in the path would end the Exec line early and start another one in the desktop entry.
bool hasControlChars(const std::string &s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

}  // namespace

// The desktop entry is written before mimeapps.list, so a failure there leaves the defaults
// untouched and not pointing at an entry that was never written.
std::optional<std::string> registerSchemes(const SchemeRegistration &reg) {
  if (reg.executable.empty() || reg.executable[0] != '/') return "the executable path is not absolute";
  if (hasControlChars(reg.executable)) return "the executable path holds control characters";
  const std::string desktopName = reg.identifier + ".desktop";

  std::ostringstream entry;
  // %u stands outside the quoted path and is replaced by the launcher with one URL, so the started
  // program sees two arguments, counting its own path, as deepLinkFromArgs() expects.
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << reg.productName << "\n"
        << "Exec=" << quoteExecArg(reg.executable) << " %u\n"
        << "Terminal=false\n"
        << "NoDisplay=true\n"
        << "MimeType=";
  for (const auto &s : reg.schemes) entry << "x-scheme-handler/" << s << ";";
  entry << "\n";
  if (auto err = writeFileAtomically(fs::path(reg.dataHome) / "applications" / desktopName, entry.str()))
    return err;

  // Make it the default handler, keeping the rest of mimeapps.list.
  fs::path mimeapps = fs::path(reg.configHome) / "mimeapps.list";
  std::vector<std::string> lines;
  {
    std::ifstream in(mimeapps);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  std::vector<std::string> keys;
  for (const auto &s : reg.schemes) keys.push_back("x-scheme-handler/" + s);
  auto isOurKey = [&](const std::string &line) {
    auto eq = line.find('=');
    if (eq == std::string::npos) return false;
    return std::find(keys.begin(), keys.end(), line.substr(0, eq)) != keys.end();
  };
  std::vector<std::string> out;
  // inDefaults follows the section being read; wroteDefaults makes sure that our keys go in once,
  // even if the section header occurs twice.
  bool inDefaults = false, wroteDefaults = false;
  auto writeOurs = [&] {
    for (const auto &k : keys) out.push_back(k + "=" + desktopName);
    wroteDefaults = true;
  };
  for (const auto &line : lines) {
    if (!line.empty() && line[0] == '[') {
      if (inDefaults && !wroteDefaults) writeOurs();
      inDefaults = line == "[Default Applications]";
      out.push_back(line);
      continue;
    }
    // Old values for our schemes are dropped only in this section; the same key under another
    // header stays.
    if (inDefaults && isOurKey(line)) continue;
    out.push_back(line);
  }
  if (inDefaults && !wroteDefaults) writeOurs();
  if (!wroteDefaults) {
    if (!out.empty() && !out.back().empty()) out.push_back("");
    out.push_back("[Default Applications]");
    writeOurs();
  }
  std::string content;
  for (const auto &l : out) content += l + "\n";
  return writeFileAtomically(mimeapps, content);
}

// ---- single instance ---------------------------------------------------------------

std::string encodeLaunch(const SingleInstance::Launch &launch) {
  // Every field is terminated, not just separated, so empty arguments survive: cwd "/work" with
  // "/bin/q" and "" ends in two NULs. A field must not hold a NUL itself, or it would decode as
  // two.
  std::string out = launch.cwd;
  out.push_back('\0');
  for (const auto &a : launch.args) {
    out += a;
    out.push_back('\0');
  }
  return out;
}

std::optional<SingleInstance::Launch> decodeLaunch(const std::string &bytes) {
  if (bytes.size() > SingleInstance::kMaxMessageBytes || bytes.empty() || bytes.back() != '\0') return std::nullopt;
  SingleInstance::Launch launch;
  size_t start = 0;
  bool first = true;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    std::string part = bytes.substr(start, end - start);
    if (first) {
      launch.cwd = part;
      first = false;
    } else {
      if (launch.args.size() >= SingleInstance::kMaxArgs) return std::nullopt;
      launch.args.push_back(part);
    }
    start = end + 1;
  }
  if (launch.args.empty()) return std::nullopt;
  return launch;
}

// path_ is built from dir_, not from the parameter, which has been moved from by then; dir_ must
// stay declared before path_. Nothing is claimed until acquire().
SingleInstance::SingleInstance(std::string runtimeDir, std::string name)
    : dir_(std::move(runtimeDir)), path_(dir_ + "/" + name + ".sock") {}

SingleInstance::~SingleInstance() { release(); }

namespace {

// Repeats until short writes add up to the whole message. MSG_NOSIGNAL turns a closed peer into an
// error return; without it SIGPIPE could end the process.
bool sendAll(int fd, const std::string &data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

int connectTo(const std::string &path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// bind() decides the claim, since only one socket can hold the path. If it is taken, a connection
// attempt tells a live holder, which gets the launch, from a dead one, whose file is removed
// before one more try.
SingleInstance::Outcome SingleInstance::acquire(const Launch &launch, std::string *error) {
  auto fail = [&](const std::string &msg) {
    if (error) *error = msg;
    return Outcome::Failed;
  };
  // Equal length is refused too, because the terminating NUL needs a byte; strncpy() would
  // otherwise cut the path short.
  if (path_.size() >= sizeof(sockaddr_un{}.sun_path)) return fail("socket path too long: " + path_);
  if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot create " + dir_ + ": " + std::strerror(errno));
  struct stat st{};
  if (::lstat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return fail(dir_ + " is not a folder of this user");
  if ((st.st_mode & 077) != 0 && ::chmod(dir_.c_str(), 0700) != 0) return fail("cannot restrict " + dir_);

  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0) {
      if (::listen(fd, 8) != 0) {
        ::close(fd);
        return fail(std::string("listen: ") + std::strerror(errno));
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      // The listener no longer blocks, which is what lets acceptOne() return nullopt when no
      // connection waits.
      listenFd_ = fd;
      return Outcome::Primary;
    }
    int bindErr = errno;
    ::close(fd);
    if (bindErr != EADDRINUSE) return fail(std::string("bind: ") + std::strerror(bindErr));
    int peer = connectTo(path_);
    if (peer >= 0) {
      // A running instance that hangs must not hang every later launch too.
      timeval tv{kHandOverTimeoutSeconds, 0};
      ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
      ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
      bool ok = sendAll(peer, encodeLaunch(launch));
      ::shutdown(peer, SHUT_WR);
      // Closing the write side gave acceptOne() the end of input it reads up to. One byte back
      // means the launch was decoded; 0 means closed without an answer.
      char ack;
      ssize_t n = ok ? ::recv(peer, &ack, 1, 0) : -1;
      ::close(peer);
      if (n == 1) return Outcome::HandedOver;
      return fail("the running instance did not answer");
    }
    // Nobody listens: a stale socket from a process that died. Replace it.
    ::unlink(path_.c_str());
  }
  return fail("cannot claim " + path_);
}

std::optional<SingleInstance::Launch> SingleInstance::acceptOne() {
  if (listenFd_ < 0) return std::nullopt;
  int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    ::close(fd);
    return std::nullopt;
  }
  // Limits each recv() to two seconds, so a peer that connects and goes silent cannot block the
  // caller for good.
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  std::string data;
  char buf[4096];
  while (true) {
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > kMaxMessageBytes) break;
  }
  auto launch = decodeLaunch(data);
  // Answers only after decoding, so HandedOver tells the later launch that its message was
  // understood.
  if (launch) sendAll(fd, "k");
  ::close(fd);
  return launch;
}

// Does nothing without a listener. That matters for an instance that handed over or failed: its
// destructor comes through here and must not remove the running one's socket file.
void SingleInstance::release() {
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlink(path_.c_str());
  }
}

}  // namespace qb::desktop
