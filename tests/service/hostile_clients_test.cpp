// The real program under the attacks a hostile client on 127.0.0.1 can make: connection floods,
// unbounded heads and bodies, slow clients, clients that never read their answers, other methods,
// a second service on a taken port. After
// each the service is alive, answers a normal request, and its memory, mappings and threads stay
// within the stated bounds.
#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "service/net/port_holder.hpp"
#include "tests/service/service_test_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/loopback_exchange.hpp"
#include "tests/support/sanitizer_allowances.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}


// What the peer sends until it closes, is quiet for the time given, or has sent a whole head.
std::string readAll(int fd, int quietMilliseconds) {
  std::string reply;
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  while (reply.find("\r\n\r\n") == std::string::npos && poll(&p, 1, quietMilliseconds) > 0) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  return reply;
}

// Sends the bytes (without closing the sending side, so the service has read all of it when it
// answers) and reads the answer, each part of it waited for up to the time given.
std::string ask(int port, const std::string& bytes, int quietMilliseconds = 2000) {
  const int fd = testsupport::connectToLoopback(port);
  if (fd < 0) return {};
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string reply = readAll(fd, quietMilliseconds);
  close(fd);
  return reply;
}

// vurnmap-service with every listener on a port of its own.
class HostileRun {
 public:
  // `more` arguments follow the usual ones.
  explicit HostileRun(const std::vector<std::string>& more = {}) {
    // A port found free may be taken by another program before the service binds it: then the
    // service ends at once, and it starts again on other ports (the old child is stopped as it goes).
    for (int attempt = 0; attempt < 5 && port_ <= 0; ++attempt) {
      packagePort_ = freePort();
      loginPort_ = freePort();
      process_ = std::make_unique<testsupport::ChildProcess>(arguments(packagePort_, loginPort_, more));
      port_ = testsupport::portAtEnd(process_->readNextLine());
    }
    const auto holder = servicenet::portHolder(static_cast<uint16_t>(port_));
    if (holder) pid_ = std::atoi(holder->c_str() + 4);  // "pid N (name)"
  }
  static std::vector<std::string> arguments(int packagePort, int loginPort, const std::vector<std::string>& more) {
    std::vector<std::string> all = {VURN_SERVICE_PROGRAM, "--port", "0", "--speech-port", "0", "--data", sampleDataRoot(),
                                    "--package-port", std::to_string(packagePort), "--login-port",
                                    std::to_string(loginPort), "--packages", VURN_OFFLINE_PACKAGES};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  int port() const { return port_; }
  int packagePort() const { return packagePort_; }
  // Reads the service's log lines for the time given (a test whose clients make many keeps the
  // pipe from filling up).
  void readLog(int milliseconds) { process_->readLine(milliseconds); }
  int loginPort() const { return loginPort_; }
  bool alive() const { return process_->alive(); }
  int stop() { return process_->stop(); }

  // A field of /proc/PID/status ("VmRSS" in KiB, "Threads").
  long status(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
  }
  long mappings() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/maps");
    return static_cast<long>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  }

  bool answersABlock(int readSeconds = 5) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(readSeconds, 0);
    const auto answer = client.Get(blockTarget(0, 2, 3).c_str());
    return answer && answer->status == 200 && !answer->body.empty();
  }

 private:
  int packagePort_ = -1;
  int loginPort_ = -1;
  std::unique_ptr<testsupport::ChildProcess> process_;
  int port_ = -1;
  int pid_ = -1;
};

constexpr long kThreadBound = 64;
// How long the service lets a client take no bytes of its answer before it drops the connection
// (on every port).
constexpr std::chrono::seconds kWriteTimeout{10};
constexpr long kRssGrowthBoundKiB = testsupport::residentGrowthBoundKiB(64 * 1024);

TEST(HostileClients, ConnectAndCloseFloodsLeaveEveryPortServing) {
  HostileRun service;
  ASSERT_GT(service.port(), 0);
  ASSERT_TRUE(service.answersABlock());
  const long mappingsBefore = service.mappings();
  const long rssBefore = service.status("VmRSS");
  for (const int port : {service.packagePort(), service.loginPort(), service.port()}) {
    for (int i = 0; i < 5000; ++i) {
      const int fd = testsupport::connectToLoopback(port);
      ASSERT_GE(fd, 0) << "connection " << i << " to port " << port;
      // Closed with a reset: a graceful close would leave the test's port in TIME_WAIT, and
      // thousands of those would starve every other test on this machine of local ports.
      const linger reset{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      close(fd);
    }
    EXPECT_TRUE(service.alive()) << port;
    EXPECT_TRUE(service.answersABlock()) << "during the floods, after port " << port;
  }
  EXPECT_LE(service.status("Threads"), kThreadBound);
  EXPECT_LT(service.mappings() - mappingsBefore, 100) << "no thread stacks left behind";
  EXPECT_LT(service.status("VmRSS") - rssBefore, kRssGrowthBoundKiB);
  const std::string package = ask(service.packagePort(), "GET /vurn_map/none/none.zip HTTP/1.1\r\n\r\n");
  EXPECT_EQ(package.rfind("HTTP/1.1 404", 0), 0u) << package;
  EXPECT_EQ(service.stop(), 0);
}

TEST(HostileClients, HeadsAndBodiesBeyondTheirBoundsAreRefusedBeforeTheyAreRead) {
  HostileRun service;
  ASSERT_GT(service.port(), 0);
  const long rssBefore = service.status("VmRSS");
  std::string manyFields = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 70; ++i) manyFields += "X-Field-" + std::to_string(i) + ": x\r\n";
  struct Case {
    const char* what;
    std::string request;
    std::string status;
  } cases[] = {
      {"too many header fields", manyFields, "431"},
      {"one header field beyond the head's bound", "GET / HTTP/1.1\r\nX-Long: " + std::string(40000, 'x'), "431"},
      {"a 2 GB body", "POST / HTTP/1.1\r\nContent-Length: 2000000000\r\n\r\n", "413"},
      {"an analytics upload beyond 4 MiB", "POST /analytics/upload HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n", "413"},
      {"a body to a path that takes none", "POST /mobile_map HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", "413"},
      {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "411"},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "400"},
      {"DELETE", "DELETE / HTTP/1.1\r\n\r\n", "405"},
      {"PUT", "PUT /mobile_map HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "405"},
      {"OPTIONS", "OPTIONS * HTTP/1.1\r\n\r\n", "405"},
  };
  for (const Case& c : cases) {
    const std::string reply = ask(service.port(), c.request);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + c.status) << c.what << ": " << reply.substr(0, 80);
    if (c.status == "405") {
      EXPECT_NE(reply.find("Allow: GET, HEAD, POST\r\n"), std::string::npos) << c.what;
    }
  }

  // 200 MiB of header lines: the connection ends long before they are sent.
  const int fd = testsupport::connectToLoopback(service.port());
  ASSERT_GE(fd, 0);
  const std::string head = "GET / HTTP/1.1\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  const std::string lines = [] {
    std::string text;
    while (text.size() < 65536) text += "X-Flood: " + std::string(50, 'y') + "\r\n";
    return text;
  }();
  size_t sent = 0;
  while (sent < size_t{200} << 20) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(fd);
  EXPECT_LT(sent, size_t{32} << 20) << "only socket buffers take bytes once the head is refused";

  EXPECT_TRUE(service.alive());
  EXPECT_TRUE(service.answersABlock());
  EXPECT_LT(service.status("VmRSS") - rssBefore, kRssGrowthBoundKiB);
  EXPECT_EQ(service.stop(), 0);
}

TEST(HostileClients, SlowClientsDoNotStopTheServiceAnsweringOthers) {
  HostileRun service;
  ASSERT_GT(service.port(), 0);
  // 64 clients that send a header line every 200 ms and never finish their heads.
  std::vector<int> slow;
  for (int i = 0; i < 64; ++i) {
    const int fd = testsupport::connectToLoopback(service.port());
    ASSERT_GE(fd, 0);
    const std::string line = "GET " + blockTarget(0, 2, 3) + " HTTP/1.1\r\n";
    send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread dripping([&] {
    while (!done) {
      for (const int fd : slow) send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  int answered = 0;
  for (int i = 0; i < 50; ++i) answered += service.answersABlock() ? 1 : 0;
  done = true;
  dripping.join();
  for (const int fd : slow) close(fd);
  EXPECT_EQ(answered, 50);
  EXPECT_LE(service.status("Threads"), kThreadBound);
  EXPECT_TRUE(service.answersABlock());
  EXPECT_EQ(service.stop(), 0);
}

// A client with a small receive window that pipelines requests and reads none of the answers.
int nonReadingClient(int port, const std::string& request, int pipelined) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int window = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  std::string requests;
  for (int i = 0; i < pipelined; ++i) requests += request;
  send(fd, requests.data(), requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return fd;
}

// Twice as many clients as each port has workers pipeline requests for large answers (200 of
// 81 KB on the main port, 20 of 211 KB on the package host) and read none: another client's
// request is answered on each port sooner than a port whose workers waited for them could answer
// it, and the service's threads and memory stay within their bounds (the answers wait as copies
// of 81 KB, one per client, on the main port, and as views of the mapped packages on the package
// host).
TEST(HostileClients, ClientsThatNeverReadTheirAnswersDelayNoOneElse) {
  HostileRun service;
  ASSERT_GT(service.port(), 0);
  std::atomic<bool> done{false};
  std::thread log([&] {
    while (!done) service.readLog(50);
  });
  std::string tiles;
  for (int tile = 0; tile < 32; ++tile) {  // 32 of the 4 × 24 tiles of level 1
    tiles += (tiles.empty() ? "1_" : ",1_") + std::to_string(tile % 24) + "_" + std::to_string(tile / 24);
  }
  const std::string streetTiles = "GET /multile?svid=0100HF0004&tiles=" + tiles + "&mtype=mobile-cube HTTP/1.1\r\n\r\n";
  // The tiles are drawn once, before the clients come: what is measured is waiting, not drawing.
  httplib::Client warming("127.0.0.1", service.port());
  warming.set_read_timeout(30, 0);
  const auto drawn = warming.Get("/multile?svid=0100HF0004&tiles=" + tiles + "&mtype=mobile-cube");
  ASSERT_TRUE(drawn && drawn->status == 200);
  const long rssBefore = service.status("VmRSS");
  const std::string package = "GET /vurn_map/20130130m/hefeishi3.zip HTTP/1.1\r\n\r\n";
  const auto flooded = std::chrono::steady_clock::now();
  std::vector<int> readers;
  for (unsigned i = 0; i < 2 * std::max(4u, std::thread::hardware_concurrency()); ++i) {
    readers.push_back(nonReadingClient(service.port(), streetTiles, 200));
  }
  for (int i = 0; i < 32; ++i) readers.push_back(nonReadingClient(service.packagePort(), package, 20));
  for (const int fd : readers) {
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "every reader's answer has begun";
  }

  // A worker that waits for a client that reads nothing is freed only by the write time-out. On a
  // port whose workers waited, the readers beyond the workers (queued ahead of the probes, which go
  // only once every reader's answer has begun) would then take the freed workers and wait as long
  // again, so its first probe would come two write time-outs after the readers at the soonest. The
  // first probes, on both ports at once, must come within one and a half: a loaded machine
  // stretched them to two seconds under the address checker and four under the thread checker.
  // Each probe waits as long for its answer.
  const auto bound = kWriteTimeout * 3 / 2;
  for (int round = 0; round < 5; ++round) {
    auto packageProbe = std::async(std::launch::async, [&] {
      return ask(service.packagePort(), "GET /vurn_map/20130130m/wuhushi2.zip HTTP/1.1\r\n\r\n",
                 int(std::chrono::milliseconds(bound).count()));
    });
    EXPECT_TRUE(service.answersABlock(int(bound.count()))) << "main port, probe " << round;
    const std::string small = packageProbe.get();
    EXPECT_EQ(small.rfind("HTTP/1.1 200", 0), 0u) << "package host, probe " << round << ": " << small.substr(0, 40);
    if (round == 0) EXPECT_LT(std::chrono::steady_clock::now() - flooded, bound) << "the first probes waited for no reader";
  }
  EXPECT_LE(service.status("Threads"), kThreadBound);
  EXPECT_LT(service.status("VmRSS") - rssBefore, kRssGrowthBoundKiB);
  for (const int fd : readers) close(fd);
  done = true;
  log.join();
  EXPECT_TRUE(service.alive());
  EXPECT_EQ(service.stop(), 0);
}

// One client posts 1,002 feedback records: it keeps its 20, the next user's record is kept, and
// the service's folder and memory stay within their bounds.
TEST(HostileClients, AFeedbackFloodLeavesRoomForTheNextUser) {
  testsupport::TemporaryFolder feedback;
  HostileRun service({"--feedback-dir", feedback.path().string()});
  ASSERT_GT(service.port(), 0);
  std::atomic<bool> done{false};
  std::thread log([&] {
    while (!done) service.readLog(50);
  });
  const long rssBefore = service.status("VmRSS");
  const auto record = [](const std::string& device) {
    return "VURNMap_Feedback|iPhone_v4.3.1|Apple|iPhone|7.0|6|" + device + "||a|0.000000,0.000000|很好|";
  };
  httplib::Client client("127.0.0.1", service.port());
  int refused = 0;
  for (int i = 0; i < 1002; ++i) {
    const auto answer = client.Post("/stat", record("FLOOD"), "text/plain");
    refused += answer && answer->status == 429;
  }
  EXPECT_EQ(refused, 1002 - 20);
  const auto heard = client.Post("/stat", record("NEXT-USER"), "text/plain");
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->status, 200);
  const auto files = std::distance(std::filesystem::directory_iterator(feedback.path()), std::filesystem::directory_iterator());
  EXPECT_EQ(files, 21) << "the flood's 20 records and the next user's, 8 KiB at most each";
  EXPECT_LT(service.status("VmRSS") - rssBefore, kRssGrowthBoundKiB);
  done = true;
  log.join();
  EXPECT_EQ(service.stop(), 0);
}

TEST(HostileClients, ASecondServiceOnATakenPortFailsAndSaysWhoHoldsIt) {
  HostileRun first;
  ASSERT_GT(first.port(), 0);
  for (const std::vector<std::string>& ports :
       {std::vector<std::string>{"--port", std::to_string(first.port())},
        std::vector<std::string>{"--port", "0", "--package-port", std::to_string(first.packagePort())},
        std::vector<std::string>{"--port", "0", "--package-port", "0", "--login-port", std::to_string(first.loginPort())}}) {
    std::vector<std::string> arguments = {VURN_SERVICE_PROGRAM, "--speech-port", "0", "--data", sampleDataRoot()};
    arguments.insert(arguments.end(), ports.begin(), ports.end());
    testsupport::ChildOptions options;
    options.errorsToo = true;
    testsupport::ChildProcess second(arguments, options);
    // Up to the line that names who holds the port (the service loads the city first, which a
    // busy machine stretches beyond any fixed bound, and ends once it cannot listen), then the rest.
    std::string output;
    second.waitForLine("(vurnmap-service)", &output);
    for (std::string line; !(line = second.readLine(1000)).empty();) output += line + "\n";
    const std::string port = ports[ports.size() - 1];
    EXPECT_EQ(output.find("listening on"), std::string::npos) << output;
    EXPECT_NE(output.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << output;
    EXPECT_NE(output.find("held by pid"), std::string::npos) << output;
    EXPECT_NE(output.find("(vurnmap-service)"), std::string::npos) << output;
    EXPECT_NE(second.stop(), 0);
  }
  EXPECT_TRUE(first.answersABlock());
  EXPECT_EQ(first.stop(), 0);
}

}  // namespace
