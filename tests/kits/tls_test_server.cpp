/*
 * Provides a small HTTPS server on the loopback address and the certificates to run it with, so
 * that client code can be tested without a network. The openssl command makes a throwaway
 * authority and two server certificates signed by it, one for the local address and one for
 * another host. The server then answers each request with the same body from a single background
 * thread, one connection at a time. In silent mode it accepts connections and says nothing.
 * Construction starts the thread last and destruction joins it first, because the thread uses the
 * socket and the TLS context.
 */
#include "kits/tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace lifespan::testing {

namespace {

// The command's output is discarded, so a caller learns only whether it exited with status zero.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

TestCertificates makeTestCertificates(const std::filesystem::path& dir) {
  TestCertificates c;
  c.ca = dir / "ca.pem";
  c.cert = dir / "server.pem";
  c.key = dir / "server.key";
  c.otherCert = dir / "other.pem";
  c.otherKey = dir / "other.key";
  const std::string d = dir.string();
  // Makes a key and a request, then has the authority sign the request. The name decides the file
  // names, so "server" yields server.key and server.pem, which must match the paths set above.
  auto sign = [&](const std::string& name, const std::string& subject, const std::string& san) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before openssl reads it.
    std::ofstream(dir / (name + ".ext")) << "subjectAltName=" << san << "\n";
    return run("openssl req -newkey rsa:2048 -nodes -keyout " + d + "/" + name + ".key -subj /CN=" + subject + " -out " +
               d + "/" + name + ".csr") &&
           run("openssl x509 -req -in " + d + "/" + name + ".csr -CA " + d + "/ca.pem -CAkey " + d +
               "/ca.key -CAcreateserial -days 2 -sha256 -extfile " + d + "/" + name + ".ext -out " + d + "/" + name +
               ".pem");
  };
  // The authority comes first because both signings need its key, and the chain stops at the first
  // failure. Both certificates have the same issuer, so the second one can be rejected only for
  // its host name.
  c.ok = run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + "/ca.key -subj /CN=LifespanTestCA -days 2 -out " +
             d + "/ca.pem") &&
         sign("server", "127.0.0.1", "IP:127.0.0.1,DNS:localhost") &&
         sign("other", "other.example", "DNS:other.example");
  return c;
}

TestHttpsServer::TestHttpsServer(Mode mode, const std::filesystem::path& cert, const std::filesystem::path& key,
                                 std::string body)
    : mode_(mode), body_(std::move(body)) {
  // A client that hangs up (refusing the certificate) must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    return;
  }
  // Stored only once the certificate and key have loaded. After a failed load the member stays
  // unset, and no socket or thread is created.
  ctx_ = ctx;
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one and getsockname reads it back. Tests
  // running side by side therefore do not compete for a fixed port.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  port_ = ntohs(a.sin_port);
  // Started last, because serve reads the socket and the context without waiting for them.
  thread_ = std::thread([this] { serve(); });
}

TestHttpsServer::~TestHttpsServer() {
  // The order matters: the flag ends the loop, the join waits for it, and only then may the socket
  // and the context go. After a failed construction there is no thread to join.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void TestHttpsServer::serve() {
  std::vector<int> held;  // the silent server keeps its connections open, unanswered
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms limit brings the loop back to check the stop flag even if nobody connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    // The client's connection succeeds but its handshake is never answered, so the client must
    // give up through its own time limit.
    if (mode_ == Mode::Silent) {
      held.push_back(fd);
      continue;
    }
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    // Fails when the client refuses the certificate; the connection is then just cleaned up and
    // the next one is served.
    if (SSL_accept(ssl) == 1) {
      std::string request;
      char buf[2048];
      // Reads up to the blank line that ends the headers, which may take several reads. What was
      // asked for is not examined, as the answer is the same.
      while (request.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, size_t(n));
      }
      std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(body_.size()) + "\r\n\r\n" + body_;
      // A write may take less than it was offered, so the loop goes on from what was sent. An
      // answer of 40000 bytes needs at least three writes: 16384, 16384 and 7232.
      for (size_t sent = 0; sent < answer.size();) {
        int n = SSL_write(ssl, answer.data() + sent, int(std::min<size_t>(answer.size() - sent, 16384)));
        if (n <= 0) break;
        sent += size_t(n);
      }
      SSL_shutdown(ssl);
    }
    // SSL_set_fd does not hand over the descriptor, so freeing the session leaves it open and it
    // is closed separately.
    SSL_free(ssl);
    ::close(fd);
  }
  // The silent connections are let go only when the server stops; closing them sooner would give
  // the client an answer of a kind.
  for (int fd : held) ::close(fd);
}

}  // namespace lifespan::testing
