// The consent manager: the stored answer and its announcement, the window's buttons,
// and the geolocation check against real HTTPS servers on 127.0.0.1 that the test
// starts with certificates it makes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kits/tls_test_server.h"
#include "monetization/gdpr_manager.h"
#include "platform/core/key_value_store.h"
#include "platform/core/url_opener.h"
#include "support/runtime_test.h"

namespace lifespan::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Opens a one-object consent scene and checks what ends up in the key-value store, the window and
// the log. The geolocation tests start a local server, write its address and authority to
// services.json, open the scene and step frames until the check is over. That order matters,
// because the check must find its host configured when it begins. The stored number is the main
// result: 1 for consent, 2 for refusal, 0 for no answer yet. Timeouts of one second and a cap of
// 262144 bytes are set in the scene, and the tests below count on them.
constexpr const char* kScene = R"({"objects": [
  {"name": "Consent", "components": [{"type": "GDPRManager", "UI_Consent_GO": "Consent/Window",
     "geoConnectTimeout": 1, "geoTimeout": 1, "geoMaxAnswerBytes": 262144}],
   "children": [{"name": "Window"}]}]})";

class GDPRManagerTest : public RuntimeTest {
 protected:
  GDPRManager& open() {
    scene(kScene);
    return *GDPRManager::Instance();
  }
  // A missing key reads as 0, so a deleted answer and one never given look alike.
  int stored() { return rt.store().getInt("Key_ConsentUserResponse", 0); }
  bool windowShown() { return rt.find("Consent/Window")->activeSelf(); }
  // Replaces the whole file, so settings from an earlier call are gone. The values go into the
  // JSON unescaped and must not contain quotes or backslashes. A failed write ends this helper,
  // not the test that called it.
  void configure(const std::string& host, const std::string& ca) {
    ASSERT_TRUE(rt.files().writeAtomic("services.json",
                                       R"({"GEO_SERVICE_HOST":")" + host + R"(","GEO_SERVICE_CA_FILE":")" + ca + R"("})"));
  }
  // Frames in real time until the check has ended; the longest frame, in seconds.
  double runCheck(GDPRManager& m, double limitSeconds = 5) {
    double longest = 0;
    auto end = Clock::now() + std::chrono::duration<double>(limitSeconds);
    // One frame runs before checking() is asked, so a check that begins in that frame is still
    // waited for. The loop also ends at the time limit, which is why callers test checking()
    // themselves.
    do {
      auto t0 = Clock::now();
      rt.step(1.0f / 60);
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - t0).count());
      // Slept outside the timed part, so the pause gives the network real time without counting
      // towards the longest frame.
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    } while (m.checking() && Clock::now() < end);
    return longest;
  }
};

// Consent is assumed while ConsentAsked() is still false, so the two must be read separately. The
// list of announcements holds just the two answers: opening the window announces nothing.
TEST_F(GDPRManagerTest, TheAnswerIsStoredAnnouncedAndReadBack) {
  GDPRManager& m = open();
  EXPECT_FALSE(m.ConsentAsked());
  EXPECT_TRUE(m.HasConsent()) << "a fresh install assumes consent by default";
  std::vector<bool> told;
  Connection c = GDPRConsent::OnConsentStateReady().subscribe([&](bool v) { told.push_back(v); });
  m.AskConsent();
  EXPECT_TRUE(windowShown());
  m.SetConsent(false);
  EXPECT_FALSE(windowShown());
  EXPECT_EQ(stored(), 2);
  EXPECT_FALSE(m.HasConsent());
  EXPECT_TRUE(m.ConsentAsked());
  m.SetConsent(true);
  EXPECT_EQ(stored(), 1);
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

TEST_F(GDPRManagerTest, ThePrivacyPolicyOpensOnTheConfiguredSiteOnly) {
  GDPRManager& m = open();
  m.LearnMore();
  EXPECT_TRUE(rt.system<UrlOpener>().opened().empty());
  EXPECT_TRUE(Log::contains(LogLevel::Error, "LearnMore: no privacy-policy site is configured (PRIVACY_SITE names a host)"));
  ASSERT_TRUE(rt.files().writeAtomic("services.json", R"({"PRIVACY_SITE":"evil.example/x?y="})"));
  m.LearnMore();
  EXPECT_TRUE(rt.system<UrlOpener>().opened().empty()) << "a site setting cannot carry a path";
  ASSERT_TRUE(rt.files().writeAtomic("services.json", R"({"PRIVACY_SITE":"maker.example"})"));
  m.LearnMore();
  EXPECT_EQ(rt.system<UrlOpener>().opened(), (std::vector<std::string>{"https://maker.example/privacy"}));
}

// A skipped check leaves 0, unlike a country that needs no consent, which stores 1.
TEST_F(GDPRManagerTest, WithNoHostConfiguredTheCheckIsSkippedWithOneLine) {
  open();
  frames(2);
  EXPECT_TRUE(Log::contains("Geolocation check skipped: no service host is configured (GEO_SERVICE_HOST)"));
  EXPECT_EQ(stored(), 0);
}

class GeolocationTest : public GDPRManagerTest {
 protected:
  // Runs once for the whole suite, so the openssl tool is not started again for each test. The
  // process id in the directory name keeps test programs running side by side out of each other's
  // files.
  static void SetUpTestSuite() {
    certDir_ = new std::string(::testing::TempDir() + "/lifespan-certs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(*certDir_);
    certs_ = new TestCertificates(makeTestCertificates(*certDir_));
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    // With an error code passed in, a directory that cannot be removed does not throw out of the
    // tear-down.
    std::filesystem::remove_all(*certDir_, ec);
    delete certs_;
    delete certDir_;
  }
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so a machine without a working
    // openssl tool reports skips, not failures.
    if (!certs_->ok) GTEST_SKIP() << "the openssl tool could not make the test certificates";
  }
  static TestCertificates* certs_;
  static std::string* certDir_;
};
TestCertificates* GeolocationTest::certs_ = nullptr;
std::string* GeolocationTest::certDir_ = nullptr;

TEST_F(GeolocationTest, TheCountryCodeDecidesWhetherTheWindowOpens) {
  struct Case {
    const char* what;
    std::string body;
    int stored;
    bool window;
    const char* logged;
  };
  // The oversized body carries a valid US code, which would store 1 if it were parsed; the
  // expected 0 shows the whole answer is dropped. A null log text means the general failure line
  // is looked for instead.
  const Case cases[] = {
      {"France needs consent", R"({"status":"success","countryCode":"FR","query":"203.0.113.7","lat":48.8})", 0, true,
       "NEED CONSENT. SHOW WINDOW"},
      {"the United States do not", R"({"status":"success","countryCode":"US"})", 1, false, "CC = US"},
      {"Greece is EL in the table, not GR", R"({"countryCode":"GR"})", 1, false, "CC = GR"},
      {"a lower-case code does not match", R"({"countryCode":"fr"})", 1, false, "CC = fr"},
      {"garbage", "<html>not json</html>", 0, false, nullptr},
      {"a failed lookup", R"({"status":"fail","message":"private range"})", 0, false,
       "Could not get geo data: the answer has no country code"},
      {"100,000 levels deep", std::string(100000, '[') + std::string(100000, ']'), 0, false, nullptr},
      {"larger than the cap", R"({"countryCode":"US","pad":")" + std::string(300000, 'x') + R"("})", 0, false,
       "the answer is larger than 262144 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the 1 stored by the US case would still be there when the garbage case expects
    // 0. The log is cleared for the same reason.
    rt.store().deleteKey("Key_ConsentUserResponse");
    Log::clear();
    TestHttpsServer server(TestHttpsServer::Mode::Answer, certs_->cert, certs_->key, c.body);
    ASSERT_GT(server.port(), 0);
    configure(server.host(), certs_->ca.string());
    // The previous round's object goes first, so that the scene's names and Instance() lead to the
    // new manager.
    if (GameObject* old = rt.find("Consent")) rt.destroyImmediate(old);
    GDPRManager& m = open();
    runCheck(m);
    EXPECT_FALSE(m.checking());
    EXPECT_EQ(stored(), c.stored);
    EXPECT_EQ(windowShown(), c.window);
    if (c.logged) {
      bool found = false;
      for (auto& l : Log::lines()) found = found || l.text.find(c.logged) != std::string::npos;
      EXPECT_TRUE(found) << c.logged;
    }
    // Picks out the garbage and the deeply nested bodies, whose exact error text is left open: the
    // line just has to start with the common prefix.
    if (!c.window && c.stored == 0 && !c.logged) {
      bool found = false;
      for (auto& l : Log::lines()) found = found || l.text.rfind("Could not get geo data: ", 0) == 0;
      EXPECT_TRUE(found);
    }
    for (auto& l : Log::lines()) EXPECT_EQ(l.text.find("203.0.113.7"), std::string::npos) << "the address is logged";
  }
}

TEST_F(GeolocationTest, ASilentServerEndsWithinItsTimeoutAndNoFrameWaitsForIt) {
  TestHttpsServer server(TestHttpsServer::Mode::Silent, certs_->cert, certs_->key);
  configure(server.host(), certs_->ca.string());
  GDPRManager& m = open();
  auto t0 = Clock::now();
  double longest = runCheck(m);
  double took = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_FALSE(m.checking());
  EXPECT_LT(took, 1.0 + 0.1) << "the 1 s timeout plus 100 ms";
  // The lower bound shows that the timeout ended the check, not an early connection error.
  EXPECT_GT(took, 0.9);
  // A frame that blocked on the connection would take close to a second, far over the 16.7 ms
  // allowed.
  EXPECT_LT(longest, 1.0 / 60) << "a frame waited for the network";
  EXPECT_EQ(stored(), 0);
}

// The same authority signed this certificate, so its chain is good and the host name alone is
// wrong. The body would store 1 if it were accepted.
TEST_F(GeolocationTest, ACertificateForAnotherHostIsRefused) {
  TestHttpsServer server(TestHttpsServer::Mode::Answer, certs_->otherCert, certs_->otherKey, R"({"countryCode":"US"})");
  configure(server.host(), certs_->ca.string());
  GDPRManager& m = open();
  runCheck(m);
  EXPECT_EQ(stored(), 0) << "an answer from an unverified host was believed";
  bool refused = false;
  for (auto& l : Log::lines()) refused = refused || l.text.find("certificate") != std::string::npos;
  EXPECT_TRUE(refused);
}

// The reverse case: the name fits the host, but the signer is unknown to the client. Again a
// stored 1 would mean the US answer got through.
TEST_F(GeolocationTest, AnAuthorityNotTrustedIsRefused) {
  TestHttpsServer server(TestHttpsServer::Mode::Answer, certs_->cert, certs_->key, R"({"countryCode":"US"})");
  configure(server.host(), "");  // the system's authorities know nothing of the test's
  GDPRManager& m = open();
  runCheck(m);
  EXPECT_EQ(stored(), 0);
}

}  // namespace
}  // namespace lifespan::testing
