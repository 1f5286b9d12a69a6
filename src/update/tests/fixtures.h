// Test material made by make_fixtures.sh (ctest runs it first and passes its
// folder in QB_UPDATE_FIXTURES).
#pragma once

#include "base/base64.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qb::update::test {

// Loads the generated test material and reshapes it for single tests, with Base64 in both
// directions and access to signature texts by line. fixture() goes through fixtureDir() on each
// call, so an unset variable or a folder without its "ready" entry raises an exception that says
// how to run the tests.
inline std::filesystem::path fixtureDir() {
    const char* dir = std::getenv("QB_UPDATE_FIXTURES");
    if (!dir || !std::filesystem::exists(std::filesystem::path(dir) / "ready"))
        throw std::runtime_error(
            "QB_UPDATE_FIXTURES must name a folder made by make_fixtures.sh (run the tests with ctest)");
    return dir;
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string fixture(const std::string& name) {
    return readFile(fixtureDir() / name);
}

inline std::string toBase64(const std::string& bytes) {
    return qb::base64_encode(bytes);
}

inline std::string fromBase64(const std::string& text) {
    auto bytes = qb::base64_decode(text);
    if (!bytes) throw std::runtime_error("bad Base64 in a fixture");
    return *bytes;
}

// Replaces line `index` (0-based) of a .minisig text.
inline std::string withLine(const std::string& sig, int index, const std::string& line) {
    std::istringstream in(sig);
    std::string out, l;
    // getline drops the newline and one is added back, so the result ends in a newline even if the
    // input did not: "a\nb" with index 1 and "c" gives "a\nc\n". An index past the end replaces
    // nothing.
    for (int i = 0; std::getline(in, l); ++i) out += (i == index ? line : l) + "\n";
    return out;
}

// Returns the line without its newline. An index past the end gives an empty string, the same as
// an empty line would.
inline std::string lineOf(const std::string& sig, int index) {
    std::istringstream in(sig);
    std::string l;
    for (int i = 0; std::getline(in, l); ++i)
        if (i == index) return l;
    return {};
}

}  // namespace qb::update::test
