"""The frame, the lettering and the layout check that the two application
forms (personal and site) share, and the applicant's half of the form that
both begin with.

Only picture rows 1-22 are shown, at screen rows 4-25, so the forms are
placed by SCREEN row and moved up three rows when drawn.
"""

from canvas import Canvas, attr, GREEN, DGREY, LGREEN, WHITE, YELLOW, LGREY
from frames import frame_line, centre_marks

SHIFT = 3          # picture row = screen row - SHIFT
ANSWER = attr(WHITE)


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
    gaps = {8: "·", 15: "∙", 22: "·", 29: "∙"}
    frame_line(c, 1, "╒", "╕", gaps)
    frame_line(c, 22, "╘", "╛", gaps)
    side_bars(c, 2, 21)
    group_tag(c, 1)
    centre_marks(c, 22)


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


def applicant_labels(title, message_lines):
    """The labels of the form's upper part, screen rows 5-15: the
    applicant's details on the left, the date, the time and the message to
    the president on the right."""
    return [
        (3, 5, title), (42, 5, "Date:"), (42, 6, "Time:"),
        (3, 7, "Handle......:"), (3, 8, "Real Name...:"),
        (42, 8, "Any words to VORN president"),
        (3, 9, "Street/N°...:"),
        (42, 9, "Morrow Kask (%d lines):" % message_lines),
        (3, 10, "ZIP/City....:"), (3, 11, "State.......:"),
        (3, 12, "Country.....:"), (3, 13, "Age.........:"),
        (3, 14, "Affiliation.:"), (3, 15, "Phone Number:"),
    ]


# The answer areas of the upper part's left half, and the date and time.
APPLICANT_AREAS = ([(48, 5, 10), (48, 6, 5)]
                   + [(16, r, 20) for r in range(7, 16)])


def message_area(message_lines):
    """The answer area of the message, from screen row 10 down."""
    return [(42, r, 37) for r in range(10, 10 + message_lines)]


def build(labels, headings, areas, message_lines, lower_rows, lower_rule_to):
    """Draw a form: the frame, the small logo, the dividers of the upper
    part and of the lower part (screen rows lower_rows), the corners of the
    message area, the labels and headings (the lower heading's rule ending
    at column lower_rule_to) and the answer areas, then check it."""
    c = Canvas(" ", LGREY)
    draw_frame(c)
    mini_logo(c, 60, 5 - SHIFT)
    divider(c, 39, 7, 15)
    divider(c, 39, *lower_rows)
    message_corners(c, 41, 79, 10, 9 + message_lines)
    for col, srow, s in labels:
        if s in headings:
            heading(c, col, srow, s, 37 if srow == 5 else lower_rule_to)
        elif s.startswith("("):
            c.text(col, srow - SHIFT, s, GREEN)
        else:
            label(c, col, srow, s)
    for col, srow, width in areas:
        area(c, col, srow, width)
    check(c, labels, areas)
    return c
