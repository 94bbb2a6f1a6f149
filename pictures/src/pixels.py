"""Square pixels at twice the text resolution in height, for the gallery
pictures: an 80 x 50 grid that a Canvas shows two pixels a cell through
the half blocks.  Also the letter masks and the drop shadow the logos are
drawn with, and the two block fonts more than one picture sets its
lettering in.

Pixel coordinates are 0-based: column 0-79, pixel row 0-49.
"""

import math

from canvas import BLACK, LGREY

FULL, TOP, BOTTOM = 219, 223, 220
LIGHT, MEDIUM, DARK = 176, 177, 178


class Pixels:
    """Square pixels at twice the text resolution in height: 80 x 50.
    Each cell shows two of them through the half blocks."""

    def __init__(self):
        self.p = [[None] * 80 for _ in range(50)]

    def set(self, x, y, c):
        if 0 <= x < 80 and 0 <= y < 50:
            self.p[y][x] = c

    def get(self, x, y):
        if 0 <= x < 80 and 0 <= y < 50:
            return self.p[y][x]
        return None

    def render(self, cv):
        """Draw every cell that holds a pixel; cells with none are left
        as they are."""
        for row in range(25):
            for x in range(80):
                t, b = self.p[2 * row][x], self.p[2 * row + 1][x]
                if t is None and b is None:
                    continue
                if t is None or t == BLACK:
                    if b is None or b == BLACK:
                        cv.put(x + 1, row + 1, " ", LGREY)
                    else:
                        cv.put(x + 1, row + 1, BOTTOM, b)
                elif b is None or b == BLACK:
                    cv.put(x + 1, row + 1, TOP, t)
                elif t == b:
                    cv.put(x + 1, row + 1, FULL, t)
                elif b < 8:
                    cv.put(x + 1, row + 1, TOP, t, b)
                elif t < 8:
                    cv.put(x + 1, row + 1, BOTTOM, b, t)
                else:
                    cv.put(x + 1, row + 1, TOP, t, b - 8)


def text_mask(text, glyph, left=0, top=0, gap=1, space=3):
    """The pixels of text set in block letters, as a set of (x, y), and the
    width it takes.  glyph(ch) gives a letter as (dy, lines): its rows of
    "#" (set) and "." (clear), dy rows below top.  Letters stand gap
    columns apart; a space moves on by space columns."""
    mask, x = set(), left
    for ch in text:
        if ch == " ":
            x += space
            continue
        dy, lines = glyph(ch)
        for y, line in enumerate(lines):
            for dx, c in enumerate(line):
                if c == "#":
                    mask.add((x + dx, top + dy + y))
        x += len(lines[0]) + gap
    return mask, x - left - gap


def drop_shadow(px, mask, colour):
    """A shadow one pixel down and to the right of mask, where the mask
    itself does not cover it."""
    for (x, y) in mask:
        if (x + 1, y + 1) not in mask:
            px.set(x + 1, y + 1, colour)


def circle(px, cx, cy, r, colour):
    """A filled disc; colour(x, y, d) gives each pixel's colour from its
    distance d to the centre."""
    for y in range(int(cy - r) - 1, int(cy + r) + 2):
        for x in range(int(cx - r) - 1, int(cx + r) + 2):
            d = math.hypot(x - cx, y - cy)
            if d <= r:
                px.set(x, y, colour(x, y, d))


# Heavy block letters, 14 pixels (7 rows) tall: {letter: lines}.
HEAVY = {
    "I": ["#####",
          "#####",
          ".###.", ".###.", ".###.", ".###.", ".###.",
          ".###.", ".###.", ".###.", ".###.", ".###.",
          "#####",
          "#####"],
    "R": ["#######.",
          "########",
          "###..###", "###..###", "###..###", "###..###",
          "#######.",
          "######..",
          "###.###.",
          "###..###", "###..###", "###..###", "###..###", "###..###"],
    "O": ["..####..",
          ".######.",
          "###..###", "###..###", "###..###", "###..###", "###..###",
          "###..###", "###..###", "###..###", "###..###", "###..###",
          ".######.",
          "..####.."],
    "N": ["######..",
          "#######.",
          "###.####", "###..###", "###..###", "###..###", "###..###",
          "###..###", "###..###", "###..###", "###..###", "###..###",
          "###..###",
          "###..###"],
    "W": ["###....###", "###....###", "###....###", "###....###",
          "###.##.###", "###.##.###", "###.##.###", "###.##.###",
          "###.##.###", "###.##.###", "###.##.###",
          "##########",
          ".########.",
          "..##..##.."],
    "D": ["######..",
          "#######.",
          "###..###", "###..###", "###..###", "###..###", "###..###",
          "###..###", "###..###", "###..###", "###..###", "###..###",
          "#######.",
          "######.."],
    "A": ["..####..", ".######.", "###..###", "###..###", "###..###",
          "###..###", "########", "########", "###..###", "###..###",
          "###..###", "###..###", "###..###", "###..###"],
    "L": ["###....", "###....", "###....", "###....", "###....", "###....",
          "###....", "###....", "###....", "###....", "###....", "###....",
          "#######", "#######"],
    "Y": ["###..###", "###..###", "###..###", "###..###", "###..###",
          "########", ".######.", "..####..", "..####..", "..####..",
          "..####..", "..####..", "..####..", "..####.."],
}


def heavy(ch):
    return 0, HEAVY[ch]


# Rounded block letters: capitals and figures 12 pixels tall, small
# letters 8, the tails of p and g hanging 3 below the base line.
# {letter: (rows from the top, lines)}.
ROUNDED = {
    "S": (0, [".#####", "######", "##....", "##....", "##....", "#####.",
              ".#####", "....##", "....##", "....##", "######", "#####."]),
    "o": (4, [".####.", "######", "##..##", "##..##", "##..##", "##..##",
              "######", ".####."]),
    "L": (0, ["##...", "##...", "##...", "##...", "##...", "##...",
              "##...", "##...", "##...", "##...", "#####", "#####"]),
    "n": (4, ["#####.", "######", "##..##", "##..##", "##..##", "##..##",
              "##..##", "##..##"]),
    "g": (4, [".#####", "######", "##..##", "##..##", "##..##", "######",
              ".#####", "....##", "....##", "######", "#####."]),
    "!": (0, ["##", "##", "##", "##", "##", "##", "##", "##", "..", "..",
              "##", "##"]),
    "p": (4, ["#####.", "######", "##..##", "##..##", "##..##", "######",
              "#####.", "##....", "##....", "##....", "##...."]),
    "r": (4, ["##.###", "######", "###...", "##....", "##....", "##....",
              "##....", "##...."]),
    "i": (1, ["##", "##", "..", "##", "##", "##", "##", "##", "##", "##",
              "##"]),
    "1": (0, ["..##..", ".###..", "####..", "..##..", "..##..", "..##..",
              "..##..", "..##..", "..##..", "..##..", "######", "######"]),
    "9": (0, [".####.", "######", "##..##", "##..##", "##..##", "######",
              ".#####", "....##", "....##", "....##", "######", "#####."]),
    "3": (0, ["#####.", "######", "....##", "....##", "....##", ".####.",
              ".####.", "....##", "....##", "....##", "######", "#####."]),
}


def rounded(ch):
    return ROUNDED[ch]
