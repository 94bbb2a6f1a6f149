"""The group's member list (shown in picture rows 1-22 on screen rows 4-25).

Layout the program relies on:
  rows 1-2    blank (row 1 only spaces)
  rows 3-5    framed header bar: Member / Since / Location / Job
  row  6      the column rules
  rows 7-8    one member a row
  rows 9-16   empty rows, the rules run on and fade into dots
  rows 17-20  framed two-line note
  rows 21-25  blank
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

    # Column rules sit at these columns, the bar spans 1-79.
    left, right = 1, 79
    rules = [15, 27, 45]
    heads = [(4, "Member"), (18, "Since"), (30, "Location"), (48, "Job")]

    # Header bar, rows 3-5.
    frame(c, left, 3, right, 5, joins_top=rules, joins_bottom=rules,
          joins_mid=rules, cross_bottom=True)
    for x, h in heads:
        c.put(x - 2, 4, "■", DGREY)
        c.text(x, 4, h, YELLOW)
    # little end caps that glint on the bar, and the group's tag
    c.put(right - 2, 4, "∙", GREEN)
    c.put(right - 3, 4, "·", DGREY)
    tag = "V.O.R.N. memberlist"
    tx = right - 4 - len(tag) - 3
    c.put(tx, 3, "╡", GREEN)
    c.text(tx + 1, 3, " " + tag + " ", LGREEN)
    c.colour(tx + 2, 3, WHITE)
    c.put(tx + len(tag) + 3, 3, "╞", GREEN)

    # The rules below the bar: solid, then thinning out into dots.
    rule_rows = {
        6: ("│", GREEN), 7: ("│", GREEN), 8: ("│", GREEN),
        9: ("│", GREEN), 10: ("│", DGREY), 11: ("│", DGREY),
        12: ("∙", GREEN), 13: ("·", DGREY), 14: ("∙", DGREY),
        16: ("·", DGREY),
    }
    for y, (ch, fg) in rule_rows.items():
        for x in rules:
            c.put(x, y, ch, fg)

    # The members.
    members = [
        ("RZ", "01/1993", "Germany", "Coder, President, Sysop"),
        ("Tarkos", "02/1993", "Germany", "ANSi artist, Courier"),
    ]
    for i, (handle, since, country, jobs) in enumerate(members):
        y = 7 + i
        c.put(heads[0][0] - 2, y, "·", GREEN)
        c.text(heads[0][0], y, handle, LGREEN)
        c.text(heads[1][0], y, since, GREEN)
        c.text(heads[2][0], y, country, LGREEN)
        c.text(heads[3][0], y, jobs, GREEN)

    # The note, rows 17-20.
    nl, nr = 6, 74
    frame(c, nl, 17, nr, 20)
    c.centre(18, "VORN is still a young group and has only a few members yet.",
             YELLOW, left=nl, right=nr)
    c.centre(19, "Skilled ANSi artists and reliable couriers: apply now !",
             YELLOW, left=nl, right=nr)
    for y in (18, 19):
        c.put(nl + 2, y, "∙", GREEN)
        c.put(nr - 2, y, "∙", GREEN)

    check_blank(c, [1, 2] + list(range(21, 26)))
    return c


if __name__ == "__main__":
    print(draw().save("member_list"))
