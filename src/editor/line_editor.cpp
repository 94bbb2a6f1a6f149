#include "editor/line_editor.h"

#include "page/cp437.h"

namespace vorn {

namespace {

struct Field {
  Console& c;
  EditVariant variant;
  int maxLength;
  int column;

  std::string shown(const std::string& s) const {
    return variant == EditVariant::Masked ? std::string(s.size(), static_cast<char>(kMaskChar)) : s;
  }
  std::uint8_t shown(std::uint8_t ch) const {
    return variant == EditVariant::Masked ? kMaskChar : ch;
  }
  // The text as shown, then blanks to the field's width, in currentAttr.
  void draw(const std::string& s) {
    c.moveCursor(column, c.cursorY());
    c.writeText(shown(s));
    for (int i = static_cast<int>(s.size()); i < maxLength; ++i) c.writeChar(' ');
  }
};

std::uint8_t upperByte(std::uint8_t k) { return k >= 'a' && k <= 'z' ? static_cast<std::uint8_t>(k - 32) : k; }

}  // namespace

void editField(Console& c, std::string& text, int maxLength, EditVariant variant) {
  const bool upper = variant != EditVariant::Text;
  Field f{c, variant, maxLength, c.cursorX()};

  bool fresh = true;
  std::string work;
  if (variant == EditVariant::Text) work = text;
  if (variant == EditVariant::Upper) work = upperCased(text);
  int pos = static_cast<int>(work.size()) + 1;  // editPos, 1-based
  auto len = [&] { return static_cast<int>(work.size()); };

  c.currentAttr = kFieldEditAttr;
  c.writeText(f.shown(work));
  for (int i = len(); i < maxLength; ++i) c.writeChar(' ');

  std::uint8_t key;
  for (;;) {
    c.moveCursor(f.column + pos - 1, c.cursorY());
    key = c.readKey();
    if (upper) key = upperByte(key);

    if (key == 24) {
      work.clear();
      pos = 1;
      f.draw(work);
    } else if (key == 8 && pos > 1 && pos <= len()) {
      work.erase(static_cast<std::size_t>(pos - 2), 1);
      --pos;
      f.draw(work);
    } else if (key == 8 && pos == len() + 1 && pos > 1) {
      c.writeText("\x08 \x08");
      --pos;
      work.pop_back();
      fresh = false;
    } else if (key == 0) {
      std::uint8_t scan = c.readKey();
      switch (scan) {
        case scan::kHome: pos = 1; break;
        case scan::kEnd: pos = len() + 1; break;
        case scan::kDelete:
          if (pos <= len()) {
            work.erase(static_cast<std::size_t>(pos - 1), 1);
            f.draw(work);
          }
          break;
        case scan::kLeft:
          if (pos > 1) {
            c.writeChar(8);
            --pos;
          }
          break;
        case scan::kRight:
          if (pos <= len()) {
            ++pos;
            c.writeChar(f.shown(static_cast<std::uint8_t>(work[static_cast<std::size_t>(pos - 2)])));
          }
          break;
        default: break;
      }
      fresh = false;
      key = 0;  // an extended key never ends the field
    } else if (key != 8 && key != 13 && key != 27) {
      if (pos <= maxLength || fresh) {
        if (fresh) {
          work.clear();
          pos = 1;
          f.draw(work);
          c.moveCursor(f.column, c.cursorY());
          fresh = false;
        }
        c.writeChar(f.shown(key));
        ++pos;
        if (pos > len() + 1) work.push_back(' ');
        work[static_cast<std::size_t>(pos - 2)] = static_cast<char>(key);
      }
    }
    if (key == 13) break;
    if (key == 27 && variant != EditVariant::Masked) break;
  }

  if (key == 13 || variant == EditVariant::Masked) text = work;
  c.currentAttr = kFieldDoneAttr;
  f.draw(text);
  c.moveCursor(f.column, c.cursorY());
}

}  // namespace vorn
