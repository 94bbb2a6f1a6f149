// The web door: an HTTP server (Boost.Beast over Boost.Asio) on one
// thread, which serves the page's built-in files and turns each WebSocket
// caller at /door into a call process of its own.
//
// The server: one acceptor, one parser per connection with its header
// capped and a deadline on the whole request (a trickle is cut when it
// runs out), a bound on the connections that wait for theirs, the files
// found by exact path. An upgrade to /door is
// checked for its Origin (403 otherwise, nothing started) and against the
// count of calls running; past --callers the caller reads the busy line
// in a WebSocket of the server's own, which then closes. Otherwise the
// server lets go of the socket and forks: the call process does the
// WebSocket handshake and all that follows. The server keeps only the
// calls' process ids, to count and reap them (SIGCHLD) and to end them
// (SIGTERM; a call still there after a grace is killed with its process
// group); the signals come in through a signalfd, so an idle server
// sleeps in epoll with no timer armed.
//
// A call process (a session of its own, holding only the caller's socket)
// makes a socketpair and forks the door onto one end of it: the door runs
// exactly as over a socket without telnet (UTF-8, the key decoder, pacing
// by the caller's cursor answers). The call process relays: each WebSocket
// message (capped at 64 KB, the connection failed past it) is written to
// the door, and the door's bytes go out in binary messages, one write in
// flight at a time, so a caller who does not read holds the door back
// through the socketpair. SIGTERM to a call is passed to its door, which
// gives the caller's terminal its state back and ends; when the door's
// end closes, the relay sends what is left, closes the WebSocket (waiting
// a moment for the caller's side of the close) and ends with the door's
// exit code. A caller gone (closed tab, failed
// message, unanswered pings) shuts the door's input: the door ends as on
// a hang-up.
#include "web_main.h"

#include <signal.h>
#include <sys/random.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before Asio, which uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <set>

#include "door_main.h"
#include "door/record.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace vorn {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::empty_body>;

// Exit code of a bad command line or a port that cannot be listened on.
constexpr int kWebSetupError = 2;
// A request's line and headers together may be this long.
constexpr std::size_t kHeaderLimit = 8 * 1024;
// One WebSocket message from a caller may be this long; a longer one
// fails the connection.
constexpr std::size_t kMessageLimit = 64 * 1024;
// A request must be in within this time of its first byte (or of the
// previous response on a kept connection).
constexpr auto kHeaderTimeout = std::chrono::seconds(10);
// A response must be taken within this time.
constexpr auto kWriteTimeout = std::chrono::seconds(30);
// The WebSocket handshake and close must be done within this time.
constexpr auto kHandshakeTimeout = std::chrono::seconds(5);
// A caller from whom nothing came this long (a ping is sent at half of
// it) is taken for gone.
constexpr auto kCallerSilence = std::chrono::seconds(12);
// Once the door has ended, the caller has this long to answer the
// WebSocket's close.
constexpr auto kCloseWait = std::chrono::milliseconds(1000);
// After SIGTERM the calls have this long to end before they are killed.
constexpr auto kStopGrace = std::chrono::milliseconds(4000);
// HTTP connections open at once (each holds at most a header's buffer for
// at most the header timeout); more are closed as they come.
constexpr int kMaxUnanswered = 512;
// The door's bytes are read this much at a time.
constexpr std::size_t kRelayChunk = 16 * 1024;

constexpr const char* kSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; img-src 'self' data:; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

std::uint32_t randomPart() {
  std::uint32_t r = 0;
  if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    r = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint32_t>(::getpid());
  }
  return r;
}

std::string endpointText(const tcp::endpoint& e) {
  const std::string a = e.address().to_string();
  return (e.address().is_v6() ? "[" + a + "]" : a) + ":" + std::to_string(e.port());
}

// ---- the call process ------------------------------------------------

class CallRelay : public std::enable_shared_from_this<CallRelay> {
 public:
  CallRelay(asio::io_context& ioc, tcp::socket socket, const WebOptions& opt, std::string name, std::string peer)
      : ioc_(ioc), ws_(std::move(socket)), door_(ioc), signals_(ioc), closeTimer_(ioc), opt_(opt), name_(std::move(name)),
        peer_(std::move(peer)) {}

  void start(const Request& req) {
    websocket::stream_base::timeout t{};
    t.handshake_timeout = kHandshakeTimeout;
    t.idle_timeout = kCallerSilence;
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "vornapp"); }));
    ws_.read_message_max(kMessageLimit);
    ws_.binary(true);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) { self->accepted(ec); });
  }

  int exitCode() const { return exitCode_; }

 private:
  void accepted(beast::error_code ec) {
    if (ec) return;  // no door was started
    int sp[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sp) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The door: only the socketpair's end and standard I/O.
      ::dup2(sp[1], 3);
      ::close_range(4, ~0U, 0);
      // The door's run takes its signals as a process that has not touched them.
      signals::freshForChild({SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE});
      WebCall call;
      static_cast<CallOptions&>(call) = opt_;
      call.dir = (opt_.dir.back() == '/' ? opt_.dir : opt_.dir + "/") + "web";
      call.fd = 3;
      call.name = name_;
      call.peer = peer_;
      const int code = runWebCall(call);
      std::fflush(nullptr);
      ::_exit(code);
    }
    ::close(sp[1]);
    if (pid < 0) {
      ::close(sp[0]);
      return;
    }
    doorPid_ = pid;
    door_.assign(asio::local::stream_protocol(), sp[0]);
    const int sfd = signals::descriptorFor({SIGTERM, SIGINT, SIGHUP});
    if (sfd >= 0) {
      signals_.assign(sfd);
      waitSignal();
    }
    readCaller();
    readDoor();
  }

  void waitSignal() {
    signals_.async_read_some(asio::buffer(siginfo_, sizeof siginfo_),
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return;
                               if (self->doorPid_ > 0) ::kill(self->doorPid_, SIGTERM);
                               self->waitSignal();
                             });
  }

  void readCaller() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->callerGone();
      asio::async_write(self->door_, self->in_.data(), [self](beast::error_code ec2, std::size_t) {
        self->in_.consume(self->in_.size());
        if (ec2) return self->callerGone();
        self->readCaller();
      });
    });
  }

  // The door reads end of input: it ends as on a hang-up.
  void callerGone() {
    beast::error_code ignored;
    door_.shutdown(asio::socket_base::shutdown_send, ignored);
  }

  void readDoor() {
    door_.async_read_some(asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->doorEnded();
      self->ws_.async_write(asio::buffer(self->out_.data(), n), [self](beast::error_code ec2, std::size_t) {
        if (ec2) {
          // The caller takes nothing more: the door's output is closed too.
          beast::error_code ignored;
          self->door_.shutdown(asio::socket_base::shutdown_both, ignored);
          return self->doorEnded();
        }
        self->readDoor();
      });
    });
  }

  // Everything the door sent is out: the WebSocket closes, then the rest.
  void doorEnded() {
    if (closing_) return;
    closing_ = true;
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) { self->closeAll(); });
    // A caller that does not finish the closing handshake is not waited for.
    closeTimer_.expires_after(kCloseWait);
    closeTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->closeAll();
    });
  }

  void closeAll() {
    if (closed_) return;
    closed_ = true;
    closeTimer_.cancel();
    beast::error_code ignored;
    door_.close(ignored);
    signals_.close(ignored);
    beast::get_lowest_layer(ws_).close();
    if (doorPid_ > 0) {
      int status = 0;
      while (::waitpid(doorPid_, &status, 0) < 0 && errno == EINTR) {
      }
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      doorPid_ = -1;
    }
    // Nothing is left to do; the WebSocket's ping timer is not waited out.
    ioc_.stop();
  }

  asio::io_context& ioc_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::local::stream_protocol::socket door_;
  asio::posix::stream_descriptor signals_;
  asio::steady_timer closeTimer_;
  const WebOptions& opt_;
  std::string name_;
  std::string peer_;
  beast::flat_buffer in_;
  std::array<char, kRelayChunk> out_{};
  signalfd_siginfo siginfo_[4]{};
  pid_t doorPid_ = -1;
  bool closing_ = false;
  bool closed_ = false;
  int exitCode_ = 0;
};

// The call process's whole life, on the caller's socket at fd.
int runCall(int fd, const Request& req, const WebOptions& opt, const std::string& name, const std::string& peer,
            bool v6) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  beast::error_code ec;
  socket.assign(v6 ? tcp::v6() : tcp::v4(), fd, ec);
  if (ec) return 1;
  auto relay = std::make_shared<CallRelay>(ioc, std::move(socket), opt, name, peer);
  relay->start(req);
  ioc.run();
  return relay->exitCode();
}

// ---- the server --------------------------------------------------------

class Server;

// One HTTP connection until it is answered, upgraded or handed to a call.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Server& server);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  void start() { readRequest(); }

 private:
  void readRequest();
  void onRequest(beast::error_code ec);
  template <class Response>
  void send(std::shared_ptr<Response> res);
  void sendText(http::status status, std::string text);
  void busy(const Request& req);

  beast::tcp_stream stream_;
  Server& server_;
  beast::flat_buffer buffer_{kHeaderLimit + 1024};
  std::optional<http::request_parser<http::empty_body>> parser_;
};

class Server {
 public:
  Server(asio::io_context& ioc, const WebOptions& opt) : ioc_(ioc), acceptor_(ioc), signals_(ioc), stopTimer_(ioc), opt_(opt) {}

  // Listens and says where; the line for standard error when it cannot.
  std::optional<std::string> listen() {
    beast::error_code ec;
    const auto address = asio::ip::make_address(opt_.listen.address, ec);
    if (ec) return "vornapp: --web: not an address: " + opt_.listen.address;
    const tcp::endpoint at(address, opt_.listen.port);
    acceptor_.open(at.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(at, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return "vornapp: cannot listen on " + endpointText(at) + ": " + ec.message();
    const int sfd = signals::descriptorFor({SIGTERM, SIGINT, SIGHUP, SIGCHLD});
    if (sfd < 0) return std::string("vornapp: cannot take signals: ") + std::strerror(errno);
    signals_.assign(sfd);
    const tcp::endpoint bound = acceptor_.local_endpoint();
    std::printf("vornapp: the web door is at http://%s/ (applications in %s/web)\n", endpointText(bound).c_str(),
                opt_.dir.c_str());
    std::fflush(stdout);
    return std::nullopt;
  }

  void run() {
    accept();
    waitSignal();
    ioc_.run();
  }

  bool originAllowed(const Request& req) const {
    return web::originAllowed(req[http::field::origin], req[http::field::host], opt_.origins);
  }
  bool linesFree() const { return static_cast<int>(calls_.size()) < opt_.callers; }
  // The connections not yet answered or handed on, counted so that their
  // number (and so the server's memory) stays bounded.
  int& unanswered() { return unanswered_; }
  bool stopping() const { return stopping_; }

  // Hands the upgraded request's socket to a call process of its own.
  void startCall(tcp::socket socket, const Request& req) {
    beast::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    const std::string peerText = ec ? std::string("?") : endpointText(peer);
    const bool v6 = !ec && peer.address().is_v6();
    const std::string name = web::callName(std::time(nullptr), randomPart());
    // Taken out of the server's epoll set before the fork, so that the
    // server never hears of the call's traffic.
    const int fd = socket.release(ec);
    if (ec) return;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      if (fd != 3) {
        ::dup2(fd, 3);
      }
      ::close_range(4, ~0U, 0);
      const int code = runCall(3, req, opt_, name, peerText, v6);
      std::fflush(nullptr);
      ::_exit(code);
    }
    ::close(fd);
    if (pid > 0) calls_.insert(pid);
  }

 private:
  void accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (stopping_) return;
      // Past the bound a connection is closed at once; the others finish
      // or time out within seconds.
      if (!ec && unanswered_ < kMaxUnanswered) std::make_shared<Connection>(std::move(socket), *this)->start();
      accept();
    });
  }

  void waitSignal() {
    signals_.async_read_some(asio::buffer(siginfo_, sizeof siginfo_), [this](beast::error_code ec, std::size_t n) {
      if (ec) return;
      for (std::size_t i = 0; i < n / sizeof(signalfd_siginfo); ++i)
        if (siginfo_[i].ssi_signo != SIGCHLD) stop();
      reap();
      if (stopping_ && calls_.empty()) return ioc_.stop();
      waitSignal();
    });
  }

  void reap() {
    for (;;) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, WNOHANG);
      if (pid <= 0) break;
      calls_.erase(pid);
    }
  }

  // SIGTERM: no more callers; every call is ended, killed if it lingers.
  void stop() {
    if (stopping_) return;
    stopping_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
    for (pid_t pid : calls_) ::kill(pid, SIGTERM);
    if (calls_.empty()) return ioc_.stop();
    stopTimer_.expires_after(kStopGrace);
    stopTimer_.async_wait([this](beast::error_code ec) {
      if (ec) return;
      for (pid_t pid : calls_) ::kill(-pid, SIGKILL);
      for (pid_t pid : calls_) ::kill(pid, SIGKILL);
      while (!calls_.empty()) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) break;
        calls_.erase(pid);
      }
      ioc_.stop();
    });
  }

  asio::io_context& ioc_;
  tcp::acceptor acceptor_;
  asio::posix::stream_descriptor signals_;
  asio::steady_timer stopTimer_;
  const WebOptions& opt_;
  std::set<pid_t> calls_;  // the running calls' process ids
  int unanswered_ = 0;
  bool stopping_ = false;
  signalfd_siginfo siginfo_[8]{};
};

Connection::Connection(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {
  ++server_.unanswered();
}

Connection::~Connection() { --server_.unanswered(); }

void Connection::readRequest() {
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(0);
  stream_.expires_after(kHeaderTimeout);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
}

template <class Response>
void Connection::send(std::shared_ptr<Response> res) {
  res->set(http::field::server, "vornapp");
  res->set(http::field::cache_control, "no-cache");
  res->set("X-Content-Type-Options", "nosniff");
  res->set("Content-Security-Policy", kSecurityPolicy);
  res->set("Referrer-Policy", "no-referrer");
  res->prepare_payload();
  stream_.expires_after(kWriteTimeout);
  http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
    if (ec || !res->keep_alive() || self->server_.stopping()) {
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      self->stream_.close();
      return;
    }
    self->readRequest();
  });
}

void Connection::sendText(http::status status, std::string text) {
  auto res = std::make_shared<http::response<http::string_body>>(status, 11);
  res->set(http::field::content_type, "text/plain; charset=utf-8");
  res->body() = std::move(text);
  res->keep_alive(false);
  send(res);
}

void Connection::onRequest(beast::error_code ec) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
    return sendText(http::status::request_header_fields_too_large, "Request headers too large\n");
  if (ec == http::error::body_limit) return sendText(http::status::payload_too_large, "No body is taken here\n");
  if (ec) {
    if (ec != http::error::end_of_stream && ec != beast::error::timeout && ec != asio::error::connection_reset &&
        ec != asio::error::eof && parser_->got_some())
      return sendText(http::status::bad_request, "Bad request\n");
    stream_.close();
    return;
  }
  Request req = parser_->release();
  if (web::isCallPath(req.target())) {
    if (!websocket::is_upgrade(req)) return sendText(http::status::upgrade_required, "A WebSocket only\n");
    if (!server_.originAllowed(req)) return sendText(http::status::forbidden, "Forbidden\n");
    if (!server_.linesFree()) return busy(req);
    stream_.expires_never();
    server_.startCall(stream_.release_socket(), req);
    return;
  }
  if (req.method() != http::verb::get) return sendText(http::status::method_not_allowed, "Method not allowed\n");
  const web::Asset* asset = web::findAsset(req.target());
  if (asset == nullptr) return sendText(http::status::not_found, "Not found\n");
  auto res = std::make_shared<http::response<http::span_body<const char>>>(http::status::ok, req.version());
  res->set(http::field::content_type, web::mediaType(asset->kind));
  res->keep_alive(req.keep_alive());
  res->body() = http::span_body<const char>::value_type(asset->bytes.data(), asset->bytes.size());
  send(res);
}

// Past the last free line: the busy line in a WebSocket of the server's
// own, then its close (the call that would have been is never started).
void Connection::busy(const Request& req) {
  stream_.expires_never();
  auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(stream_));
  websocket::stream_base::timeout t{};
  t.handshake_timeout = kHandshakeTimeout;
  t.idle_timeout = kHandshakeTimeout;
  t.keep_alive_pings = false;
  ws->set_option(t);
  ws->binary(true);
  // The connection stays counted among the unanswered ones until the close.
  ws->async_accept(req, [self = shared_from_this(), ws](beast::error_code ec) {
    if (ec) return;
    auto line = std::make_shared<std::string>(std::string(web::kBusyLine) + "\r\n");
    ws->async_write(asio::buffer(*line), [self, ws, line](beast::error_code ec2, std::size_t) {
      if (ec2) return;
      ws->async_close(websocket::close_code::try_again_later, [self, ws](beast::error_code) {});
    });
  });
}

}  // namespace

std::variant<WebOptions, std::string> parseWebArguments(const std::vector<std::string>& args) {
  WebOptions o;
  std::size_t i = (!args.empty() && args[0] == "--web") ? 1 : 0;
  bool listenGiven = false;
  for (; i < args.size(); ++i) {
    std::string name = args[i];
    if (name.rfind("--", 0) != 0) {
      if (listenGiven) return "vornapp: --web takes one [ADDR:]PORT, not also \"" + visibleName(name, true) + "\"";
      const auto at = web::parseListenAddress(name);
      if (!at) return "vornapp: --web wants [ADDR:]PORT (a port of 0 to 65535), not \"" + visibleName(name, true) + "\"";
      o.listen = *at;
      listenGiven = true;
      continue;
    }
    std::string value;
    if (const std::size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else {
      const bool known = name == "--dir" || name == "--idle" || name == "--log" || name == "--notify" ||
                         name == "--callers" || name == "--origin";
      if (!known) return "vornapp: unknown web option " + visibleName(args[i], true);
      if (i + 1 >= args.size()) return "vornapp: " + name + " needs a value";
      value = args[++i];
    }
    const std::string shown = visibleName(value, true);
    if (const auto taken = takeCallOption(name, value, shown, o)) {
      if (!taken->empty()) return *taken;
    } else if (name == "--callers") {
      const bool digits = !value.empty() && value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos;
      const int n = digits ? std::atoi(value.c_str()) : 0;
      if (n < 1 || n > 1000) return "vornapp: --callers wants a number from 1 to 1000, not \"" + shown + "\"";
      o.callers = n;
    } else if (name == "--origin") {
      if (!web::normalOrigin(value)) return "vornapp: --origin wants scheme://host[:port], not \"" + shown + "\"";
      o.origins.push_back(value);
    } else {
      return "vornapp: unknown web option " + visibleName(args[i], true);
    }
  }
  if (!listenGiven) return "vornapp: --web needs [ADDR:]PORT";
  return o;
}

int runWeb(const std::vector<std::string>& args) {
  auto parsed = parseWebArguments(args);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return kWebSetupError;
  }
  const WebOptions& opt = std::get<WebOptions>(parsed);
  if (!opt.logFile.empty()) {
    // Refused here once, rather than at every call.
    SysopRecord probe;
    if (const auto e = probe.openLog(opt.logFile)) {
      std::fprintf(stderr, "%s\n", e->c_str());
      return kWebSetupError;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  asio::io_context ioc;
  Server server(ioc, opt);
  if (const auto e = server.listen()) {
    std::fprintf(stderr, "%s\n", e->c_str());
    return kWebSetupError;
  }
  server.run();
  return 0;
}

}  // namespace vorn
