"""Shaded frames and rules shared by the built-in pictures: the green
ramp they fade along, the double-line box, the title frame lines with
their dotted gaps, and the header bar and note frame of the two list
pictures.  Coordinates are the Canvas's: column 1-80, row 1-25."""

from canvas import GREEN, DGREY, LGREEN, YELLOW, WHITE


def fade(d, limits):
    """The green ramp by distance d from a bright spot: white below
    limits[0], light green below limits[1], green below limits[2], dark
    grey from there on."""
    bright, light, mid = limits
    if d < bright:
        return WHITE
    if d < light:
        return LGREEN
    if d < mid:
        return GREEN
    return DGREY


def double_box(c, x1, y1, x2, y2, shade):
    """A double-line box; shade(d) colours each side by its distance d from
    the nearer corner (rows count twice, being twice as tall as columns).
    The corners are white."""
    for x in range(x1, x2 + 1):
        d = min(x - x1, x2 - x)
        c.put(x, y1, "═", shade(d))
        c.put(x, y2, "═", shade(d))
    for y in range(y1, y2 + 1):
        d = 2 * min(y - y1, y2 - y)
        c.put(x1, y, "║", shade(d))
        c.put(x2, y, "║", shade(d))
    for x, y, ch in ((x1, y1, "╔"), (x2, y1, "╗"), (x1, y2, "╚"),
                     (x2, y2, "╝")):
        c.put(x, y, ch, WHITE)


# --------------------------------------------------- full-width frame lines

def frame_line(c, y, left, right, gaps_left):
    """A frame line across the whole row y, with the corner characters left
    and right: bright at both corners and in the middle, a double rule
    there and a single one in the dark stretches.  gaps_left maps columns
    of the left half to the small dot each holds in a gap of the rule; the
    right half mirrors them."""
    gaps = dict(gaps_left)
    gaps.update({81 - x: ch for x, ch in gaps_left.items()})
    c.put(1, y, left, WHITE)
    c.put(80, y, right, WHITE)
    for x in range(2, 80):
        fg = fade(min(x - 1, 80 - x, abs(x - 40.5) - 0.5), (3, 8, 13))
        if x in gaps:
            c.put(x, y, gaps[x], fg)
        elif x - 1 in gaps or x + 1 in gaps:
            c.put(x, y, " ", DGREY)
        else:
            c.put(x, y, "═" if fg in (WHITE, LGREEN) else "─", fg)


def centre_marks(c, y):
    """Four small squares on the middle of row y, the inner two white."""
    c.text(39, y, "■", LGREEN)
    c.text(40, y, "■■", WHITE)
    c.text(42, y, "■", LGREEN)


# -------------------------------------------- the frames of the list pages

def shaded_hline(c, x1, x2, y, glyphs, spots):
    """glyphs maps a column to its character; others get glyphs[None].
    The colour fades from white at the spots to dark grey."""
    for x in range(x1, x2 + 1):
        d = min(abs(x - s) for s in spots)
        c.put(x, y, glyphs.get(x, glyphs[None]), fade(d, (1, 3, 7)))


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


def header_bar(c, left, right, y, rules, heads, tag):
    """The framed header bar on rows y to y + 2: column rules joined into
    its frame at the columns rules, the headings heads ((column, text)
    pairs) each after a small square, end caps that glint on the right and
    the group's tag set into the top line."""
    frame(c, left, y, right, y + 2, joins_top=rules, joins_bottom=rules,
          joins_mid=rules, cross_bottom=True)
    for x, h in heads:
        c.put(x - 2, y + 1, "■", DGREY)
        c.text(x, y + 1, h, YELLOW)
    c.put(right - 2, y + 1, "∙", GREEN)
    c.put(right - 3, y + 1, "·", DGREY)
    tx = right - 4 - len(tag) - 3
    c.put(tx, y, "╡", GREEN)
    c.text(tx + 1, y, " " + tag + " ", LGREEN)
    c.colour(tx + 2, y, WHITE)
    c.put(tx + len(tag) + 3, y, "╞", GREEN)


def note(c, left, right, y, lines):
    """A framed two-line note on rows y to y + 3, its lines centred in
    yellow between two dots."""
    frame(c, left, y, right, y + 3)
    for i, s in enumerate(lines):
        c.centre(y + 1 + i, s, YELLOW, left=left, right=right)
    for row in (y + 1, y + 2):
        c.put(left + 2, row, "∙", GREEN)
        c.put(right - 2, row, "∙", GREEN)
