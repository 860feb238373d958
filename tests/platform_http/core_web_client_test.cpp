// CoreWebClient against real local servers: downloads into files, the failure kinds, cancel, stall
// time-outs, a full disk, text requests with and without redirects, and TLS certificate checks.
#include "platform/http/CoreWebClient.h"
#include "platform/http/HttpTransferLoop.h"
#include "platform_http/LocalHttpServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Norvel::Web::CoreWebClient;
using Norvel::Web::DownloadProgress;
using Norvel::Web::WebErrorKind;
using Norvel::Web::WebRequest;
using Norvel::Web::WebResult;

namespace {

// Drives CoreWebClient against servers on the loopback interface and checks both the reported
// result and what is left on disk. Download tests mostly go through a helper that turns the
// completion callback into a future, so the test thread can wait for a transfer that runs in the
// background. Text tests use Send, which returns the result directly. The TLS test makes its own
// certificate and HTTPS server, and the last test awaits requests in a coroutine that moves on
// only while the test keeps calling Runtime::Frame.
constexpr auto kWait = std::chrono::seconds(20);

// Yields an empty string when the file cannot be opened, so a test that expects an empty file has
// to check its existence separately. Binary mode keeps the bytes as they are.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using test_support::TempDir;

// Runs one download to completion and returns its result.
struct Download {
  CoreWebClient client;
  // A promise gives out one future and takes one value, so a Download object is good for a single
  // Run.
  std::promise<WebResult> done;
  std::vector<DownloadProgress> progress;
  // Guards `progress` while the callback appends to it. The tests read the list without the lock,
  // which relies on Run having returned, after the completion callback.
  std::mutex progressMutex;

  explicit Download(int timeoutMs = 0) {
    // With the default 0 the client keeps its own time-out, which TimeoutBelowOneIsIgnored shows
    // to be 60000 ms.
    if (timeoutMs > 0) client.SetTimeout(timeoutMs);
    client.SetDownloadProgressChanged([this](const DownloadProgress& p) {
      std::lock_guard lock(progressMutex);
      progress.push_back(p);
    });
    client.SetDownloadFileCompleted([this](const WebResult& r) { done.set_value(r); });
  }
  WebResult Run(const std::string& url, const fs::path& to) {
    auto future = done.get_future();
    EXPECT_TRUE(client.DownloadFileAsync(url, to));
    EXPECT_EQ(future.wait_for(kWait), std::future_status::ready) << url;
    return future.get();
  }
};

class CoreWebClientTest : public ::testing::Test {
 protected:
  void SetUp() override { server.Start(); }
  testhttp::LocalHttpServer server;
  TempDir dir;
};

TEST_F(CoreWebClientTest, StreamsBodyIntoFileWithProgressAndHeaders) {
  const std::string body = testhttp::Payload(300 * 1024);
  server.Serve("/clip.mp4", body, "video/mp4");
  Download d;
  WebResult r = d.Run(server.Url("/clip.mp4"), dir.path() / "clip");
  ASSERT_TRUE(r.Succeeded()) << r.error->message;
  EXPECT_EQ(ReadFile(dir.path() / "clip"), body);
  EXPECT_EQ(r.response.statusCode, 200);
  EXPECT_EQ(r.response.GetHeader("content-type"), "video/mp4");
  EXPECT_EQ(d.client.StatusCode(), 200);
  EXPECT_EQ(d.client.ResponseHeader("Content-Type"), "video/mp4");
  EXPECT_FALSE(d.client.IsBusy());
  ASSERT_FALSE(d.progress.empty());
  EXPECT_EQ(d.progress.back().bytesReceived, static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(d.progress.back().totalBytesToReceive, static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(d.progress.back().progressPercentage, 100);
  // Byte counts must grow strictly, so reporting the same count twice, for example once more at
  // the end, fails here. With a single report there is nothing to compare.
  for (std::size_t i = 1; i < d.progress.size(); ++i)
    EXPECT_GT(d.progress[i].bytesReceived, d.progress[i - 1].bytesReceived);
}

TEST_F(CoreWebClientTest, EmptyBodyMakesEmptyFile) {
  server.Serve("/empty", "", "text/plain");
  Download d;
  WebResult r = d.Run(server.Url("/empty"), dir.path() / "empty");
  ASSERT_TRUE(r.Succeeded());
  // A body of zero bytes is a success, so the file must exist with size 0. Looking at the content
  // alone would not tell it from a missing file.
  ASSERT_TRUE(fs::exists(dir.path() / "empty"));
  EXPECT_EQ(fs::file_size(dir.path() / "empty"), 0u);
}

TEST_F(CoreWebClientTest, FailuresLeaveNoFileAndSayWhatHappened) {
  testhttp::ClosingServer closing;
  // A port that was just free: nobody listens there.
  int unusedPort;
  {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the kernel for a free one. getsockname
    // then writes the chosen port back into addr, in network byte order.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    unusedPort = ntohs(addr.sin_port);
    ::close(fd);
  }
  struct Case {
    std::string name;
    std::string url;
    WebErrorKind kind;
    long clientStatus;  // StatusCode() afterwards
  };
  // StatusCode() keeps whatever the server managed to say. A body cut off after 1000 of 5000 bytes
  // still leaves 200, because the headers had arrived, while a transfer without any answer leaves
  // 400. For a download even 304 is an Http error, since it brings no content for the file.
  const Case cases[] = {
      {"not found", server.Url("/status/404"), WebErrorKind::Http, 404},
      {"server error", server.Url("/status/500"), WebErrorKind::Http, 500},
      {"redirect not followed is no file", server.Url("/status/304"), WebErrorKind::Http, 304},
      {"shorter than announced", server.Url("/short/5000/1000"), WebErrorKind::Transfer, 200},
      {"closed without answer", closing.Url("/x"), WebErrorKind::Transfer, 400},
      {"connection refused", "http://127.0.0.1:" + std::to_string(unusedPort) + "/x", WebErrorKind::Transfer,
       400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Download d;
    const fs::path target = dir.path() / "out";
    WebResult r = d.Run(c.url, target);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->kind, c.kind);
    EXPECT_FALSE(r.error->message.empty());
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(d.client.StatusCode(), c.clientStatus);
    EXPECT_FALSE(fs::exists(target));
    // Only Http errors carry the status in `code`. Transfer errors carry curl's own number there,
    // such as 28 or 60 in the tests below.
    if (c.kind == WebErrorKind::Http) {
      EXPECT_EQ(r.error->code, c.clientStatus);
    }
  }
}

TEST_F(CoreWebClientTest, CancelStopsTransferAndRemovesPartialFile) {
  Download d;
  std::atomic<bool> asked{false};
  // Replaces the handler that Download installed, so d.progress stays empty in this test.
  d.client.SetDownloadProgressChanged([&](const DownloadProgress&) {
    // Progress may be reported again before the cancel takes effect; the exchange makes sure that
    // CancelAsync is called once. The call comes from inside the client's own callback, so the
    // client must not hold a lock there that CancelAsync needs.
    if (!asked.exchange(true)) d.client.CancelAsync();
  });
  const fs::path target = dir.path() / "partial";
  // The server sends 4000 of 100000 bytes and then holds the connection, so the transfer cannot
  // complete before the cancel. A cancelled result is a third outcome: it has no error, yet it
  // does not count as succeeded.
  WebResult r = d.Run(server.Url("/stall/100000/4000"), target);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.error.has_value());
  EXPECT_FALSE(r.Succeeded());
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(CoreWebClientTest, StalledBodyEndsWithTimeout) {
  Download d(1000);
  const fs::path target = dir.path() / "stalled";
  auto started = std::chrono::steady_clock::now();
  WebResult r = d.Run(server.Url("/stall/100000/4000"), target);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->kind, WebErrorKind::Transfer);
  EXPECT_EQ(r.error->code, 28);  // CURLE_OPERATION_TIMEDOUT
  // The clock starts before the request, and the bound lies 100 ms under the 1000 ms limit to
  // leave room for timer tolerance. It shows that the client did wait for the silent server
  // instead of giving up at once.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(CoreWebClientTest, FullDiskIsAnIoErrorWithItsCode) {
  server.Serve("/big", testhttp::Payload(64 * 1024), "application/octet-stream");
  const fs::path target = dir.path() / "full";
  fs::create_symlink("/dev/full", target);  // every write there fails with ENOSPC
  Download d;
  WebResult r = d.Run(server.Url("/big"), target);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->kind, WebErrorKind::Io);
  // For Io errors `code` is the errno value. Opening the target works here, because the link leads
  // to an existing device, so the failure comes from writing the data.
  EXPECT_EQ(r.error->code, ENOSPC);
  EXPECT_NE(r.error->message.find(target.string()), std::string::npos);
}

TEST_F(CoreWebClientTest, UnwritableDestinationIsAnIoError) {
  server.Serve("/a", "abc", "text/plain");
  Download d;
  // The parent folder does not exist and the client does not create it, so ENOENT comes from
  // opening the file, before any data could be written.
  WebResult r = d.Run(server.Url("/a"), dir.path() / "missing-folder" / "a");
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->kind, WebErrorKind::Io);
  EXPECT_EQ(r.error->code, ENOENT);
}

TEST_F(CoreWebClientTest, RefusesOtherSchemesAndASecondTransfer) {
  CoreWebClient client;
  // A refusal is told by the return value and LastError(), and leaves the client idle and ready
  // for the transfer below.
  EXPECT_FALSE(client.DownloadFileAsync("file:///etc/passwd", dir.path() / "x"));
  ASSERT_TRUE(client.LastError().has_value());
  EXPECT_EQ(client.LastError()->kind, WebErrorKind::Refused);
  EXPECT_FALSE(client.IsBusy());

  std::promise<WebResult> first;
  client.SetDownloadFileCompleted([&](const WebResult& r) { first.set_value(r); });
  // Ten of 1000 bytes arrive and then nothing, which keeps the client busy while the second call
  // is tried.
  ASSERT_TRUE(client.DownloadFileAsync(server.Url("/stall/1000/10"), dir.path() / "y"));
  EXPECT_TRUE(client.IsBusy());
  // The refused call must leave the running transfer and its completion callback alone: `first`
  // can be set only once, and its result is expected to be the cancel below.
  EXPECT_FALSE(client.DownloadFileAsync(server.Url("/status/200"), dir.path() / "z"));
  EXPECT_EQ(client.LastError()->kind, WebErrorKind::Refused);
  client.CancelAsync();
  // Taking the future after the cancel is fine, since a promise keeps a value that was set before
  // get_future.
  auto f = first.get_future();
  ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
  EXPECT_TRUE(f.get().cancelled);
}

TEST_F(CoreWebClientTest, DestroyingClientMidTransferCallsNothing) {
  std::atomic<int> calls{0};
  {
    // The inner scope destroys the client while the server still holds the response. The
    // destructor has to end the transfer without running the completion callback, whose captures
    // may be gone by then in other callers.
    CoreWebClient client;
    client.SetDownloadFileCompleted([&](const WebResult&) { ++calls; });
    ASSERT_TRUE(client.DownloadFileAsync(server.Url("/stall/1000/10"), dir.path() / "gone"));
  }
  // A later transfer on the same thread completes, so the cancelled one has been handled by then.
  CoreWebClient other;
  WebResult r = other.Send({.url = server.Url("/status/204")});
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(CoreWebClientTest, TextRequestsCarryMethodBodyHeadersAndRedirectMode) {
  // Echoes method, header and body in one line, so a single comparison shows that all three
  // arrived.
  server.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + "|" + req.get_header_value("X-Token") + "|" + req.body, "text/plain");
    res.set_header("X-Reply", "yes");
  });
  server.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/final");
  });
  server.Serve("/final", "landed", "text/plain");

  CoreWebClient client;
  WebResult post = client.Send({.method = "POST",
                                .url = server.Url("/echo"),
                                .headers = {{"X-Token", "t1"}, {"Content-Type", "application/json"}},
                                .body = R"({"a":1})"});
  ASSERT_TRUE(post.Succeeded());
  EXPECT_EQ(post.response.body, R"(POST|t1|{"a":1})");
  EXPECT_EQ(post.response.GetHeader("x-reply"), "yes");

  WebResult followed = client.Send({.url = server.Url("/moved")});
  ASSERT_TRUE(followed.Succeeded());
  EXPECT_EQ(followed.response.body, "landed");
  // After a redirect effectiveUrl names the address that gave the answer, not the one asked for.
  EXPECT_EQ(followed.response.effectiveUrl, server.Url("/final"));

  // With followRedirects off a 302 counts as success and its Location stays readable, whereas a
  // download treats the unfollowed 304 as an Http error.
  WebResult held = client.Send({.url = server.Url("/moved"), .followRedirects = false});
  ASSERT_TRUE(held.Succeeded());
  EXPECT_EQ(held.response.statusCode, 302);
  EXPECT_EQ(held.response.GetHeader("Location"), "/final");

  WebResult missing = client.Send({.url = server.Url("/status/404")});
  ASSERT_TRUE(missing.error.has_value());
  EXPECT_EQ(missing.error->kind, WebErrorKind::Http);
  EXPECT_EQ(missing.response.body, "status page");  // error bodies stay readable for text requests
}

TEST_F(CoreWebClientTest, OverallTimeLimitAndBodyLimitsEndTransfersWithTheirOwnErrors) {
  // One byte every 50 ms: never stalled, never done.
  server.server().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return sink.write("x", 1);
    });
  });
  server.Serve("/big", testhttp::Payload(5000), "application/octet-stream");
  server.Serve("/fits", testhttp::Payload(1000), "application/octet-stream");

  // The two limits are set apart on purpose: a byte every 50 ms never comes near the 5000 ms stall
  // time-out, so only the overall limit of 500 ms can end this transfer, after roughly ten bytes.
  Download slow(5000);
  slow.client.SetTransferTimeLimit(500);
  const auto started = std::chrono::steady_clock::now();
  WebResult r = slow.Run(server.Url("/trickle"), dir.path() / "slow");
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->code, Norvel::Web::WebError::kTimedOut);
  EXPECT_NE(r.error->message.find("longer than its limit of 500 ms"), std::string::npos) << r.error->message;
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(450));
  EXPECT_FALSE(fs::exists(dir.path() / "slow"));

  // The two paths reach the size limit differently. /big announces its 5000 bytes, so the length
  // alone exceeds 1000. /trickle is chunked and announces nothing, so the client has to count what
  // arrives; the eleventh byte passes the limit of 10, after about 550 ms.
  for (const std::string path : {"/big", "/trickle"}) {
    SCOPED_TRACE(path);
    Download big;
    big.client.SetMaxDownloadBytes(path == "/big" ? 1000 : 10);
    WebResult b = big.Run(server.Url(path), dir.path() / "big");
    ASSERT_TRUE(b.error.has_value());
    EXPECT_EQ(b.error->code, Norvel::Web::WebError::kTooLarge);
    EXPECT_NE(b.error->message.find("larger than the limit of"), std::string::npos) << b.error->message;
    EXPECT_FALSE(fs::exists(dir.path() / "big"));
  }
  Download fits;
  // The limit is inclusive: a body of exactly 1000 bytes passes.
  fits.client.SetMaxDownloadBytes(1000);
  EXPECT_TRUE(fits.Run(server.Url("/fits"), dir.path() / "fits").Succeeded());
  EXPECT_EQ(fs::file_size(dir.path() / "fits"), 1000u);

  // Text answers are held in memory and have a limit of their own, small by default.
  CoreWebClient client;
  // Same boundary for text: the body has 5000 bytes, so 4999 fails and 5000 is enough.
  WebResult text = client.Send({.url = server.Url("/big"), .maxBodyBytes = 4999});
  ASSERT_TRUE(text.error.has_value());
  EXPECT_EQ(text.error->code, Norvel::Web::WebError::kTooLarge);
  EXPECT_TRUE(client.Send({.url = server.Url("/big"), .maxBodyBytes = 5000}).Succeeded());
  EXPECT_EQ(WebRequest{}.maxBodyBytes, 16 * 1024 * 1024);
}

TEST(HttpHeaderLines, OnlyTheFinalResponsesWellFormedHeadersCount) {
  Norvel::Web::WebResponse response;
  bool sawStatusLine = false;
  // The lines are fed in one by one, with `response` and `sawStatusLine` carrying the state
  // between calls. The second status line starts the list afresh, which drops Location from the
  // 302. Blanks around a value are trimmed; lines with a blank or empty name, a space inside the
  // name or no colon are skipped. X-Empty stays, because an empty value is valid.
  for (const char* line : {"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "\r\n", "HTTP/2 200\r\n",
                           "Content-Type:  video/mp4 \r\n", " \r: no name\r\n", "bad name: v\r\n", ": empty\r\n",
                           "X-Empty:\r\n", "no colon\r\n", "\r\n"})
    Norvel::Web::detail::ReadHeaderLine(line, response, sawStatusLine);
  EXPECT_TRUE(sawStatusLine);
  EXPECT_EQ(response.headers,
            (Norvel::Web::HeaderList{{"Content-Type", "video/mp4"}, {"X-Empty", ""}}));
}

TEST_F(CoreWebClientTest, TimeoutBelowOneIsIgnored) {
  CoreWebClient client;
  EXPECT_EQ(client.timeout(), 60000);
  // Zero and negative values leave the current time-out in place; they neither switch it off nor
  // raise an error.
  client.SetTimeout(0);
  client.SetTimeout(-5);
  EXPECT_EQ(client.timeout(), 60000);
  client.SetTimeout(1500);
  EXPECT_EQ(client.timeout(), 1500);
}

// --- TLS -------------------------------------------------------------------------------------------

// Writes a fresh self-signed certificate for 127.0.0.1 and its key.
void MakeSelfSignedCertificate(const fs::path& certFile, const fs::path& keyFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  // ASSERT macros need a function returning void and leave only that function, so after a failure
  // here the caller still runs on, up to its check of tls.is_valid().
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, the version that allows the
  // extensions added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from one minute ago until an hour from now, so the certificate is already in force when
  // the client checks it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                             -1, 0);
  // Issuer equals subject, which together with signing by its own key makes the certificate
  // self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // The address in the alternative name lets the client match the certificate to 127.0.0.1.
  // CA:TRUE lets the same certificate stand as the authority when the test hands it over as the CA
  // file.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers the names, dates, key and extensions; changing
  // one of them afterwards would invalidate it.
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  FILE* c = std::fopen(certFile.c_str(), "w");
  PEM_write_X509(c, cert);
  std::fclose(c);
  FILE* k = std::fopen(keyFile.c_str(), "w");
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(k);
  // X509_set_pubkey took its own reference to the key, so certificate and key are both released
  // here.
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST(CoreWebClientTls, RejectsUntrustedCertificateAndAcceptsTrustedOne) {
  TempDir dir;
  const fs::path cert = dir.path() / "cert.pem", key = dir.path() / "key.pem";
  MakeSelfSignedCertificate(cert, key);
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  ASSERT_TRUE(tls.is_valid());
  // One request per connection, so stopping the server does not wait for a client that keeps its
  // connection open.
  tls.set_keep_alive_max_count(1);
  tls.Get("/secret", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  // Binding before the thread starts makes the port known for the URL; the thread then only
  // accepts connections.
  int port = tls.bind_to_any_port("127.0.0.1");
  std::thread t([&] { tls.listen_after_bind(); });
  testhttp::WaitUntilRunning(tls);
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/secret";

  CoreWebClient client;
  WebResult untrusted = client.Send({.url = url});
  ASSERT_TRUE(untrusted.error.has_value());
  EXPECT_EQ(untrusted.error->kind, WebErrorKind::Transfer);
  EXPECT_EQ(untrusted.error->code, 60);  // CURLE_PEER_FAILED_VERIFICATION

  // The setting is static, so it applies to every client in the process, and the client made
  // before the call picks it up too. It is reset right after the request to keep it from reaching
  // other tests.
  CoreWebClient::SetCertificateAuthorityFile(cert);
  WebResult trusted = client.Send({.url = url});
  CoreWebClient::SetCertificateAuthorityFile({});
  EXPECT_TRUE(trusted.Succeeded()) << (trusted.error ? trusted.error->message : "");
  EXPECT_EQ(trusted.response.body, "ok");

  // stop() makes listen_after_bind return, without which the join would block. The thread uses
  // `tls` by reference, so it has to end before the server is destroyed.
  tls.stop();
  t.join();
}

}  // namespace

// --- awaitable form --------------------------------------------------------------------------------

#include "engine/core/Runtime.h"
#include "platform/http/WebRequestTask.h"

namespace {

// `url` is taken by value so that the coroutine frame owns a copy; the caller passes a temporary
// that is gone before the first resume. `client` and `bodies` are references and must outlive the
// task. The second round shows that a client can be used again right after an awaited request.
engine::Task<void> FetchTwice(CoreWebClient& client, std::string url, std::vector<std::string>& bodies) {
  for (int i = 0; i < 2; ++i) {
    const WebRequest request{.url = url};  // named: see WebRequestTask.h
    WebResult r = co_await Norvel::Web::SendTask(client, request);
    EXPECT_TRUE(engine::MainThreadQueue::IsMainThread());
    bodies.push_back(r.Succeeded() ? r.response.body : "failed");
  }
}

TEST(CoreWebClientTask, AwaitedRequestsResumeOnTheMainThread) {
  testhttp::LocalHttpServer server;
  server.Serve("/hello", "hi", "text/plain");
  server.Start();
  const TempDir persistent;
  engine::RuntimeDef def;
  def.persistentDir = persistent.path();
  engine::Runtime runtime(def);
  CoreWebClient client;
  std::vector<std::string> bodies;
  auto handle = runtime.routines().Start(FetchTwice(client, server.Url("/hello"), bodies));
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  // The coroutine resumes on this thread, so the loop has to keep running frames for it to finish.
  // The short sleep leaves time for the network, and the deadline stops the loop after 20 seconds;
  // a task still unfinished then shows up as missing entries in `bodies`.
  while (runtime.routines().IsRunning(handle) && std::chrono::steady_clock::now() < deadline) {
    runtime.Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"hi", "hi"}));
  std::error_code ec;
  std::filesystem::remove_all(def.persistentDir, ec);
}

}  // namespace
