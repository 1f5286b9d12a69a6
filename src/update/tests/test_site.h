// A throw-away installation for updater tests: <root>/app/quillarbent stands
// for the running program, <root>/tmp receives the private download folders.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fixtures.h"
#include "update/updater.h"

namespace qb::update::test {

struct InstallSite {
    InstallSite() {
        std::string tmpl = (std::filesystem::path(::testing::TempDir()) / "qb-update-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a test folder");
        root = tmpl;
        std::filesystem::create_directories(root / "tmp");
        std::filesystem::create_directories(root / "app");
        program = root / "app" / "quillarbent";
        std::ofstream(program, std::ios::binary) << "the running program";
        std::filesystem::permissions(program, std::filesystem::perms(0755));
    }
    ~InstallSite() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    InstallSite(const InstallSite&) = delete;
    InstallSite& operator=(const InstallSite&) = delete;

    std::filesystem::path root, program;
};

// Settings that trust the test authority and use the site's temp folder.
inline UpdaterSettings testSettings(const std::string& endpoint, const InstallSite& site) {
    UpdaterSettings s;
    s.endpoint = endpoint;
    s.publicKey = toBase64(fixture("key.pub"));
    s.currentVersion = "0.4.17";
    s.platform = "linux-x86_64";
    s.https.caFile = (fixtureDir() / "ca.crt").string();
    s.tempRoot = site.root / "tmp";
    return s;
}

}  // namespace qb::update::test
