// How many bytes a modem line lets its reader take by now: a line carries
// a fixed number of bytes a second, and one with nothing to carry loses its
// time (it holds no more than a UART's FIFO, or 10 ms of the line).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace vorn {

class ModemPace {
 public:
  explicit ModemPace(double bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

  // Bytes that may be read now (0: wait a little).
  std::size_t allowed() {
    const auto now = std::chrono::steady_clock::now();
    credit_ = std::min(std::max(16.0, bytesPerSecond_ * 0.01),
                       credit_ + std::chrono::duration<double>(now - last_).count() * bytesPerSecond_);
    last_ = now;
    return credit_ < 1 ? 0 : static_cast<std::size_t>(credit_);
  }
  // So many were read.
  void took(std::size_t bytes) { credit_ -= static_cast<double>(bytes); }

 private:
  double bytesPerSecond_;
  double credit_ = 0;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace vorn
