/*
 * Checks the built-in 80x25 pictures against what the rest of the program relies on: the rows left
 * blank, the cells where labels and the prompt stand, and the absence of blinking attributes.
 * Helpers search a picture by row or by cell, and the prompt's cells are measured by running the
 * real prompt instead of being listed. The file tests also read the .bin files below
 * VORNAPP_SOURCE_DIR, so the source tree must be there at run time. Rows count from 1, and a
 * picture shown lower on the screen is checked at its screen row minus its shift.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "effects/transitions.h"
#include "support/harness.h"
#include "pictures/pictures.h"

namespace vorn {
namespace {

using testing::rowText;

// Codes 0, 32 and 255 all look empty in CP437, so each counts as blank whatever its attribute; a
// coloured background does not make a row count as drawn.
bool blankRow(const ScreenImage& p, int y) {
  for (int x = 1; x <= 80; ++x)
    if (p.ch(x, y) != ' ' && p.ch(x, y) != 0 && p.ch(x, y) != 255) return false;
  return true;
}

// Holds the accessor and not the picture, so filling the table calls nothing during static
// initialisation; the picture is fetched when a test runs.
struct Named {
  const char* name;
  const ScreenImage& (*get)();
};
// A new picture belongs here too: the file test compares this table's size with pictures::all()
// and stops when they differ.
const Named kAll[] = {{"main", pictures::main},
                      {"personal_form", pictures::personal_form},
                      {"site_form", pictures::site_form},
                      {"member_list", pictures::member_list},
                      {"board_roster", pictures::board_roster},
                      {"credits", pictures::credits},
                      {"gallery1", pictures::gallery1},
                      {"gallery2", pictures::gallery2},
                      {"gallery3", pictures::gallery3},
                      {"gallery4", pictures::gallery4},
                      {"gallery5", pictures::gallery5},
                      {"gallery6", pictures::gallery6},
                      {"gallery7", pictures::gallery7}};

TEST(Pictures, NoBlinkBitAndEveryPictureDrawn) {
  for (const Named& n : kAll) {
    const ScreenImage& p = n.get();
    int drawn = 0;
    for (int i = 0; i < kCellCount; ++i) {
      // Bit 7 of a text-mode attribute makes the cell blink, or brightens its background,
      // depending on the display mode. Keeping it clear makes a picture look the same in both.
      ASSERT_EQ(p.cellAt(i).attr & 0x80, 0) << n.name << " cell " << i;
      drawn += p.cellAt(i).ch != ' ';
    }
    EXPECT_GT(drawn, 200) << n.name << " looks empty";
  }
  // Compares each pair of gallery pictures once, which catches one picture entered under two
  // numbers.
  for (int k = 1; k <= 7; ++k)
    for (int j = k + 1; j <= 7; ++j) EXPECT_NE(pictures::gallery(k), pictures::gallery(j)) << k << "," << j;
}

TEST(Pictures, MainPictureTitleFrameAndBackdropRows) {
  const ScreenImage& m = pictures::main();
  // The menu bar never writes the gaps between its items, so what the picture holds in this row
  // stays visible there. Columns 1 and 80 belong to the frame and have their own attribute.
  for (int x = 2; x <= 79; ++x) ASSERT_EQ(m.cell(x, 2), (Cell{' ', 8})) << "menu row, column " << x;
  EXPECT_EQ(m.attr(1, 2), 10);
  EXPECT_EQ(m.attr(80, 2), 10);
  EXPECT_NE(m.ch(1, 1), ' ');
  EXPECT_NE(m.ch(80, 3), ' ');
  for (int y : {4, 25})
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(m.cell(x, y), (Cell{' ', 8})) << x << "," << y;
  EXPECT_NE(rowText(m, 24).find("V.i.s.i.o.n.s"), std::string::npos);
}

TEST(Pictures, CurtainSourcesStartWithABlankRow) {
  EXPECT_TRUE(blankRow(pictures::member_list(), 1));
  EXPECT_TRUE(blankRow(pictures::board_roster(), 1));
  // These pictures rest three rows down, so their rows 23 to 25 would fall on screen rows 26 to
  // 28, below the last one. Nothing drawn there could be seen.
  for (int y = 23; y <= 25; ++y) {
    EXPECT_TRUE(blankRow(pictures::member_list(), y)) << y;
    EXPECT_TRUE(blankRow(pictures::board_roster(), y)) << y;
  }
  // The forms carry their frame's top line in their first row instead; they
  // are sunk with clearing.
  EXPECT_FALSE(blankRow(pictures::personal_form(), 1));
  EXPECT_FALSE(blankRow(pictures::site_form(), 1));
}

// A glyph someone has to read: letters, digits, punctuation, CP437's accented
// letters and signs. Blanks, shades, blocks, frame lines and small dots are
// the picture's texture and may lie under the prompt.
bool readable(std::uint8_t ch) {
  // Codes 176 to 223, the shades, blocks and frame lines, lie between the second and third range,
  // and the dots 249 and 250 lie above the third, so none of them counts as readable.
  return (ch >= 33 && ch <= 126) || (ch >= 128 && ch <= 175) || (ch >= 224 && ch <= 248);
}

// Cells that the blinking prompt of waitTapEnter covers, found by letting it
// blink once over a blank page.
std::vector<std::pair<int, int>> promptCells() {
  testing::Harness h;
  // Enter is scheduled for later instead of waiting in the script from the start, so that the
  // prompt is on the page when waitTapEnter returns. The comparison below sees only what is left
  // on the page at that moment.
  h.platform.pushKeysAt(150, "\r");
  const ScreenImage before = h.console.page();
  waitTapEnter(h.console);
  std::vector<std::pair<int, int>> cells;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x)
      if (h.console.page().cell(x, y) != before.cell(x, y)) cells.emplace_back(x, y);
  return cells;
}

TEST(Pictures, NothingToReadUnderThePrompt) {
  const auto prompt = promptCells();
  // Without this check an empty list would let the loops below pass without testing a single cell.
  ASSERT_EQ(prompt.size(), 11u);
  // Every picture on screen while the prompt blinks, and where it rests:
  // screen row = picture row + shift.
  struct Shown {
    const char* name;
    const ScreenImage& picture;
    int shift;
  };
  // For a prompt cell on screen row 25, say, a shift of 3 means that picture row 22 is the one
  // looked at.
  std::vector<Shown> shown = {{"member_list", pictures::member_list(), 3},
                              {"board_roster", pictures::board_roster(), 3},
                              {"credits", pictures::credits(), 4}};
  const char* gallery[] = {"gallery1", "gallery2", "gallery3", "gallery4",
                           "gallery5", "gallery6", "gallery7"};
  for (int k = 1; k <= 7; ++k) shown.push_back({gallery[k - 1], pictures::gallery(k), 0});
  for (const Shown& s : shown)
    for (auto [x, y] : prompt)
      EXPECT_FALSE(readable(s.picture.ch(x, y - s.shift)))
          << s.name << " has '" << char(s.picture.ch(x, y - s.shift)) << "' under the prompt at column " << x
          << ", row " << y;
}

// The record's date is a real day: CCYYMMDD.
bool validDate(std::string_view d) {
  // The length and digit test comes first because std::stoi throws on text that is not a number.
  if (d.size() != 8 || d.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const int year = std::stoi(std::string(d.substr(0, 4)));
  const int month = std::stoi(std::string(d.substr(4, 2)));
  const int day = std::stoi(std::string(d.substr(6, 2)));
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays. The table allows 29 days in February, and the
  // last condition takes the 29th away outside leap years: 19930229 fails because 1993 % 4 is 1.
  // Dividing by 4 is enough for 1980 to 2099, as 2000 was a leap year.
  return year >= 1980 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1] &&
         !(month == 2 && day == 29 && year % 4 != 0);
}

// Searches row by row, so a text that runs on from one row to the next is not found. Case counts.
bool holds(const ScreenImage& p, const std::string& text) {
  for (int y = 1; y <= 25; ++y)
    if (rowText(p, y).find(text) != std::string::npos) return true;
  return false;
}

// Binary mode keeps the bytes as they are on systems that translate line ends. A file that cannot
// be opened gives an empty string, which the size check in the caller then reports.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every picture file is its screen, the end-of-file mark and a SAUCE record
// of an 80x25 BinaryText; the program holds the screen and the record's texts.
TEST(Pictures, FilesCarrySauceRecordsAndTheProgramTheirScreens) {
  ASSERT_EQ(pictures::all().size(), std::size(kAll));
  for (const pictures::PictureRecord& r : pictures::all()) {
    SCOPED_TRACE(std::string(r.name));
    const std::string file = readFile(std::string(VORNAPP_SOURCE_DIR) + "/pictures/" + std::string(r.name) + ".bin");
    // The screen is 80 * 25 cells of two bytes, 4000 in all, followed by one mark byte and the
    // 128-byte record. Stopping here keeps the fixed offsets below inside the string.
    ASSERT_EQ(file.size(), 4000u + 1 + 128);
    EXPECT_EQ(std::memcmp(file.data(), r.image().bytes.data(), 4000), 0);
    EXPECT_EQ(file[4000], 26);
    const std::string sauce = file.substr(4001);
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
    // Text fields have a fixed width and are padded with spaces, which are cut off here. For a
    // field of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    auto field = [&](std::size_t at, std::size_t n) {
      std::string f = sauce.substr(at, n);
      return f.substr(0, f.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(field(7, 35), r.title);
    EXPECT_EQ(field(42, 20), r.author);
    EXPECT_EQ(field(62, 20), r.group);
    EXPECT_EQ(field(82, 8), r.date);
    // The size is stored low byte first: 0x0fa0 is 4000. The explicit length 4 is needed because
    // the literal contains zero bytes.
    EXPECT_EQ(sauce.substr(90, 4), std::string("\xa0\x0f\0\0", 4));  // 4000 bytes
    EXPECT_EQ(sauce[94], 5);    // BinaryText
    // BinaryText records keep half the width here, so 40 stands for 80 columns.
    EXPECT_EQ(sauce[95], 40);   // 80 columns
    EXPECT_EQ(sauce[104], 0);   // no comment lines
    EXPECT_EQ(sauce[105], 2);   // blink (not iCE colours), 8-pixel letters
    EXPECT_EQ(sauce.substr(106, 22), std::string("IBM VGA") + std::string(15, '\0'));
  }
}

// Each record names the artist who signs the picture, the group and a day.
TEST(Pictures, RecordsNameTheirArtistGroupAndDate) {
  // The artists' signatures as the pictures write them.
  const std::map<std::string, std::vector<std::string>> signs = {{"Tarkos", {"tKs", "tarkos"}},
                                                                 {"RZ", {"rz"}}};
  // A gallery picture's artist is the handle of its pull-down title; the
  // others are the graphics artist whom the credits name.
  const std::string gallery[] = {"VORN Logo   (Tarkos)", "Neon Harbour    (RZ)", "Ironwood        (RZ)",
                                 "So Long !   (Tarkos)", "SiLVeR MoTH (Tarkos)", "Railyard        (RZ)",
                                 "Spring 1993 (Tarkos)"};
  const std::string creditsRow = rowText(pictures::credits(), 12);
  const std::string label = "ANSi Graphics: ";
  ASSERT_NE(creditsRow.find(label), std::string::npos);
  // Takes the word after the label, up to the next space, so the expected artist follows the
  // credits picture when that changes.
  std::string graphics = creditsRow.substr(creditsRow.find(label) + label.size());
  graphics = graphics.substr(0, graphics.find(' '));

  for (const pictures::PictureRecord& r : pictures::all()) {
    SCOPED_TRACE(std::string(r.name));
    const std::string name(r.name);
    std::string artist = graphics;
    std::string title;
    if (name.rfind("gallery", 0) == 0) {
      // The last character of the name picks the entry, so gallery3 gives index 2. This works for
      // single-digit numbers only.
      const std::string& entry = gallery[name.back() - '1'];
      // In the first entry the brackets are at 12 and 19, so the artist is the 19 - 12 - 1 = 6
      // characters from 13. The title ends at the last non-space before the bracket, position 8,
      // which leaves 9 characters.
      artist = entry.substr(entry.find('(') + 1, entry.find(')') - entry.find('(') - 1);
      title = entry.substr(0, entry.find_last_not_of(' ', entry.find('(') - 1) + 1);
      EXPECT_EQ(r.title, title);
    }
    EXPECT_EQ(r.author, artist);
    EXPECT_FALSE(r.title.empty());
    EXPECT_EQ(r.group, "VORN");
    EXPECT_TRUE(validDate(r.date)) << r.date;
    // A picture that carries a signature carries its artist's.
    for (const auto& [handle, tags] : signs)
      for (const std::string& tag : tags)
        if (holds(r.image(), tag)) {
          // Holds for all pictures: a known signature found in one must belong to the artist in
          // its record. A picture without a signature passes here.
          EXPECT_EQ(handle, r.author) << "signed " << tag;
        }
    // Only gallery pictures have a title set, so only they are required to carry a signature. An
    // artist missing from signs makes at() throw, which fails the test.
    if (!title.empty()) {
      bool signedByArtist = false;
      for (const std::string& tag : signs.at(artist)) signedByArtist |= holds(r.image(), tag);
      EXPECT_TRUE(signedByArtist) << "gallery pictures are signed";
    }
  }
}

TEST(Pictures, CreditsLayout) {
  const ScreenImage& c = pictures::credits();
  for (int y = 1; y <= 7; ++y) EXPECT_TRUE(blankRow(c, y)) << y;
  // Credits rest four rows down, so row 21 is the last that reaches the screen, on row 25.
  for (int y = 16; y <= 21; ++y) EXPECT_TRUE(blankRow(c, y)) << y;
  EXPECT_NE(c.ch(20, 8), ' ');
  EXPECT_NE(c.ch(57, 15), ' ');
  // The box spans columns 20 to 57, which leaves 36 columns inside it from column 21.
  EXPECT_NE(rowText(c, 9, 21, 36).find("The VORN Application Maker v3.00"), std::string::npos);
  EXPECT_NE(rowText(c, 11, 21, 36).find("Programming:"), std::string::npos);
  EXPECT_NE(rowText(c, 12, 21, 36).find("ANSi Graphics:"), std::string::npos);
  EXPECT_EQ(rowText(c, 10, 21, 36), std::string(36, ' '));
  EXPECT_EQ(rowText(c, 13, 21, 36), std::string(36, ' '));
}

TEST(Pictures, FormLabelsAtTheirCells) {
  struct Label {
    int col, row;
    const char* text;
  };
  // Screen rows: picture row = screen row - 3.
  const Label common[] = {{42, 5, "Date:"},          {42, 6, "Time:"},
                          {3, 7, "Handle......:"},   {3, 9, "Street/N\xf8...:"},
                          {3, 15, "Phone Number:"},  {42, 8, "Any words to VORN president"}};
  // These labels stand at the same cells in both forms. Date, for example, is on screen row 5 and
  // therefore on picture row 2. The lengths are in bytes, which equal cells because the texts are
  // CP437.
  for (const ScreenImage* p : {&pictures::personal_form(), &pictures::site_form()})
    for (const Label& l : common)
      EXPECT_EQ(rowText(*p, l.row - 3, l.col, static_cast<int>(std::strlen(l.text))), l.text);
  // From here on come the labels that differ between the forms, even where they share a cell, as
  // the two at column 42 of screen row 9 do.
  EXPECT_EQ(rowText(pictures::personal_form(), 24 - 3, 42, 16), "Kannste deutsch:");
  EXPECT_EQ(rowText(pictures::personal_form(), 9 - 3, 42, 22), "Morrow Kask (7 lines):");
  EXPECT_EQ(rowText(pictures::site_form(), 24 - 3, 3, 13), "Affiliations:");
  EXPECT_EQ(rowText(pictures::site_form(), 9 - 3, 42, 22), "Morrow Kask (8 lines):");
}

}  // namespace
}  // namespace vorn
