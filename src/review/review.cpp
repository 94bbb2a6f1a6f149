#include "review/review.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "apply/app_file.h"
#include "apply/apply.h"
#include "apply/found_file.h"
#include "effects/typewriter.h"
#include "page/cp437.h"
#include "pictures/pictures.h"

namespace vorn {

namespace {

constexpr std::uint8_t kItemAttr = 14;       // rows, as pull-down items
constexpr std::uint8_t kBarAttr = 47;        // the bar, as the pull-down's
constexpr std::uint8_t kHeadAttr = 10;       // column heads
constexpr std::uint8_t kRuleAttr = 2;        // the rule under the heads
constexpr std::uint8_t kMarkAttr = 12;       // a mark on a row
constexpr std::uint8_t kBorderTextAttr = 15;  // texts set into the frame
constexpr std::uint8_t kFailureAttr = 79;    // a read that failed, over what arrived

// Columns of a row: the bar runs from kBarLeft to kBarRight, one blank
// interior column on each side as in a pull-down; text starts a cell in.
constexpr int kBarLeft = kReviewLeft + 2, kBarRight = kReviewRight - 2;
constexpr int kFolderX = kBarLeft + 1, kFolderW = 18;
constexpr int kKindX = kFolderX + kFolderW + 1, kKindW = 7;
constexpr int kDateX = kKindX + kKindW + 1, kDateW = 10;
constexpr int kNameX = kDateX + kDateW + 1, kNameW = 21;
constexpr int kMarkX = kNameX + kNameW + 1, kMarkW = 10;
static_assert(kMarkX + kMarkW - 1 < kBarRight);

constexpr std::uint8_t kLeftTee = 195, kRightTee = 180, kRule = 196;
constexpr std::uint8_t kMoreAbove = 30, kMoreBelow = 31;  // ▲ ▼
constexpr std::uint8_t kCutLeft = 174, kCutRight = 175;   // « »

// A name from the file system as page bytes: shown as every report shows
// a name, each character then its CP437 glyph, '?' where there is none.
std::string pageText(const std::string& name) {
  const std::string shown = visibleName(name, true);
  std::string out;
  for (std::size_t i = 0; i < shown.size();) {
    long cp = 0;
    std::size_t n = cp437::utf8At(std::string_view(shown).substr(i), cp);
    if (n == 0) n = 1;
    const int b = cp < 0 ? -1 : cp437::fromUnicode(static_cast<char32_t>(cp));
    out.push_back(b > 0 ? static_cast<char>(b) : '?');
    i += n;
  }
  return out;
}

// s in exactly width cells: padded, or cut with a mark where it was cut.
std::string fitted(const std::string& s, std::size_t width, bool keepEnd) {
  if (s.size() <= width) return s + std::string(width - s.size(), ' ');
  if (keepEnd) return static_cast<char>(kCutLeft) + s.substr(s.size() - (width - 1));
  return s.substr(0, width - 1) + static_cast<char>(kCutRight);
}

// Writes s from column x of row y, as it stands.
void put(Console& c, int x, int y, const std::string& s, std::uint8_t attr) { c.putStringAt(x - 1, y, s, attr); }

ReviewEntry examine(FileLayer& files, const std::string& dir, const FoundFile& f) {
  ReviewEntry e;
  e.path = f.path;
  const std::string path = f.folderError != 0 ? f.path.substr(0, f.path.size() - 1) : f.path;
  const std::size_t slash = path.rfind('/');
  e.modified = f.modified;
  e.size = f.size;
  e.kind = "?";
  if (f.folderError != 0) {
    // A folder that could not be read: its own row, the folder as the alias.
    e.folder = path;
    e.unreadableFolder = true;
  } else {
    e.folder = slash == std::string::npos ? "." : path.substr(0, slash);
    e.name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  const FileVerdict v = judgeFoundFile(files, dir, f);
  e.mark = v.check;
  if (v.imageRead) {
    if (const std::string form = applicationForm(v.image); !form.empty()) {
      e.kind = form;
      e.dateStamp = applicationDateStamp(v.image);
    }
  }
  return e;
}

class Review {
 public:
  Review(Context& ctx, std::string dir, ReviewList list, int* wrongPasswords)
      : ctx_(ctx), c_(ctx.console), dir_(std::move(dir)), list_(std::move(list)), wrong_(wrongPasswords) {}

  void run() {
    c_.setFullScreen(true);
    c_.setCursorShape(50, 50);
    for (;;) {
      draw();
      const int key = readKey();
      const int last = static_cast<int>(list_.entries.size()) - 1;
      switch (key) {
        case 27: return;
        case 13:
          if (last >= 0) open(list_.entries[static_cast<std::size_t>(current_)]);
          break;
        case 0x100 + 72: current_ = current_ <= 0 ? last : current_ - 1; break;
        case 0x100 + 80: current_ = current_ >= last ? 0 : current_ + 1; break;
        case 0x100 + 71:
        case 0x100 + 73: current_ = 0; break;
        case 0x100 + 79:
        case 0x100 + 81: current_ = std::max(last, 0); break;
        default: break;
      }
    }
  }

 private:
  // A key: the byte, or 0x100 + the scan code of a key without a character.
  int readKey() {
    const std::uint8_t b = c_.readKey();
    return b == 0 ? 0x100 + c_.readKey() : b;
  }

  void draw() {
    c_.page() = pictures::main();
    c_.currentAttr = kItemAttr;
    writeCentred(c_, 2, "Application Review");
    ctx_.windows.openWindow(c_, 0, kReviewLeft, kReviewTop, kReviewRight, kReviewBottom, true);
    drawHeads();
    const int count = static_cast<int>(list_.entries.size());
    if (count == 0) {
      put(c_, kFolderX, kReviewFirstRow, "No application files (*.VAF) in this folder or below it.", kItemAttr);
      return;
    }
    if (current_ < top_) top_ = current_;
    if (current_ >= top_ + kReviewRows) top_ = current_ - kReviewRows + 1;
    for (int i = 0; i < kReviewRows && top_ + i < count; ++i)
      drawRow(kReviewFirstRow + i, list_.entries[static_cast<std::size_t>(top_ + i)], top_ + i == current_);
    if (top_ > 0) c_.putCell(kReviewRight, kReviewFirstRow, kBorderTextAttr, kMoreAbove);
    if (top_ + kReviewRows < count) c_.putCell(kReviewRight, kReviewFirstRow + kReviewRows - 1, kBorderTextAttr, kMoreBelow);
    std::string where = " " + std::to_string(current_ + 1) + "/" + std::to_string(count) + (list_.complete ? "" : "+");
    if (list_.leftOut > 0) where += ", " + std::to_string(list_.leftOut) + " older not listed";
    where += " ";
    put(c_, kReviewRight - 3 - static_cast<int>(where.size()), kReviewBottom, where, kBorderTextAttr);
  }

  void drawHeads() {
    const std::string folder = pageText(dir_);
    const std::string title = " " + fitted(folder, std::min<std::size_t>(folder.size(), 50), true) + " ";
    put(c_, kReviewLeft + 4, kReviewTop, title, kBorderTextAttr);
    put(c_, kReviewLeft + 4, kReviewBottom, " Enter view  Esc leave ", kBorderTextAttr);
    const int headRow = kReviewTop + 1;
    put(c_, kFolderX, headRow, "Alias", kHeadAttr);
    put(c_, kKindX, headRow, "Kind", kHeadAttr);
    put(c_, kDateX, headRow, "Date", kHeadAttr);
    put(c_, kNameX, headRow, "File", kHeadAttr);
    put(c_, kMarkX, headRow, "Check", kHeadAttr);
    const int ruleRow = kReviewTop + 2;
    c_.putCell(kReviewLeft, ruleRow, kRuleAttr, kLeftTee);
    for (int x = kReviewLeft + 1; x < kReviewRight; ++x) c_.putCell(x, ruleRow, kRuleAttr, kRule);
    c_.putCell(kReviewRight, ruleRow, kRuleAttr, kRightTee);
  }

  void drawRow(int y, const ReviewEntry& e, bool highlighted) {
    const std::uint8_t attr = highlighted ? kBarAttr : kItemAttr;
    for (int x = kBarLeft; x <= kBarRight; ++x) c_.putCell(x, y, attr, ' ');
    put(c_, kFolderX, y, fitted(pageText(e.folder), kFolderW, true), attr);
    put(c_, kKindX, y, fitted(e.kind, kKindW, false), attr);
    put(c_, kDateX, y, fitted(e.dateStamp, kDateW, false), attr);
    put(c_, kNameX, y, fitted(pageText(e.name), kNameW, false), attr);
    put(c_, kMarkX, y, fitted(reviewMarkText(e.mark), kMarkW, false), highlighted ? kBarAttr : kMarkAttr);
  }

  // The password first (once per run), then the file as the viewing mode
  // shows it, until a key.
  void open(const ReviewEntry& e) {
    if (e.mark == ReviewMark::Link || e.mark == ReviewMark::Special || e.unreadableFolder) {
      c_.writeChar(7);  // never followed, never read
      return;
    }
    if (!passwordGiven_) {
      if (!askViewingPasswordOnce(ctx_)) {
        ++wrongSoFar_;
        if (wrong_ != nullptr) *wrong_ = wrongSoFar_;
        c_.pause(wrongPasswordPauseMs(wrongSoFar_));
        return;
      }
      passwordGiven_ = true;
    }
    c_.setCursorShape(50, 50);
    c_.currentAttr = 3;
    c_.clearScreen();
    c_.present();
    // Only the file that was listed: a link or another file put in its
    // place since is not opened, and its reason takes the last row.
    const ApplicationRead read = readListedApplication(ctx_.files, dir_ + "/" + e.path, e.size, c_.page());
    if (read.code != 0) {
      const std::string line =
          " " + e.path + ": error " + std::to_string(read.code) + " " + read.step + ": " + read.reason;
      for (int x = 1; x <= kColumns; ++x) c_.putCell(x, kRows, kFailureAttr, ' ');
      const std::string shown = pageText(line);
      put(c_, 1, kRows, shown.size() > kColumns - 1 ? fitted(shown, kColumns - 1, false) : shown, kFailureAttr);
    }
    c_.currentAttr = 3;
    readKey();
  }

  Context& ctx_;
  Console& c_;
  std::string dir_;
  ReviewList list_;
  int current_ = 0;
  int top_ = 0;
  bool passwordGiven_ = false;
  int* wrong_;
  int wrongSoFar_ = 0;
};

}  // namespace

const char* reviewMarkText(ReviewMark mark) { return checkWord(mark); }

int wrongPasswordPauseMs(int wrongSoFar) {
  if (wrongSoFar <= 0) return 0;
  return wrongSoFar >= 4 ? kWrongPasswordPauseMaxMs : 1000 << (wrongSoFar - 1);
}

ReviewList collectReviewEntries(FileLayer& files, const std::string& dir,
                                const SearchLimits& limits) {
  const FileSearch search = findApplicationFiles(dir, limits);
  ReviewList list;
  list.complete = search.complete;
  list.leftOut = search.leftOut;
  list.entries.reserve(search.files.size());
  for (const FoundFile& f : search.files) list.entries.push_back(examine(files, dir, f));
  return list;
}

std::string reviewRefusal(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "vornapp: cannot review " + visibleName(dir, localeIsUtf8()) + ": " + std::strerror(errno);
  ::close(fd);
  return {};
}

ProgramEnd runReview(Context& ctx, const std::string& dir, const SearchLimits& limits, int* wrongPasswords) {
  try {
    Review review(ctx, dir, collectReviewEntries(ctx.files, dir, limits), wrongPasswords);
    review.run();
    Console& c = ctx.console;
    c.currentAttr = 7;
    c.clearScreen();
    c.setCursorShape(6, 7);
    c.present();
    return ProgramEnd{0, {}};
  } catch (const ProgramEnd& end) {
    ctx.console.present();
    return end;
  }
}

ProgramEnd runReview(Platform& platform, const std::string& dir, Settings settings, int* wrongPasswords) {
  Console console(platform);
  std::unique_ptr<FileLayer> files = makeSystemFileLayer([&platform] { return platform.breakPending(); });
  Context context(console, *files, std::move(settings));
  return runReview(context, dir, {}, wrongPasswords);
}

}  // namespace vorn
