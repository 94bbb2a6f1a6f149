// A private stand-in for the system log's socket (/dev/log): a datagram
// socket bound at a path of the test's, whose messages the test reads. The
// door is pointed at it with VORNAPP_SYSTEM_LOG (environment()), the record
// module with setSystemLogSocket.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vorn::testing {

struct SystemLogListener {
  explicit SystemLogListener(std::string socketPath) : path(std::move(socketPath)) {
    fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~SystemLogListener() { close(fd); }
  SystemLogListener(const SystemLogListener&) = delete;
  SystemLogListener& operator=(const SystemLogListener&) = delete;

  // The shell line that points a door run from a shell at this socket.
  std::string environment() const { return "export VORNAPP_SYSTEM_LOG='" + path + "'"; }

  // The messages that came: waiting up to firstMs for the first, then up
  // to laterMs for each further one.
  std::vector<std::string> messages(int firstMs = 1000, int laterMs = 0) {
    std::vector<std::string> got;
    for (int wait = firstMs;; wait = laterMs) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, wait) <= 0) return got;
      char buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) got.emplace_back(buf, static_cast<std::size_t>(n));
    }
  }

  std::string path;
  int fd = -1;
};

}  // namespace vorn::testing
