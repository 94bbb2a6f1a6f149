// The art files made of a saved application: .BIN, .ANS, PNG and the text
// for the user's terminal, read back byte by byte and pixel by pixel.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <set>

#include <gtest/gtest.h>

#include "apply/app_file.h"
#include "export/application.h"
#include "export/formats.h"
#include "export_fixture.h"
#include "export_png.h"
#include "page/cp437.h"
#include "page/safe_glyphs.h"

namespace vorn {
namespace {

using namespace vorn::testing;
using namespace vorn::art;

// Indexed by the PC colour number in an attribute and written as 0xRRGGBB: attribute 0x1E has
// foreground kVga[14] = 0xFFFF55 on background kVga[1] = 0x0000AA. The sixteen values differ, so a
// colour found in the output leads back to exactly one index.
constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// ANSI colour n is PC colour kPcOfAnsi[n] (and back: the table is its own inverse).
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// s must be no longer than n: the subtraction is unsigned, so a longer text would ask for an
// enormous run of blanks and throw.
std::string padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// Reads n bytes, least significant first, by walking down from the last one: A0 0F gives 0x0F,
// then 0x0FA0 = 4000. The cast keeps bytes from 0x80 up from being sign-extended.
unsigned little(const std::string& r, std::size_t at, int n) {
  unsigned v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(r[at + static_cast<std::size_t>(i)]);
  return v;
}

// Holds the parts that differ from one art file to another. It is filled by position in the tests,
// so the order of the members matters; the parts common to both formats are fixed in expectSauce.
struct ExpectedSauce {
  std::string title, author, group, date;
  unsigned fileSize, dataType, fileType, tinfo1, tinfo2;
};

// The record byte for byte: every field at its offset.
void expectSauce(const std::string& r, const ExpectedSauce& e) {
  // A wrong size returns at once, because the substr and little calls below need all 128 bytes.
  ASSERT_EQ(r.size(), 128u);
  EXPECT_EQ(r.substr(0, 5), "SAUCE");
  EXPECT_EQ(r.substr(5, 2), "00");
  EXPECT_EQ(r.substr(7, 35), padded(e.title, 35));
  EXPECT_EQ(r.substr(42, 20), padded(e.author, 20));
  EXPECT_EQ(r.substr(62, 20), padded(e.group, 20));
  EXPECT_EQ(r.substr(82, 8), padded(e.date, 8));
  EXPECT_EQ(little(r, 90, 4), e.fileSize);
  EXPECT_EQ(little(r, 94, 1), e.dataType);
  EXPECT_EQ(little(r, 95, 1), e.fileType);
  EXPECT_EQ(little(r, 96, 2), e.tinfo1);
  EXPECT_EQ(little(r, 98, 2), e.tinfo2);
  EXPECT_EQ(little(r, 100, 2), 0u);
  EXPECT_EQ(little(r, 102, 2), 0u);
  EXPECT_EQ(little(r, 104, 1), 0u) << "comments";
  EXPECT_EQ(little(r, 105, 1), 2u) << "flags: blink kept, 8-pixel letter spacing";
  // The font name is filled up with zero bytes (7 + 15 = 22), unlike the text fields above, which
  // are filled with blanks.
  EXPECT_EQ(r.substr(106, 22), std::string("IBM VGA") + std::string(15, '\0'));
}

// A small reader of ANSI-BBS text as an 80-column viewer reads it: wrap at
// column 80 before the next byte, CR to column 1, LF down a row, SGR
// 0/1/5/30-37/40-47; the end-of-file mark ends the text.
struct AnsiScreen {
  std::array<Cell, kCellCount> cells{};
  // Tells a cell the text left out from one it wrote, which the contents of cells alone could not
  // show.
  std::array<bool, kCellCount> written{};
  int rowsUsed = 0;
  // Empty while nothing was wrong. A later fault replaces an earlier one, since reading goes on
  // after some of them.
  std::string fault;
};

AnsiScreen readAnsi(const std::string& text) {
  AnsiScreen s;
  // The text starts in grey on black, the same state that SGR 0 returns to.
  int x = 0, y = 0, fg = 7, bg = 0;
  bool bold = false, blink = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 26) break;
    // A full row leaves x at 80 and wraps only when another byte comes. A CR LF after column 80
    // would therefore go down two rows, one for the wrap and one for the LF, so a full row has to
    // run on without a line end. The closing escape after row 25 wraps too, but does no harm, as
    // only glyphs are checked against the last row.
    if (x == kColumns) {
      x = 0;
      ++y;
    }
    if (b == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') s.fault = "a CR without LF at " + std::to_string(i);
      x = 0;
    } else if (b == '\n') {
      ++y;
      x = 0;
    } else if (b == 27) {
      const std::size_t end = text.find('m', i);
      if (i + 1 >= text.size() || text[i + 1] != '[' || end == std::string::npos) {
        s.fault = "an escape that is no SGR at " + std::to_string(i);
        break;
      }
      // Skips ESC and the bracket and stops before the m, so ESC[0;1;33m leaves 0;1;33. An empty
      // list gives no parameter and changes nothing here.
      std::stringstream params(text.substr(i + 2, end - i - 2));
      std::string p;
      while (std::getline(params, p, ';')) {
        const int n = std::stoi(p);
        // Zero is the only accepted code that ends bold or blink, so a text that drops either must
        // reset and then name its colours again.
        if (n == 0) fg = 7, bg = 0, bold = false, blink = false;
        else if (n == 1) bold = true;
        else if (n == 5) blink = true;
        else if (n >= 30 && n <= 37) fg = kPcOfAnsi[n - 30];
        else if (n >= 40 && n <= 47) bg = kPcOfAnsi[n - 40];
        else s.fault = "SGR " + p + " is not in the ANSI-BBS set";
      }
      // Stands on the m; the loop's own step then moves to the byte after it.
      i = end;
    } else {
      // CR, LF, ESC and the end mark were dealt with above, so these four are the control bytes
      // still to be caught. The byte is stored all the same and the reading goes on.
      if (b == 7 || b == 8 || b == 9 || b == 12) s.fault = "control byte " + std::to_string(b) + " written raw";
      // Must come before the store, since the index below would run past the 2000 cells.
      if (y >= kRows) {
        s.fault = "text below row 25";
        break;
      }
      const int at = y * kColumns + x;
      // Puts the attribute together as the image holds it: blink in bit 7, background in bits 4-6,
      // bold in bit 3, foreground in bits 0-2. Codes 5;1;33;44 give foreground 6 and background 1,
      // so 0x80 + 0x10 + 6 + 8 = 0x9E.
      s.cells[static_cast<std::size_t>(at)] = Cell{b, static_cast<std::uint8_t>((blink ? 0x80 : 0) | (bg << 4) | fg | (bold ? 8 : 0))};
      s.written[static_cast<std::size_t>(at)] = true;
      s.rowsUsed = std::max(s.rowsUsed, y + 1);
      ++x;
    }
  }
  return s;
}

// Every cell as the .ANS must give it back: the byte (or its safe glyph) in
// its attribute; only trailing blanks on black of rows 1-24 may be missing.
void expectAnsiShows(const std::string& text, const ScreenImage& image) {
  const AnsiScreen s = readAnsi(text);
  EXPECT_EQ(s.fault, "");
  EXPECT_EQ(s.rowsUsed, kRows);
  // Counts every bad cell, while only the first five are reported one by one, so a broken writer
  // does not flood the log.
  int wrong = 0;
  for (int y = 1; y <= kRows; ++y) {
    bool trailing = true;
    // Goes from right to left, so that trailing stays true just as long as nothing but blanks on
    // black has been met since column 80.
    for (int x = kColumns; x >= 1; --x) {
      const Cell want = image.cell(x, y);
      const std::size_t at = static_cast<std::size_t>((y - 1) * kColumns + (x - 1));
      // Only the background bits count: a blank shows neither its foreground nor its blinking.
      const bool blankOnBlack = (want.ch == ' ' || want.ch == 0) && (want.attr & 0x70) == 0;
      trailing = trailing && blankOnBlack && y < kRows;
      // A missing cell is accepted within the trailing blanks alone. A trailing blank that was
      // written is still compared below, attribute included.
      if (!s.written[at]) {
        if (!trailing && wrong++ < 5) ADD_FAILURE() << "cell " << x << "," << y << " missing";
        continue;
      }
      const Cell expected{safeGlyph(want.ch), want.attr};
      if (s.cells[at] != expected && wrong++ < 5)
        ADD_FAILURE() << "cell " << x << "," << y << ": " << int(s.cells[at].ch) << "/" << int(s.cells[at].attr)
                      << ", expected " << int(expected.ch) << "/" << int(expected.attr);
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Each cell's 8x16 box holds only its foreground and background colours of
// the VGA palette; a blank shows only the background, a full block only the
// foreground, and a letter both.
void expectPngShows(const PngImage& png, const ScreenImage& image, int scale) {
  // Both sizes must fit before any pixel is fetched, since the loops below work out positions from
  // the expected size.
  ASSERT_EQ(png.width, 640 * scale);
  ASSERT_EQ(png.height, 400 * scale);
  int wrong = 0;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      const Cell c = image.cell(x, y);
      // The background takes three bits, because bit 7 of the attribute is the blink flag and no
      // part of the colour.
      const std::uint32_t fg = kVga[c.attr & 15], bg = kVga[(c.attr >> 4) & 7];
      std::set<std::uint32_t> seen;
      for (int py = 0; py < 16 * scale; ++py)
        for (int px = 0; px < 8 * scale; ++px) seen.insert(png.at((x - 1) * 8 * scale + px, (y - 1) * 16 * scale + py));
      // When both colours are equal, as in 0x11, the set holds a single colour; that is why the
      // letter test below asks for two different ones.
      std::set<std::uint32_t> allowed{fg, bg};
      if (c.ch == ' ' || c.ch == 0) allowed = {bg};
      if (c.ch == 219) allowed = {fg};
      const bool letter = std::isalpha(c.ch) && fg != bg;
      // std::includes needs sorted ranges, which the sets supply. It allows fewer colours than
      // permitted, so a letter must also show both, or an empty box would pass.
      const bool ok = std::includes(allowed.begin(), allowed.end(), seen.begin(), seen.end()) &&
                      (!letter || seen.size() == 2);
      if (!ok && wrong++ < 5) ADD_FAILURE() << "cell " << x << "," << y << " byte " << int(c.ch) << " attr " << int(c.attr);
    }
  EXPECT_EQ(wrong, 0);
}

// Every byte value in every attribute, rows with trailing blanks on black
// (cut), on a colour (kept), a full row 25 and an empty row 24.
ScreenImage everyByteImage() {
  ScreenImage img;
  // The byte repeats every 256 cells. As 37 is odd, the attribute takes all 256 values within such
  // a run, and i / 256 shifts it by one in the next: byte 65 has attribute 0x65 at cell 65 and
  // 0x66 at cell 321.
  for (int i = 0; i < kCellCount; ++i)
    img.setCellAt(i, Cell{static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>((i * 37 + i / 256) % 256)});
  // These three loops overwrite parts of the pattern, so they must follow it.
  // AnsiText.EveryByteAndAttributeComesBack relies on their exact columns and rows.
  for (int x = 60; x <= 80; ++x) img.setCell(x, 3, Cell{' ', static_cast<std::uint8_t>(x % 16)});  // black behind
  for (int x = 70; x <= 80; ++x) img.setCell(x, 4, Cell{' ', 0x17});                           // blue behind
  for (int x = 1; x <= 80; ++x) img.setCell(x, 24, Cell{0, 0x07});
  return img;
}

// Each test gets a fresh fixture and so its own scratch directory, which goes away with dir at the
// end. A failed ASSERT in SetUp keeps the test body from running.
struct SavedApplication : ::testing::Test {
  void SetUp() override {
    // The blanks before the handle are typed on purpose: the tests expect it back without them.
    saveArtistApplication(dir.path, "  Zeb the Great", "joe");
    file = dir / "JOE.VAF";
    ASSERT_TRUE(exists(file));
    image = applicationImage(file);
    ScreenImage read;
    // The same file is read twice, by plain byte offsets above and by readApplication here, and
    // both images must agree before a test uses either.
    const ApplicationRead app = readApplication(*makeSystemFileLayer(), file, read, true);
    ASSERT_EQ(app.code, 0) << app.reason;
    ASSERT_TRUE(app.headerMatches);
    ASSERT_EQ(read, image);
    info = describeApplication(image);
    fields = applicationSauce(info, app.status.modified);
  }
  ScratchDir dir;
  std::string file;
  ScreenImage image;
  ApplicationInfo info;
  SauceFields fields;
};

TEST_F(SavedApplication, TellsItsFormHandleAndDate) {
  EXPECT_EQ(info.form, "artist");
  EXPECT_EQ(info.title, "Artist Application");
  EXPECT_EQ(info.handle, "Zeb the Great");
  EXPECT_EQ(info.dateStamp, "03-07-1993");
  EXPECT_EQ(info.timeStamp, "09:05");
  // The stamp has the month first and the record has the year first, so 03-07-1993 turns into
  // 19930307.
  EXPECT_EQ(info.date, "19930307");
  EXPECT_EQ(fields.group, "VORN");
  EXPECT_EQ(fields.date, "19930307");
}

TEST_F(SavedApplication, BinaryTextIsTheImageThenItsRecord) {
  const std::string bin = binaryTextFile(image, fields);
  ASSERT_EQ(bin.size(), 4000u + 1 + 128);
  EXPECT_EQ(bin.substr(0, 4000), std::string(image.bytes.begin(), image.bytes.end()));
  EXPECT_EQ(bin[4000], '\x1a');
  // The size in the record is that of the art alone, 4000, without the end mark and the record
  // itself. For binary text, SAUCE keeps half the line width in the file type, hence 40 for 80
  // columns.
  expectSauce(bin.substr(4001), {"Artist Application", "Zeb the Great", "VORN", "19930307", 4000, 5, 40, 0, 0});
}

TEST_F(SavedApplication, AnsiTextReadsBackAsTheImage) {
  const std::string ans = ansiFile(image, fields);
  const std::string text = ansiText(image);
  ASSERT_EQ(ans.size(), text.size() + 1 + 128);
  EXPECT_EQ(ans.substr(0, text.size()), text);
  EXPECT_EQ(ans[text.size()], '\x1a');
  // An end mark inside the text would make a viewer stop there, before the rest of the picture.
  EXPECT_EQ(text.find('\x1a'), std::string::npos);
  expectAnsiShows(text, image);
  expectSauce(ans.substr(text.size() + 1),
              {"Artist Application", "Zeb the Great", "VORN", "19930307", static_cast<unsigned>(text.size()), 1, 1, 80, 25});
}

TEST_F(SavedApplication, PngShowsEachCellInItsColours) {
  const PngImage png = decodePng(pngFile(image, 1));
  expectPngShows(png, image, 1);
  // The title's first letter: yellow on black.
  std::set<std::uint32_t> title;
  // This box is the cell at column 31, row 2: 240 / 8 + 1 = 31 and 16 / 16 + 1 = 2.
  for (int py = 16; py < 32; ++py)
    for (int px = 240; px < 248; ++px) title.insert(png.at(px, py));
  EXPECT_EQ(title, (std::set<std::uint32_t>{0x000000, 0xFFFF55}));

  const PngImage twice = decodePng(pngFile(image, 2));
  ASSERT_EQ(twice.width, 1280);
  ASSERT_EQ(twice.height, 800);
  int wrong = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x)
      for (int k = 0; k < 4; ++k) wrong += twice.at(2 * x + k % 2, 2 * y + k / 2) != png.at(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST(AnsiText, EveryByteAndAttributeComesBack) {
  const ScreenImage img = everyByteImage();
  const std::string text = ansiText(img);
  expectAnsiShows(text, img);
  // Row 3 ends at column 59 with CR LF; row 4 (blue to the end) fills
  // column 80 and runs on without one; row 24 is only CR LF.
  const AnsiScreen s = readAnsi(text);
  // Indexes are zero-based, so 2 * 80 + 58 is row 3, column 59.
  EXPECT_TRUE(s.written[2 * 80 + 58]);
  EXPECT_FALSE(s.written[2 * 80 + 59]);
  EXPECT_TRUE(s.written[3 * 80 + 79]);
  for (int x = 1; x <= 80; ++x) {
    EXPECT_FALSE(s.written[static_cast<std::size_t>(23 * 80 + x - 1)]) << "row 24 holds nothing";
    EXPECT_TRUE(s.written[static_cast<std::size_t>(24 * 80 + x - 1)]) << "row 25 is written out";
  }
  EXPECT_EQ(text.substr(text.size() - 4), "\x1b[0m") << "no line end after row 25";
  std::size_t lines = 0;
  for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 1)) ++lines;
  int cut = 0;
  // A row has a line end just when its last cell is a blank on black, as only then is something
  // cut. Row 25 is left out, since it never has one.
  for (int y = 1; y < kRows; ++y) {
    const Cell last = img.cell(80, y);
    cut += (last.ch == ' ' || last.ch == 0) && (last.attr & 0x70) == 0;
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(cut));
}

TEST(AnsiText, ControlBytesBecomeTheirSafeGlyphs) {
  ScreenImage img;
  img.fill(Cell{' ', 7});
  const std::uint8_t controls[] = {7, 8, 9, 10, 12, 13, 26, 27};
  for (int i = 0; i < 8; ++i) img.setCell(1 + i, 1, Cell{controls[i], 0x1F});
  const std::string text = ansiText(img);
  // LF, CR and ESC are missing from this list because they also occur rightly, in row ends and
  // colour codes; the two loops below check where they stand.
  for (char c : {'\x07', '\x08', '\x09', '\x0c', '\x1a'}) EXPECT_EQ(text.find(c), std::string::npos) << int(c);
  for (std::size_t p = text.find('\x1b'); p != std::string::npos; p = text.find('\x1b', p + 1))
    EXPECT_EQ(text[p + 1], '[') << "ESC only to start a sequence";
  // Steps by two to pass the whole pair; a step of one would land on the LF and fail.
  for (std::size_t p = text.find_first_of("\r\n"); p != std::string::npos; p = text.find_first_of("\r\n", p + 2))
    EXPECT_EQ(text.substr(p, 2), "\r\n") << "CR and LF only as a row's end";
  const AnsiScreen s = readAnsi(text);
  EXPECT_EQ(s.fault, "");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.cells[static_cast<std::size_t>(i)].ch, safeGlyph(controls[i])) << int(controls[i]);
  EXPECT_EQ(s.cells[0].ch, 249);  // the bell's small bullet
  EXPECT_EQ(s.cells[6].ch, 16);   // the right arrow's pointer
}

TEST(Png, EveryByteImageInTheVgaPalette) {
  ScreenImage img = everyByteImage();
  const PngImage png = decodePng(pngFile(img, 1));
  // The picture shows the steady phase of blinking cells.
  for (std::size_t i = 1; i < img.bytes.size(); i += 2) img.bytes[i] &= 0x7F;
  expectPngShows(png, img, 1);
}

// The library is taken whole or not at all: a file that is not there, or a
// library without libansilove's functions, is refused with the line that
// names the package to install.
TEST(Png, TheLibraryIsCheckedWhenLoaded) {
  EXPECT_NO_THROW(checkPngLibrary("libansilove.so.1"));
  // The first name cannot be opened at all; the second opens but lacks the functions, so both ways
  // of failing are covered.
  const struct {
    const char* file;
    const char* why;
  } refused[] = {{"libansilove-not-installed.so.1", "libansilove-not-installed.so.1: cannot open"},
                 {"libm.so.6", "libm.so.6 has no function ansilove_init"}};
  for (const auto& r : refused) {
    try {
      checkPngLibrary(r.file);
      ADD_FAILURE() << r.file << " was taken";
    } catch (const PngLibraryMissing& e) {
      const std::string line = e.what();
      EXPECT_NE(line.find(r.why), std::string::npos) << line;
      EXPECT_NE(line.find("install the Debian package libansilove1"), std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
  }
}

// The text for the terminal, read back: glyphs through CP437, colours as
// the 16-colour, the 256-colour or the 24-bit codes name them.
void expectTerminalShows(const std::string& out, const ScreenImage& img, ColourMode mode) {
  const bool trueColour = mode == ColourMode::TrueColour;
  const bool xterm256 = mode == ColourMode::Ansi256;
  std::vector<std::string> lines;
  std::stringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 25u);
  // getline gives 25 lines whether or not the last one is ended, so the final LF needs a check of
  // its own.
  ASSERT_EQ(out.back(), '\n');
  int wrong = 0;
  for (int y = 1; y <= kRows; ++y) {
    const std::string& l = lines[static_cast<std::size_t>(y - 1)];
    // Keeps l.size() - 4 from wrapping round on a short line.
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l.substr(l.size() - 4), "\x1b[0m");
    // -1 matches no colour, so a glyph written before both colours are named fails. The state
    // starts anew on each row and after each code 0, so no row may lean on the one before.
    int x = 1, fg = -1, bg = -1;
    bool blink = false;
    const std::size_t body = l.size() - 4;  // before the closing ESC[0m
    for (std::size_t i = 0; i < body;) {
      if (l[i] == '\x1b') {
        const std::size_t end = l.find('m', i);
        std::stringstream ps(l.substr(i + 2, end - i - 2));
        std::vector<int> p;
        for (std::string t; std::getline(ps, t, ';');) p.push_back(std::stoi(t));
        for (std::size_t k = 0; k < p.size(); ++k) {
          const int n = p[k];
          if (n == 0) fg = bg = -1, blink = false;
          else if (n == 5) blink = true;
          else if ((n == 38 || n == 48) && trueColour) {
            // The parameters are 38;2;r;g;b, so 255, 255, 85 gives 0xFFFF55 and index 14. A colour
            // outside the palette gives 16, which no attribute can match.
            const std::uint32_t rgb = static_cast<std::uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
            const int pc = static_cast<int>(std::find(kVga, kVga + 16, rgb) - kVga);
            (n == 38 ? fg : bg) = pc;
            // Passes over the parameters just used, or they would be read as codes of their own.
            k += 4;
          } else if ((n == 38 || n == 48) && xterm256 && k + 2 < p.size() && p[k + 1] == 5) {
            int pc = 0;
            while (pc < 16 && xtermIndexOf(pc) != p[k + 2]) ++pc;
            if (pc == 16) ADD_FAILURE() << "index " << p[k + 2];
            (n == 38 ? fg : bg) = pc;
            k += 2;
          } else if (mode == ColourMode::Ansi16 && n >= 30 && n <= 37) fg = kPcOfAnsi[n - 30];
          else if (mode == ColourMode::Ansi16 && n >= 90 && n <= 97) fg = kPcOfAnsi[n - 90] + 8;
          else if (mode == ColourMode::Ansi16 && n >= 40 && n <= 47) bg = kPcOfAnsi[n - 40];
          else ADD_FAILURE() << "code " << n;
        }
        i = end + 1;
        continue;
      }
      // One UTF-8 glyph.
      std::size_t n = 1;
      // The lead byte tells the length: the full block is E2 96 88 in UTF-8, so 0xE2 means three
      // bytes. One glyph is one column, however many bytes it takes.
      const auto lead = static_cast<unsigned char>(l[i]);
      if (lead >= 0xF0) n = 4;
      else if (lead >= 0xE0) n = 3;
      else if (lead >= 0xC0) n = 2;
      const std::string g = l.substr(i, n);
      i += n;
      const Cell want = img.cell(x, y);
      // Serves only the failure message; the comparison below uses the glyph of the byte itself.
      const std::uint8_t shownByte = want.ch == 0 || want.ch == 255 ? ' ' : want.ch;
      const bool ok = g == std::string(cp437::glyph(want.ch)) && fg == (want.attr & 15) &&
                      bg == ((want.attr >> 4) & 7) && blink == ((want.attr & 0x80) != 0);
      if (!ok && wrong++ < 5) ADD_FAILURE() << "cell " << x << "," << y << " byte " << int(shownByte);
      ++x;
    }
    // Columns the line did not reach must be blanks on black. Unlike in the .ANS text, this holds
    // for row 25 as well.
    for (; x <= kColumns; ++x) {
      const Cell rest = img.cell(x, y);
      if (!((rest.ch == ' ' || rest.ch == 0) && (rest.attr & 0x70) == 0) && wrong++ < 5)
        ADD_FAILURE() << "cell " << x << "," << y << " cut";
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(TerminalText, SixteenTwoHundredFiftySixAndTwentyFourBitColours) {
  const ScreenImage img = everyByteImage();
  for (ColourMode mode : {ColourMode::Ansi16, ColourMode::Ansi256, ColourMode::TrueColour})
    expectTerminalShows(terminalText(img, mode), img, mode);
  const std::string out = terminalText(img, ColourMode::Ansi16);
  for (char c : out) {
    // The unsigned value lets the bytes of UTF-8 glyphs, all 0x80 or more, pass the test.
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 32 || b == '\n' || b == 27) << int(b);
  }
}

TEST(ApplicationInfoTest, SiteFormAndUnreadableStamps) {
  ScreenImage img = pictures::main();
  // Lays the site form over the main picture from row 4 down; row 1 of the form lands on row 4.
  for (int y = 4; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) img.setCell(x, y, pictures::site_form().cell(x, y - 3));
  const std::string title = "                           Dist. Site Application                         ";
  for (std::size_t i = 0; i < title.size(); ++i) img.setCell(3 + static_cast<int>(i), 2, Cell{static_cast<std::uint8_t>(title[i]), 14});
  // The literal is split because B is a hex digit and would otherwise be read as part of the
  // escape.
  const std::string handle = "Sysop\x07" "Bob";
  for (std::size_t i = 0; i < handle.size(); ++i) img.setCell(16 + static_cast<int>(i), 7, Cell{static_cast<std::uint8_t>(handle[i]), 14});
  const ApplicationInfo site = describeApplication(img);
  EXPECT_EQ(site.form, "site");
  EXPECT_EQ(site.title, "Dist. Site Application");
  EXPECT_EQ(site.handle, "Sysop\xf9" "Bob") << "the bell byte as its safe glyph";
  EXPECT_EQ(site.date, "");

  struct Case {
    const char* stamp;
    const char* date;
  } cases[] = {{"12-31-1999", "19991231"}, {"13-01-1993", ""}, {"00-10-1993", ""}, {"01-32-1993", ""},
               {"1-2-1993  ", ""},         {"ab-cd-efgh", ""}, {"03/07/1993", ""}};
  for (const Case& c : cases) {
    // Each stamp is exactly ten characters, the short one filled with blanks, so it fully replaces
    // the one before. The last case leaves an unreadable stamp in the image, which the fallback
    // check below depends on.
    for (int i = 0; i < 10; ++i) img.setCell(48 + i, 5, Cell{static_cast<std::uint8_t>(c.stamp[i]), 14});
    EXPECT_EQ(describeApplication(img).date, c.date) << c.stamp;
  }
  // Without a readable stamp the record takes the file's date.
  const std::time_t t = 739368000;  // 6 June 1993, midday UTC
  // Fixes the zone, so that turning the seconds into a calendar day does not depend on the
  // machine; tzset makes the C library take up the change.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(applicationSauce(describeApplication(img), t).date, "19930606");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace vorn
