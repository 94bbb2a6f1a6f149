"""The group's board roster (shown in picture rows 1-22 on screen rows 4-25).

Layout the program relies on:
  row  1      blank (only spaces)
  rows 2-4    framed header bar: Board / Max BPS / Deal / Number
  row  5      the column rules
  rows 6-14   nine boards, one a row
  row  15     the column rules
  rows 16-19  framed two-line note
  rows 20-25  blank
"""

from canvas import (Canvas, cp437, BLACK, GREEN, LGREY, DGREY, LGREEN,
                    YELLOW, WHITE)

# Frame shading: white at the bright spots, fading out to dark grey.
RAMP = [WHITE, LGREEN, LGREEN, GREEN, GREEN, GREEN, GREEN, DGREY]


def shade(pos, spots):
    d = min(abs(pos - s) for s in spots)
    return RAMP[min(d, len(RAMP) - 1)]


def shaded_hline(c, x1, x2, y, glyphs, spots):
    """glyphs maps a column to its character; others get glyphs[None]."""
    for x in range(x1, x2 + 1):
        c.put(x, y, glyphs.get(x, glyphs[None]), shade(x, spots))


def frame(c, x1, y1, x2, y2, joins_top=(), joins_bottom=(), joins_mid=(),
          cross_bottom=False):
    """A frame of double horizontal and single vertical lines.  Its
    corners and joins are the bright spots of the shading."""
    spots = [x1, x2] + list(joins_top) + list(joins_bottom)
    top = {None: "═", x1: "╒", x2: "╕"}
    bot = {None: "═", x1: "╘", x2: "╛"}
    for j in joins_top:
        top[j] = "╤"
    for j in joins_bottom:
        bot[j] = "╪" if cross_bottom else "╧"
    shaded_hline(c, x1, x2, y1, top, spots)
    shaded_hline(c, x1, x2, y2, bot, spots)
    for y in range(y1 + 1, y2):
        for x in (x1, x2):
            c.put(x, y, "│", LGREEN if y in (y1 + 1, y2 - 1) else GREEN)
        for x in joins_mid:
            c.put(x, y, "│", GREEN)


def check_blank(c, rows):
    space = cp437(" ")
    for y in rows:
        for ch, a in c.cells[y - 1]:
            assert ch == space, "row %d must be blank" % y
            assert a in (7, 8), "row %d must keep a plain attribute" % y


def draw():
    c = Canvas(" ", LGREY, BLACK)

    left, right = 1, 79
    rules = [24, 36, 52]
    heads = [(4, "Board"), (27, "Max BPS"), (39, "Deal"), (55, "Number")]

    # Header bar, rows 2-4.
    frame(c, left, 2, right, 4, joins_top=rules, joins_bottom=rules,
          joins_mid=rules, cross_bottom=True)
    for x, h in heads:
        c.put(x - 2, 3, "■", DGREY)
        c.text(x, 3, h, YELLOW)
    c.put(right - 2, 3, "∙", GREEN)
    c.put(right - 3, 3, "·", DGREY)
    tag = "V.O.R.N. boards"
    tx = right - 4 - len(tag) - 3
    c.put(tx, 2, "╡", GREEN)
    c.text(tx + 1, 2, " " + tag + " ", LGREEN)
    c.colour(tx + 2, 2, WHITE)
    c.put(tx + len(tag) + 3, 2, "╞", GREEN)

    boards = [
        ("The SiLVeR MoTH", 14400, "World HQ", "+49-40-555-0147"),
        ("The Quiet Lantern", 16800, "German HQ", "+49-89-555-0193"),
        ("Alpine Echo", 14400, "Swiss HQ", "+41-1-555-0124"),
        ("The Grey Canal", 14400, "Dutch HQ", "+31-20-555-0176"),
        ("Midnight Fjord", 9600, "Norway HQ", "+47-2-555-0139"),
        ("The Copper Attic", 9600, "Dist. Site", "+49-221-555-0118"),
        ("Cafe Rotunde", 2400, "Dist. Site", "+43-1-555-0155"),
        ("The Salt Mill", 14400, "Dist. Site", "+46-8-555-0108"),
        ("Blackwater Keep", 2400, "Dist. Site", "+44-161-555-0182"),
    ]
    assert len(boards) == 9
    for i, (name, bps, deal, phone) in enumerate(boards):
        y = 6 + i
        hq = deal.endswith("HQ")
        c.put(2, y, "■" if deal == "World HQ" else ("∙" if hq else "·"),
              LGREEN if hq else GREEN)
        c.text(heads[0][0], y, name, LGREEN)
        c.text(heads[1][0], y, "%5d" % bps, GREEN)
        c.text(heads[2][0], y, deal, LGREEN if hq else GREEN)
        c.text(heads[3][0], y, phone, GREEN)

    # The rules: under the bar, between the boards, and once more below.
    for x in rules:
        for y in range(5, 15):
            c.put(x, y, "│", GREEN)
        c.put(x, 15, "│", DGREY)

    # The note, rows 16-19.
    nl, nr = 6, 74
    frame(c, nl, 16, nr, 19)
    c.centre(17, "Many thanks to all the sysops who run these fine boards",
             YELLOW, left=nl, right=nr)
    c.centre(18, "and carry our work across Europe - VORN owes you a lot !",
             YELLOW, left=nl, right=nr)
    for y in (17, 18):
        c.put(nl + 2, y, "∙", GREEN)
        c.put(nr - 2, y, "∙", GREEN)

    check_blank(c, [1] + list(range(20, 26)))
    return c


if __name__ == "__main__":
    print(draw().save("board_roster"))
