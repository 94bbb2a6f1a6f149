// A file layer that hands every step to the system's; tests override the
// steps they watch or break.
#pragma once

#include <memory>
#include <string>

#include "apply/app_file.h"

namespace vorn::testing {

struct ForwardingLayer : FileLayer {
  std::unique_ptr<FileLayer> real = makeSystemFileLayer();
  int createExclusive(int at, const std::string& p) override { return real->createExclusive(at, p); }
  int openExisting(const std::string& p) override { return real->openExisting(p); }
  long write(int fd, const void* d, std::size_t n) override { return real->write(fd, d, n); }
  int truncate(int fd, std::size_t n) override { return real->truncate(fd, n); }
  int copyOwnerAndMode(int fd, const FileStatus& f) override { return real->copyOwnerAndMode(fd, f); }
  int flush(int fd) override { return real->flush(fd); }
  int close(int fd) override { return real->close(fd); }
  int rename(int at, const std::string& a, const std::string& b, bool replace) override {
    return real->rename(at, a, b, replace);
  }
  int unlink(int at, const std::string& p) override { return real->unlink(at, p); }
  int status(int at, const std::string& p, FileStatus& out) override { return real->status(at, p, out); }
  int statusOf(int fd, FileStatus& out) override { return real->statusOf(fd, out); }
  int openFolder(int at, const std::string& p, bool create, bool follow) override {
    return real->openFolder(at, p, create, follow);
  }
  int readLink(const std::string& p, std::string& t) override { return real->readLink(p, t); }
  int mayWrite(const std::string& p) override { return real->mayWrite(p); }
  using FileLayer::openRead;
  int openRead(const std::string& p, bool follow) override { return real->openRead(p, follow); }
  long read(int fd, void* d, std::size_t n) override { return real->read(fd, d, n); }
};

}  // namespace vorn::testing
