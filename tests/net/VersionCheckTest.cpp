// The version check through libcurl against local servers: plain HTTP, HTTPS with a
// self-signed certificate made here by openssl (refused unless trusted), and no server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "io/TempDir.h"
#include "net/HttpTestServer.h"
#include "net/VersionCheck.h"

namespace {

using httptest::CTestServer;
using kiln::net::checkVersion;
using kiln::net::EVC_CURRENT;
using kiln::net::EVC_FAILED;
using kiln::net::EVC_OUTDATED;

class VersionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        httptest::writeFile(dir / "current.html", "<p>latest: \"1.2.3\"</p>");
        httptest::writeFile(dir / "unquoted.html", "<p>latest: 1.2.3</p>");
    }
    marrow::test::TempDir dir;
};

TEST_F(VersionCheck, PlainHttpFindsOnlyTheQuotedVersion) {
    CTestServer server = CTestServer::files(dir.path());
    ASSERT_GT(server.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(checkVersion("1.2.3", base + "/current.html"), EVC_CURRENT);
    EXPECT_EQ(checkVersion("1.2.3", base + "/unquoted.html"), EVC_OUTDATED);
    EXPECT_EQ(checkVersion("1.2", base + "/current.html"), EVC_OUTDATED); // "1.2" is not quoted there
    // A missing page is a page without the version.
    EXPECT_EQ(checkVersion("1.2.3", base + "/missing.html"), EVC_OUTDATED);
}

TEST_F(VersionCheck, NoServerOrAnotherSchemeIsAFailure) {
    EXPECT_EQ(checkVersion("1", "http://127.0.0.1:" + std::to_string(httptest::closedPort()) + "/v"), EVC_FAILED);
    EXPECT_EQ(checkVersion("1", "file:///etc/hostname"), EVC_FAILED);
    EXPECT_EQ(checkVersion("1", "not a url"), EVC_FAILED);
}

TEST_F(VersionCheck, SilentServerIsBoundedByTheTimeOut) {
    CTestServer server = CTestServer::scripted();
    ASSERT_GT(server.port(), 0);
    kiln::net::SVersionCheckOptions options;
    options.totalTimeoutMs = 500;
    EXPECT_EQ(checkVersion("1", "http://127.0.0.1:" + std::to_string(server.port()) + "/silent", options), EVC_FAILED);
    // A body over the size limit fails the same way.
    options.maxBytes = 1000;
    options.totalTimeoutMs = 10000;
    EXPECT_EQ(checkVersion("1", "http://127.0.0.1:" + std::to_string(server.port()) + "/ok/5000", options), EVC_FAILED);
}

TEST_F(VersionCheck, HttpsVerifiesThePeer) {
    const std::string cert = dir / "cert.pem", key = dir / "key.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                                key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl is needed (scripts/install-deps.sh)";
    CTestServer server = CTestServer::tls(cert, key, dir.path());
    ASSERT_GT(server.port(), 0);
    const std::string base = "https://127.0.0.1:" + std::to_string(server.port());

    // Self-signed and not trusted: refused, which counts as no answer at all.
    EXPECT_EQ(checkVersion("1.2.3", base + "/unquoted.html"), EVC_FAILED);

    // Trusted: the page is read and believed.
    kiln::net::SVersionCheckOptions trusted;
    trusted.caFile = cert;
    EXPECT_EQ(checkVersion("1.2.3", base + "/unquoted.html", trusted), EVC_OUTDATED);
    EXPECT_EQ(checkVersion("1.2.3", base + "/current.html", trusted), EVC_CURRENT);

    // Trusted but for another name: refused.
    EXPECT_EQ(checkVersion("1.2.3", "https://localhost:" + std::to_string(server.port()) + "/current.html", trusted),
              EVC_FAILED);
}

} // namespace
