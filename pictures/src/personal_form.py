"""The personal application form (artist and courier).

Only picture rows 1-22 are shown, at screen rows 4-25, so everything below
is placed by SCREEN row and moved up three rows when drawn.  The site form
draws its frame with the helpers in this file.
"""

from canvas import (Canvas, cp437, attr, BLACK, GREEN, DGREY, LGREEN, WHITE,
                    YELLOW, LGREY)

SHIFT = 3          # picture row = screen row - SHIFT
ANSWER = attr(WHITE)


def ramp_fg(d):
    """Frame shading by distance from a bright spot."""
    if d < 3:
        return WHITE
    if d < 8:
        return LGREEN
    if d < 13:
        return GREEN
    return DGREY


def frame_line(c, y, left, right, gaps_left):
    """A horizontal frame line on picture row y: double rule near the bright
    corners and middle, single rule in the dark stretches, small dots in the
    gaps (mirrored left to right)."""
    gaps = dict(gaps_left)
    gaps.update({81 - x: ch for x, ch in gaps_left.items()})
    c.put(1, y, left, WHITE)
    c.put(80, y, right, WHITE)
    for x in range(2, 80):
        fg = ramp_fg(min(x - 1, 80 - x, abs(x - 40.5) - 0.5))
        if x in gaps:
            c.put(x, y, gaps[x], fg)
        elif x - 1 in gaps or x + 1 in gaps:
            c.put(x, y, " ", DGREY)
        else:
            c.put(x, y, "═" if fg in (WHITE, LGREEN) else "─", fg)


def side_bars(c, y1, y2):
    """Columns 1 and 80 between the frame lines, bright near the corners,
    dark in the middle, with a dot ornament halfway down."""
    mid = (y1 + y2) / 2
    for y in range(y1, y2 + 1):
        d = min(y - y1 + 1, y2 - y + 1)
        fg = LGREEN if d < 3 else GREEN if d < 6 else DGREY
        ch = "│"
        if abs(y - mid) < 1:
            ch, fg = "∙", GREEN
        elif abs(y - mid) < 2:
            ch = " "
        c.put(1, y, ch, fg)
        c.put(80, y, ch, fg)


def group_tag(c, y):
    """The small V.O.R.N. tag in the middle of the top frame line."""
    x = 34
    c.text(x, y, "╡ ", LGREEN)
    tag = "V.O.R.N."
    for i, ch in enumerate(tag):
        c.put(x + 2 + i, y, ch, DGREY if ch == "." else WHITE if i == 0 else LGREEN)
    c.text(x + 10, y, " ╞", LGREEN)


# a tiny half-block logo, three rows high
MINI = ["█  █ ▄▀▀▄ █▀▀▄ █▄ █",
        "▀▄▄▀ █  █ █▄▄▀ █▀▄█",
        " ▀▀  ▀▄▄▀ █ ▀▄ █ ▀█"]


def mini_logo(c, x, y):
    colours = [LGREEN, GREEN, GREEN]
    for dy, line in enumerate(MINI):
        for dx, ch in enumerate(line):
            if ch != " ":
                fg = WHITE if dy == 0 and dx % 5 == 0 else colours[dy]
                c.put(x + dx, y + dy, ch, fg)


def label(c, col, srow, s):
    """A form label: letters light green, leader dots and colon green."""
    for i, ch in enumerate(s):
        c.put(col + i, srow - SHIFT, ch, GREEN if ch in ".:" else LGREEN)


def heading(c, col, srow, s, rule_to):
    """A yellow heading followed by a rule that fades out to the right."""
    y = srow - SHIFT
    c.text(col, y, s, YELLOW)
    x0 = col + len(s) + 1
    n = rule_to - x0 + 1
    for i in range(n):
        f = i / max(n - 1, 1)
        fg = LGREEN if f < 0.15 else GREEN if f < 0.5 else DGREY
        c.put(x0 + i, y, "─", fg)
    c.put(rule_to, y, "∙", GREEN)


def area(c, col, srow, width):
    c.hline(col, col + width - 1, srow - SHIFT, " ", WHITE)


def divider(c, col, srow1, srow2):
    """A thin dark column rule between the left and the right half."""
    for s in range(srow1, srow2 + 1):
        c.put(col, s - SHIFT, "│", DGREY)
    c.put(col, srow1 - SHIFT, "∙", GREEN)
    c.put(col, srow2 - SHIFT, "∙", GREEN)


def message_corners(c, x1, x2, srow1, srow2):
    y1, y2 = srow1 - SHIFT, srow2 - SHIFT
    c.put(x1, y1, "┌", GREEN)
    c.put(x2, y1, "┐", GREEN)
    c.put(x1, y2, "└", DGREY)
    c.put(x2, y2, "┘", DGREY)


def draw_frame(c):
    frame_line(c, 1, "╒", "╕", {8: "·", 15: "∙", 22: "·", 29: "∙"})
    frame_line(c, 22, "╘", "╛", {8: "·", 15: "∙", 22: "·", 29: "∙"})
    side_bars(c, 2, 21)
    group_tag(c, 1)
    c.text(39, 22, "■", LGREEN)
    c.text(40, 22, "■■", WHITE)
    c.text(42, 22, "■", LGREEN)


def check(c, labels, areas):
    """Every label at its screen cell, every answer area blank and white,
    the three hidden rows blank."""
    for col, srow, s in labels:
        y = srow - SHIFT
        got = bytes(c.cells[y - 1][col - 1 + i][0] for i in range(len(s)))
        assert got == s.encode("cp437"), (srow, col, s, got)
        assert all(c.cells[y - 1][col - 1 + i][1] in (attr(GREEN), attr(LGREEN),
                                                      attr(YELLOW))
                   for i in range(len(s))), s
    for col, srow, width in areas:
        y = srow - SHIFT
        for x in range(col, col + width):
            assert c.cells[y - 1][x - 1] == (32, ANSWER), (srow, x)
    for y in (23, 24, 25):
        assert all(cell == (32, attr(LGREY)) for cell in c.cells[y - 1]), y
    for y in (1, 22):
        assert c.cells[y - 1][0][0] != 32 and c.cells[y - 1][79][0] != 32
    assert all(a < 128 for r in c.cells for _, a in r)


# ------------------------------------------------------------- the form itself

LABELS = [
    (3, 5, "Personal Information"), (42, 5, "Date:"), (42, 6, "Time:"),
    (3, 7, "Handle......:"), (3, 8, "Real Name...:"),
    (42, 8, "Any words to VORN president"),
    (3, 9, "Street/N°...:"), (42, 9, "Morrow Kask (7 lines):"),
    (3, 10, "ZIP/City....:"), (3, 11, "State.......:"),
    (3, 12, "Country.....:"), (3, 13, "Age.........:"),
    (3, 14, "Affiliation.:"), (3, 15, "Phone Number:"),
    (3, 17, "About your abilities"),
    (3, 18, "(anything else should be written to the comment to the prez)"),
    (3, 20, "Years on PC.:"), (42, 20, "Can you call IC:"),
    (3, 21, "Years BBSing:"), (42, 21, "Can you call LD:"),
    (3, 22, "Years VGAing:"), (42, 22, "Can you phreak.:"),
    (3, 23, "Years ANSing:"), (42, 23, "Do you card....:"),
    (3, 24, "# Ansis made:"), (42, 24, "Kannste deutsch:"),
]

HEADINGS = ("Personal Information", "About your abilities")

AREAS = ([(48, 5, 10), (48, 6, 5)]
         + [(16, r, 20) for r in range(7, 16)]
         + [(16, r, 4) for r in range(20, 25)]
         + [(58, r, 13) for r in range(20, 25)]
         + [(42, r, 37) for r in range(10, 17)])


def build():
    c = Canvas(" ", LGREY)
    draw_frame(c)
    mini_logo(c, 60, 5 - SHIFT)
    divider(c, 39, 7, 15)
    divider(c, 39, 20, 24)
    message_corners(c, 41, 79, 10, 16)
    for col, srow, s in LABELS:
        if s in HEADINGS:
            heading(c, col, srow, s, 37 if srow == 5 else 78)
        elif s.startswith("("):
            c.text(col, srow - SHIFT, s, GREEN)
        else:
            label(c, col, srow, s)
    for col, srow, width in AREAS:
        area(c, col, srow, width)
    check(c, LABELS, AREAS)
    return c


if __name__ == "__main__":
    build().save("personal_form")
