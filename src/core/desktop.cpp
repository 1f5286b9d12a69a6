/*
 * Holds the desktop rules that need no window toolkit: what tray clicks and second launches do,
 * how deep links are checked, and how launches and scheme registrations are written as bytes and
 * files. A link argument goes through normalise_url and a scheme check before DeepLinks stores it
 * as current, and DesktopRules then emits it to the pages. register_schemes writes icons, desktop
 * entry and mimeapps.list in that order and stops at the first error. encode_launch and
 * decode_launch are the two ends of one NUL-separated format and must change together.
 */
#include "core/desktop.h"

#include "base/files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qb {

namespace fs = std::filesystem;

// ---- tray and windows ---------------------------------------------------------

const std::vector<TrayMenuItem>& tray_menu() {
    static const std::vector<TrayMenuItem> menu = {
        {"open", "Open Quillarbent"},
        {"capture", "Capture Snapshot Now"},
        {"companion", "Player Notes Companion"},
        {"", ""},
        {"quit", "Quit"},
    };
    return menu;
}

const std::string& tray_tooltip() {
    static const std::string tooltip = "Quillarbent \u2014 Bankroll Tracker";
    return tooltip;
}

bool close_hides(const std::string& label) {
    // Window labels are compared exactly, so closing a window with another label does not hide it
    // under this rule.
    return label == "main";
}

void DesktopRules::show_and_focus_main() {
    windows_.show("main");
    windows_.set_focus("main");
}

void DesktopRules::on_tray_menu(const std::string& id) {
    if (id == "open") {
        show_and_focus_main();
    } else if (id == "capture") {
        emit_("capture-snapshot", nullptr);
        show_and_focus_main();
    } else if (id == "companion") {
        emit_("open-companion", nullptr);
    } else if (id == "quit") {
        process_.exit(0);
    }
}

void DesktopRules::deliver_startup_links() {
    // Nothing is cleared here, so a second call would emit the same links again.
    if (links_.current()) emit_("deep-link-received", *links_.current());
}

void DesktopRules::on_second_launch(const std::vector<std::string>& argv) {
    // The main window is shown even when the arguments hold no acceptable link, so a plain second
    // launch just brings it forward.
    if (auto urls = links_.apply_args(argv)) emit_("deep-link-received", *urls);
    show_and_focus_main();
}

// ---- deep links -----------------------------------------------------------------

namespace {

bool is_alpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

void percent_encode(std::string& out, unsigned char c) {
    static const char* hex = "0123456789ABCDEF";
    out += '%';
    // The high four bits give the first digit and the low four the second: 0x20 becomes "%20".
    out += hex[c >> 4];
    out += hex[c & 15];
}

}  // namespace

std::optional<std::string> normalise_url(const std::string& input) {
    // Trim leading and trailing C0 controls and spaces; drop tabs and newlines.
    std::size_t b = 0, e = input.size();
    while (b < e && static_cast<unsigned char>(input[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(input[e - 1]) <= 0x20) --e;
    std::string s;
    s.reserve(e - b);
    for (std::size_t i = b; i < e; ++i)
        if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') s += input[i];

    // A scheme must start with a letter, so relative addresses and file paths such as "/tmp/a" end
    // here.
    if (s.empty() || !is_alpha(static_cast<unsigned char>(s[0]))) return std::nullopt;
    std::size_t i = 1;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') break;
        ++i;
    }
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    std::string out;
    // Only the scheme is lowercased; the rest keeps its case. " QB:a b" comes out as "qb:a%20b".
    for (std::size_t k = 0; k < i; ++k) out += static_cast<char>(std::tolower(static_cast<unsigned char>(s[k])));
    out += ':';
    std::string rest = s.substr(i + 1);

    std::size_t pos = 0;
    if (rest.rfind("//", 0) == 0) {
        // Authority: up to the first '/', '?' or '#'. An opaque host may not hold
        // spaces or the characters forbidden in hosts.
        std::size_t end = rest.find_first_of("/?#", 2);
        if (end == std::string::npos) end = rest.size();
        std::string authority = rest.substr(2, end - 2);
        // The c <= 0x20 test must stay ahead of strchr, which would also match a zero byte against
        // the string's terminator.
        for (unsigned char c : authority)
            if (c <= 0x20 || c == 0x7F || std::strchr("<>^|[]\\", c)) return std::nullopt;
        out += "//" + authority;
        pos = end;
    }
    for (; pos < rest.size(); ++pos) {
        unsigned char c = static_cast<unsigned char>(rest[pos]);
        // Works byte by byte, so a two-byte UTF-8 character gives two escapes. "%" is copied as it
        // stands, which keeps existing escapes from being encoded twice.
        if (c < 0x20 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`' || c >= 0x7F)
            percent_encode(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::optional<std::vector<std::string>> deep_link_from_args(const std::vector<std::string>& args,
                                                            const std::vector<std::string>& schemes) {
    // args[0] is the program, so a link counts only when it is the sole argument; any further one
    // makes the whole launch not a link.
    if (args.size() != 2) return std::nullopt;
    auto url = normalise_url(args[1]);
    if (!url) return std::nullopt;
    // normalise_url's result always holds a colon, so find succeeds. The scheme is lowercase by
    // now, so an entry in schemes with capitals would never match.
    std::string scheme = url->substr(0, url->find(':'));
    if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return std::nullopt;
    return std::vector<std::string>{*url};
}

std::optional<std::vector<std::string>> DeepLinks::apply_args(const std::vector<std::string>& args) {
    auto urls = deep_link_from_args(args, schemes_);
    // A launch without a valid link leaves the earlier current link in place.
    if (urls) current_ = urls;
    return urls;
}

// ---- URL-scheme registration ----------------------------------------------------

std::string quote_exec_arg(const std::string& arg) {
    // Escaping happens in two passes, and their order matters. For a$b the first pass gives "a\$b"
    // with its quotes, and the second doubles the backslash to "a\\$b"; a reader undoes them in
    // reverse.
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

bool has_control_chars(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::optional<std::string> write_public_file(const fs::path& path, const std::string& content) {
    return write_file_atomic(path, content, 0644, FolderMode::Keep);
}

}  // namespace

std::optional<std::string> register_schemes(const SchemeRegistration& reg) {
    if (reg.executable.empty() || reg.executable[0] != '/') return "the executable path is not absolute";
    // A newline in the path would otherwise end the Exec line and start a new key in the entry.
    if (has_control_chars(reg.executable)) return "the executable path holds control characters";
    const std::string desktop_name = reg.identifier + ".desktop";

    // The icons first, so the entry never names an icon that is not there.
    for (const auto& [size, png] : reg.icons) {
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        if (auto err = write_public_file(
                fs::path(reg.data_home) / "icons" / "hicolor" / dim / "apps" / (reg.identifier + ".png"), png))
            return err;
    }

    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=" << reg.product_name << "\n"
          << "Exec=" << quote_exec_arg(reg.executable) << " %u\n";
    // Left out when no icons were given, as the entry would then name one this call did not write.
    if (!reg.icons.empty()) entry << "Icon=" << reg.identifier << "\n";
    entry << "Terminal=false\n"
          << "NoDisplay=true\n"
          << "MimeType=";
    for (const auto& s : reg.schemes) entry << "x-scheme-handler/" << s << ";";
    entry << "\n";
    if (auto err = write_public_file(fs::path(reg.data_home) / "applications" / desktop_name, entry.str())) return err;

    // Make it the default handler, keeping the rest of mimeapps.list.
    fs::path mimeapps = fs::path(reg.config_home) / "mimeapps.list";
    std::vector<std::string> lines;
    {
        std::ifstream in(mimeapps);
        // A missing file simply yields no lines, and the code below then builds the list from
        // nothing.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::vector<std::string> keys;
    for (const auto& s : reg.schemes) keys.push_back("x-scheme-handler/" + s);
    auto is_our_key = [&](const std::string& line) {
        auto eq = line.find('=');
        if (eq == std::string::npos) return false;
        // The whole text before "=" must equal a key, so a longer scheme that merely begins with
        // ours is left alone.
        return std::find(keys.begin(), keys.end(), line.substr(0, eq)) != keys.end();
    };
    std::vector<std::string> out;
    bool in_defaults = false, wrote_defaults = false;
    auto write_ours = [&] {
        for (const auto& k : keys) out.push_back(k + "=" + desktop_name);
        wrote_defaults = true;
    };
    // Copies the file line by line. Inside [Default Applications] old lines for our keys are
    // dropped, and the new ones go in once, at the end of that group; other groups keep their
    // lines even where the key is the same.
    for (const auto& line : lines) {
        if (!line.empty() && line[0] == '[') {
            // The next group header closes the defaults group, so our lines must be added before
            // that header is copied.
            if (in_defaults && !wrote_defaults) write_ours();
            in_defaults = line == "[Default Applications]";
            out.push_back(line);
            continue;
        }
        if (in_defaults && is_our_key(line)) continue;
        out.push_back(line);
    }
    // Covers a defaults group that runs to the end of the file, where no later header triggers the
    // write.
    if (in_defaults && !wrote_defaults) write_ours();
    if (!wrote_defaults) {
        // A blank line separates the new group from existing text, unless the file was empty or
        // already ends in one.
        if (!out.empty() && !out.back().empty()) out.push_back("");
        out.push_back("[Default Applications]");
        write_ours();
    }
    std::string content;
    for (const auto& l : out) content += l + "\n";
    return write_public_file(mimeapps, content);
}

// ---- single instance ---------------------------------------------------------------

std::string encode_launch(const Launch& launch) {
    std::string out = launch.cwd;
    // Each part is ended, not just separated, by a NUL, so empty arguments survive: cwd "/a" with
    // args "qb" and "" becomes "/a", NUL, "qb", NUL, NUL.
    out.push_back('\0');
    for (const auto& a : launch.args) {
        out += a;
        out.push_back('\0');
    }
    return out;
}

std::optional<Launch> decode_launch(const std::string& bytes) {
    // The required final NUL also guarantees that the find in the loop below succeeds for each
    // part.
    if (bytes.size() > kMaxLaunchBytes || bytes.empty() || bytes.back() != '\0') return std::nullopt;
    Launch launch;
    std::size_t start = 0;
    bool first = true;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        std::string part = bytes.substr(start, end - start);
        if (first) {
            launch.cwd = part;
            first = false;
        } else {
            // Checked before the push, so exactly kMaxLaunchArgs arguments are accepted and one
            // more rejects the whole message.
            if (launch.args.size() >= kMaxLaunchArgs) return std::nullopt;
            launch.args.push_back(part);
        }
        start = end + 1;
    }
    // A working directory alone is refused, so a Launch encoded without arguments does not decode.
    if (launch.args.empty()) return std::nullopt;
    return launch;
}

}  // namespace qb
