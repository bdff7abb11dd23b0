#pragma once
// Local HTTPS servers for tests, on 127.0.0.1 with certificates the test makes: one
// that answers every request with a fixed body, and one that accepts and never says a
// word. The certificates come from the openssl tool.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace lifespan::testing {

struct TestCertificates {
  std::filesystem::path ca;                   // the authority the client is told to trust
  std::filesystem::path cert, key;            // for 127.0.0.1 and localhost
  std::filesystem::path otherCert, otherKey;  // for other.example, signed by the same authority
  bool ok = false;
};
TestCertificates makeTestCertificates(const std::filesystem::path& dir);

class TestHttpsServer {
 public:
  enum class Mode { Answer, Silent };
  TestHttpsServer(Mode mode, const std::filesystem::path& cert, const std::filesystem::path& key, std::string body = "");
  ~TestHttpsServer();
  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void serve();

  Mode mode_;
  std::string body_;
  void* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace lifespan::testing
