#include <gtest/gtest.h>

#include "editor/line_editor.h"
#include "support/harness.h"

namespace vorn {
namespace {

using namespace vorn::testing;

struct EditCase {
  const char* name;
  EditVariant variant;
  int maxLength;
  std::string initial;
  std::string keys;
  std::string result;     // the caller's text afterwards
  std::string onScreen;   // the field's cells afterwards
};

std::string run(const EditCase& k, Harness& h) {
  h.console.moveCursor(20, 10);
  std::string text = k.initial;
  editField(h.console, text, k.maxLength, k.variant);
  return text;
}

TEST(LineEditor, Table) {
  const std::vector<EditCase> cases = {
      {"empty, Enter at once", EditVariant::Text, 5, "", "\r", "", "     "},
      {"typing", EditVariant::Text, 5, "", "ab\r", "ab", "ab   "},
      {"fresh text replaced by the first key", EditVariant::Text, 8, "MYAPP", "x\r", "x", "x       "},
      {"Enter keeps the caller's text", EditVariant::Text, 8, "MYAPP", "\r", "MYAPP", "MYAPP   "},
      {"End then append up to the limit", EditVariant::Upper, 8, "MYAPP", kEnd + "abcd\r", "MYAPPABC", "MYAPPABC"},
      {"Backspace then continue", EditVariant::Upper, 8, "MYAPP", "\bxy\r", "MYAPXY", "MYAPXY  "},
      {"one cell: a second key is refused", EditVariant::Upper, 1, "", "yn\r", "Y", "Y"},
      {"one cell: Backspace empties", EditVariant::Upper, 1, "", "y\b\r", "", " "},
      {"one cell fresh: n replaces X", EditVariant::Upper, 1, "X", "n\r", "N", "N"},
      {"one cell: Up ends fresh, typing refused", EditVariant::Upper, 1, "X", kUp + "n\r", "X", "X"},
      {"one cell: End ends fresh", EditVariant::Upper, 1, "X", kEnd + "n\r", "X", "X"},
      {"one cell: Left then overwrite", EditVariant::Upper, 1, "X", kLeft + "n\r", "N", "N"},
      {"one cell: Home then overwrite", EditVariant::Upper, 1, "X", kHome + "n\r", "N", "N"},
      {"full field refuses at its end", EditVariant::Text, 3, "", "abcd\r", "abc", "abc"},
      {"Left then overwrite the last", EditVariant::Text, 3, "", "abc" + kLeft + "Z\r", "abZ", "abZ"},
      {"no insert mode", EditVariant::Text, 6, "", "abcd" + kHome + "XY\r", "XYcd", "XYcd  "},
      {"Delete under the cursor", EditVariant::Text, 6, "", "abcd" + kHome + kDel + "\r", "bcd", "bcd   "},
      {"Delete at the end does nothing", EditVariant::Text, 6, "", "ab" + kDel + "\r", "ab", "ab    "},
      {"Right at the end does nothing", EditVariant::Text, 6, "", "ab" + kRight + "c\r", "abc", "abc   "},
      {"Right passes over", EditVariant::Text, 6, "", "abc" + kHome + kRight + "X\r", "aXc", "aXc   "},
      {"Backspace inside the text", EditVariant::Text, 6, "", "abcd" + kLeft + "\b\r", "abd", "abd   "},
      {"Backspace on the first character", EditVariant::Text, 6, "", "abc" + kHome + "\b\r", "abc", "abc   "},
      {"Left at position 1", EditVariant::Text, 6, "", kLeft + "a\r", "a", "a     "},
      {"Ctrl-X empties, then Esc keeps the caller's text", EditVariant::Text, 6, "old", "\x18\x1b", "old", "old   "},
      {"Ctrl-X keeps fresh", EditVariant::Text, 6, "old", "\x18" "ab\r", "ab", "ab    "},
      {"Esc after edits", EditVariant::Text, 6, "old", "new\x1b", "old", "old   "},
      {"Esc in upper keeps the caller's case", EditVariant::Upper, 6, "mix", "Q\x1b", "mix", "mix   "},
      {"Upper makes letters capital", EditVariant::Upper, 6, "", "a1z\x84\r", "A1Z\x84", "A1Z\x84  "},
      {"Tab is a character", EditVariant::Text, 4, "", "a\tb\r", "a\tb", "a\tb "},
      {"masked: blocks, deaf to Esc", EditVariant::Masked, 8, "SECRET", "ga\x1b" "te\r", "GATE", "\xfe\xfe\xfe\xfe    "},
      {"masked: Backspace", EditVariant::Masked, 8, "", "ab\bc\r", "AC", "\xfe\xfe      "},
  };
  for (const EditCase& k : cases) {
    Harness h(k.keys);
    std::string result = run(k, h);
    EXPECT_EQ(result, k.result) << k.name;
    EXPECT_EQ(rowText(h.console.page(), 10, 20, k.maxLength), k.onScreen) << k.name;
    for (int x = 20; x < 20 + k.maxLength; ++x)
      ASSERT_EQ(h.console.page().attr(x, 10), kFieldDoneAttr) << k.name;
    EXPECT_EQ(h.console.currentAttr, kFieldDoneAttr) << k.name;
    EXPECT_EQ(h.console.cursorX(), 20) << k.name;
    EXPECT_EQ(h.console.cursorY(), 10) << k.name;
    EXPECT_EQ(h.platform.keysLeft(), 0u) << k.name;
  }
}

TEST(LineEditor, FreshFieldShowsTheTextAsACyanBar) {
  Harness h("\r");
  h.console.moveCursor(58, 2);
  std::string name = "MYAPP";
  editUpper(h.console, name, 8);
  const Display& shown = h.platform.shownAtReads.at(0);
  EXPECT_EQ(rowText(shown.page, 2, 58, 8), "MYAPP   ");
  for (int x = 58; x <= 65; ++x) EXPECT_EQ(shown.page.attr(x, 2), kFieldEditAttr);
  EXPECT_EQ(shown.cursorX, 63) << "the cursor stands after the text";

  Harness e("\r");
  e.console.moveCursor(16, 7);
  std::string empty;
  editText(e.console, empty, 20);
  EXPECT_EQ(e.platform.shownAtReads.at(0).cursorX, 16);
  EXPECT_EQ(e.platform.shownAtReads.at(0).page.attr(35, 7), kFieldEditAttr);
  EXPECT_EQ(e.platform.shownAtReads.at(0).page.attr(36, 7), 7);
}

TEST(LineEditor, BackspaceAtTheEndWritesBackSpaceBack) {
  Harness h("abc\b");
  h.console.moveCursor(10, 5);
  std::string t;
  EXPECT_THROW(editText(h.console, t, 5), KeysExhausted);
  EXPECT_EQ(h.console.page().cell(12, 5), (Cell{' ', kFieldEditAttr}));
  EXPECT_EQ(h.console.cursorX(), 12);
}

TEST(LineEditor, CtrlJMovesTheRestOfTheEditOneRowDown) {
  Harness h("a\nb\r");
  h.console.moveCursor(10, 5);
  std::string t;
  editText(h.console, t, 5);
  EXPECT_EQ(t, "a\nb");
  // The edit went on in row 6; the final display there echoes the line feed
  // once more and so ends a row lower still.
  EXPECT_EQ(h.console.page().cell(10, 5), (Cell{'a', kFieldEditAttr}));
  EXPECT_EQ(h.console.page().cell(10, 6), (Cell{'a', kFieldDoneAttr}));
  EXPECT_EQ(h.console.page().cell(11, 7), (Cell{'b', kFieldDoneAttr}));
  EXPECT_EQ(h.console.cursorY(), 7);
  EXPECT_EQ(h.console.cursorX(), 10);
}

TEST(LineEditor, BellTypedRingsAndIsStored) {
  Harness h("\a\r");
  h.console.moveCursor(10, 5);
  std::string t;
  editText(h.console, t, 5);
  EXPECT_EQ(t, "\a");
  EXPECT_EQ(h.platform.beeps, 2) << "echoed while typing and again in the final display";
}

}  // namespace
}  // namespace vorn
