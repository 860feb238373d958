// The local Vopa server under abuse (bodies above its limit, many requests, slow clients) and what the
// Vopa source logs of a refused request: the advertising id masked and the server's answer cut.
#include "CrossPromoFixture.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace crosspromo_test {
namespace {

// Puts a local Vopa server under load and checks what it keeps, logs and cuts off, then checks
// what the Vopa source logs when a server refuses its queue request. LogLines gathers the server's
// log through a callback, under a mutex because the server may log from its own threads. The first
// two tests talk to the server directly, with an HTTP client and with raw sockets that never
// finish a request. The last one starts the whole service against a small server that answers 400
// with a huge body.
struct LogLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> Sink() {
    // The callback holds a pointer to this object, so the object must outlive the server. The
    // tests declare it before the server, and it is therefore destroyed after it.
    return [this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    };
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    // Hands over the lines and leaves the list empty in one locked step, so the next call returns
    // only what was logged since.
    return std::exchange(lines, {});
  }
};

TEST(VopaServer, LargeBodiesAre413AndOnlyTheLatestRequestsAreKeptAndLoggedInShort) {
  LogLines log;
  tools::VopaDevServer server(tools::VopaServerOptions{.creativesDir = SANDBASH_SOURCE_CREATIVES_DIR,
                                                       .log = log.Sink(),
                                                       .maxBodyBytes = 4096,
                                                       .keptRequests = 5,
                                                       .maxLoggedBody = 100});
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  httplib::Client client("127.0.0.1", server.port());
  // 5000 bytes against a limit of 4096.
  auto tooLarge = client.Post("/api/event", std::string(5000, 'x'), "application/json");
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->status, 413);
  for (int i = 0; i < 12; ++i) {
    auto r = client.Post("/api/event", R"({"n":)" + std::to_string(i) + "}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  const auto kept = server.Received();
  // Of the twelve requests numbered 0 to 11 the last five stay, oldest first: 7 to 11.
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept.front().body, R"({"n":7})");
  EXPECT_EQ(kept.back().body, R"({"n":11})");
  // Drops the lines of the event requests, so that the first line read below belongs to the queue
  // request.
  log.Take();
  const std::string idfa = "38400000-8cf0-11bd-b23e-10b96e40000d";
  // The padding keeps the body below 4096 bytes, so the 400 comes from the JSON check and not from
  // the size limit. The line break is made of real CR and LF bytes, as that part is not a raw
  // string.
  auto queued = client.Post("/api/queue",
                            R"({"idfa":")" + idfa + R"(","app_id":"com.x","ad_units":["banner"],"pad":")" +
                                std::string(3000, 'p') + "\r\nforged\"}",
                            "application/json");
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->status, 400) << "raw line breaks inside a JSON text make it no JSON object";
  // A refused request still counts as a queue request.
  EXPECT_EQ(server.QueueRequests(), 1);
  const auto lines = log.Take();
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    // The body is over 3000 bytes but only 100 of it may be logged, which leaves room for the rest
    // of the line. No line may hold a break, or one request could look like two log entries.
    EXPECT_LT(line.size(), 200u) << line;
    EXPECT_EQ(line.find(idfa), std::string::npos) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  }
  // The masked id is its first four characters followed by an ellipsis, spelled here as its three
  // UTF-8 bytes.
  EXPECT_NE(lines[0].find(R"("idfa":"3840)" "\xE2\x80\xA6"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("bytes)"), std::string::npos) << lines[0];
}

// Connects and sends the start of a request, then nothing more.
int SlowClient(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // The blank line that ends the headers is left out, so the server goes on waiting for more. The
  // minus one keeps the terminating zero byte from being sent.
  const char start[] = "POST /api/event HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ::send(fd, start, sizeof start - 1, MSG_NOSIGNAL);
  return fd;
}

TEST(VopaServer, SlowClientsAreCutOffAndDoNotTakeEveryWorker) {
  LogLines log;
  tools::VopaDevServer server(tools::VopaServerOptions{.creativesDir = SANDBASH_SOURCE_CREATIVES_DIR,
                                                       .log = log.Sink(),
                                                       .requestTimeout = std::chrono::milliseconds(300),
                                                       .workers = 4});
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  std::vector<int> slow;
  // Twelve clients meet four workers. Even if each held a worker for the full 300 ms, three rounds
  // would take about 0.9 s, far below the 20 s the real client waits.
  for (int i = 0; i < 12; ++i) slow.push_back(SlowClient(server.port()));
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(20, 0);
  auto r = client.Post("/api/event", "{}", "application/json");
  ASSERT_TRUE(r) << "every worker stayed taken";
  EXPECT_EQ(r->status, 200);
  // The slow connections were closed by the server.
  for (int fd : slow) {
    ASSERT_GE(fd, 0);
    // Bounds each read, so a connection left open gives -1 here instead of hanging the test.
    timeval wait{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buf[512];
    ssize_t n = 0;
    // Reads past any answer the server sent before closing; 0 then means an orderly close.
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
    }
    EXPECT_EQ(n, 0) << "the connection was left open";
    ::close(fd);
  }
}

TEST_F(CrossPromoTest, ABadRequestIsLoggedWithTheAdvertisingIdMaskedAndTheAnswerCut) {
  httplib::Server bad;
  std::mutex mutex;
  std::string body;
  // One answer per connection, so no idle connection holds up the stop below.
  bad.set_keep_alive_max_count(1);
  bad.Post("/api/queue", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      body = req.body;
    }
    res.status = 400;
    // 1048576 letters plus 15 bytes of line break and text give the 1048591 expected in the log.
    res.set_content(std::string(1 << 20, 'e') + "\r\nX-Injected: 1", "text/plain");
  });
  const int port = bad.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // The port is bound before the thread starts, so it is already known. The wait that follows
  // makes sure the server is really running before anything uses or stops it.
  std::thread thread([&] { bad.listen_after_bind(); });
  while (!bad.is_running()) std::this_thread::yield();
  StoreConsent(ConsentType::AdvertisingIdentifier, ConsentStatus::Granted);
  Start(Config({{"serviceUrl", "http://127.0.0.1:" + std::to_string(port) + "/"}}));
  // Kept in a variable instead of asserted at once: a failed ASSERT would leave the test with the
  // thread still joinable, and destroying such a thread ends the program.
  const bool logged = PumpUntil([&] { return Logged("Request sent:"); });
  bad.stop();
  thread.join();
  ASSERT_TRUE(logged);
  std::string idfa;
  {
    std::lock_guard lock(mutex);
    idfa = nlohmann::json::parse(body).value("idfa", std::string());
  }
  // An empty id would be found in every line and make the checks below meaningless.
  ASSERT_GT(idfa.size(), 8u) << body;
  for (const auto& line : rt.console.lines()) {
    if (line.text.find("Request sent:") == std::string::npos) continue;
    EXPECT_EQ(line.text.find(idfa), std::string::npos) << "the id in full";
    EXPECT_NE(line.text.find(idfa.substr(0, 4) + "\xE2\x80\xA6"), std::string::npos);
    EXPECT_LT(line.text.size(), 2000u);
    EXPECT_NE(line.text.find("(1048591 bytes)"), std::string::npos);
    EXPECT_EQ(line.text.find("\r\nX-Injected"), std::string::npos);
  }
}

}  // namespace
}  // namespace crosspromo_test
