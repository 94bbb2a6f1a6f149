// The built-in pictures: each an 80x25 screen image that the build embeds
// from the .bin file of the same name in this folder.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "page/screen_image.h"

namespace vorn::pictures {

const ScreenImage& main();           // title frame (rows 1-3) and Backdrop (rows 4-25)
const ScreenImage& personal_form();  // rows 1-22 show on screen rows 4-25
const ScreenImage& site_form();
const ScreenImage& member_list();
const ScreenImage& board_roster();
const ScreenImage& credits();        // rows 4-21 show on screen rows 8-25
const ScreenImage& gallery1();
const ScreenImage& gallery2();
const ScreenImage& gallery3();
const ScreenImage& gallery4();
const ScreenImage& gallery5();
const ScreenImage& gallery6();
const ScreenImage& gallery7();

// Gallery picture k (1-7).
inline const ScreenImage& gallery(int k) {
  using Fn = const ScreenImage& (*)();
  static constexpr std::array<Fn, 7> all = {gallery1, gallery2, gallery3, gallery4,
                                            gallery5, gallery6, gallery7};
  return all[static_cast<std::size_t>(k - 1)]();
}

// A picture with what its SAUCE record says of it (CP437 texts, trailing
// blanks cut; empty where the file carries none): the group's public art,
// exportable by name.
struct PictureRecord {
  std::string_view name;  // the .bin file's name without extension
  const ScreenImage& (*image)();
  std::string_view title;
  std::string_view author;
  std::string_view group;
  std::string_view date;  // CCYYMMDD
};

// Every built-in picture, in the order of the build's list.
std::span<const PictureRecord> all();

// The picture row from which the Backdrop starts in main().
inline constexpr int kBackdropRow = 4;

}  // namespace vorn::pictures
