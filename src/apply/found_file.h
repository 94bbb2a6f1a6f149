// The one verdict on an application file a search found, for the two lists
// that show them (the review's window and --list): what it is (a whole
// application, short, long, another program's file, unreadable, a link, a
// special file, a folder that could not be read), told from what the
// search saw and one read through the application reader, and the words
// each list uses for it. The read that shows a listed file later goes
// through readListedApplication, which opens it only as it was listed.
#pragma once

#include <string>

#include "apply/app_file.h"
#include "platform/files.h"

namespace vorn {

enum class FileCheck { None, Short, Long, Foreign, Unreadable, Link, Special };

struct FileVerdict {
  FileCheck check = FileCheck::None;
  bool folder = false;     // a folder that could not be read
  long long size = 0;      // as the search saw it
  std::string reason;      // why a read failed, in words
  bool imageRead = false;  // image holds the file's 4000 screen bytes
  ScreenImage image;
};

// Reads dir/f.path (never a link or special file) and judges it.
FileVerdict judgeFoundFile(FileLayer& files, const std::string& dir, const FoundFile& f);

// The verdict in one word, as the review's window marks a row ("short",
// "unreadable", ...; empty for a whole application).
const char* checkWord(FileCheck check);
// The verdict as --list's check column says it ("ok", "short: 100 of 4062
// bytes", "a symbolic link, not followed", "unreadable folder: ...").
std::string checkLine(const FileVerdict& verdict);

// Reads a listed file to show it: never through a link, only a regular
// file, and only while it has the size it had when listed; else the
// failure names what the list would now say and no byte of it is read.
ApplicationRead readListedApplication(FileLayer& files, const std::string& path, long long listedSize,
                                      ScreenImage& image);

}  // namespace vorn
