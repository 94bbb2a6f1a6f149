// The viewing password on the controlling terminal: the prompt, then one
// line read byte by byte with echo and signals off, so that nothing typed
// shows and Ctrl-C is a key that gives up; the terminal's modes come back
// when the terminal object goes.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "export/commands.h"
#include "platform/signals.h"

namespace vorn::art {

namespace {

class ControllingTerminal : public PasswordTerminal {
 public:
  ~ControllingTerminal() override {
    if (fd_ < 0) return;
    if (quiet_) {
      ::tcsetattr(fd_, TCSADRAIN, &saved_);
      signals::giveBack();
    }
    ::close(fd_);
  }

  std::optional<std::string> ask(std::string_view prompt) override {
    if (!open()) return std::nullopt;
    // Echo stays off from the first question to the end, so that nothing
    // typed between two tries shows either.
    if (!quiet_) {
      if (::tcgetattr(fd_, &saved_) != 0) return std::nullopt;
      // A signal that ends the program while echo is off gives the
      // terminal its modes back first, on a line of its own.
      signals::takeOver({});
      signals::setRestoreBytes("\r\n");
      signals::armRestore(fd_, fd_, &saved_);
      const termios quiet = signals::rawModes(saved_, signals::SignalKeys::Off);
      quiet_ = true;  // from here on the destructor gives back modes and handlers
      if (::tcsetattr(fd_, TCSADRAIN, &quiet) != 0) return std::nullopt;
    }
    put(prompt);
    std::string entry;
    bool given = false;
    for (;;) {
      unsigned char c;
      const ssize_t k = ::read(fd_, &c, 1);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      if (c == '\r' || c == '\n') {
        given = true;
        break;
      }
      if (c == 3 || c == 4 || c == 27) break;  // Ctrl-C, Ctrl-D, Esc: abandoned
      if (c == 127 || c == 8) {
        // The last character, with every byte of its UTF-8 sequence (a
        // stray byte alone).
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(entry[i]); };
        if (entry.empty()) continue;
        std::size_t start = entry.size() - 1;
        while (start > 0 && entry.size() - start < 4 && (byte(start) & 0xC0) == 0x80) --start;
        if ((byte(start) & 0xC0) != 0xC0 && start + 1 < entry.size()) start = entry.size() - 1;
        std::fill(entry.begin() + static_cast<std::ptrdiff_t>(start), entry.end(), '\0');
        entry.resize(start);
      } else if (c == 21) {  // Ctrl-U
        std::fill(entry.begin(), entry.end(), '\0');
        entry.clear();
      } else if (c >= 32 && entry.size() < 255) {
        entry.push_back(static_cast<char>(c));
      }
    }
    put("\r\n");
    if (!given) {
      std::fill(entry.begin(), entry.end(), '\0');
      return std::nullopt;
    }
    return entry;
  }

  void tell(std::string_view line) override {
    if (!open()) return;
    put(line);
    put("\r\n");
  }

 private:
  bool open() {
    if (fd_ < 0) fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return fd_ >= 0 && ::isatty(fd_);
  }
  void put(std::string_view s) {
    while (!s.empty()) {
      const ssize_t k = ::write(fd_, s.data(), s.size());
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return;
      s.remove_prefix(static_cast<std::size_t>(k));
    }
  }

  int fd_ = -1;
  bool quiet_ = false;
  termios saved_{};
};

}  // namespace

std::unique_ptr<PasswordTerminal> makeControllingTerminal() { return std::make_unique<ControllingTerminal>(); }

}  // namespace vorn::art
