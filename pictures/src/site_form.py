"""The site application form, for boards that want to become a
distribution site.  Same frame and colouring as the personal form; placed
by screen row (picture row = screen row - 3)."""

from personal_form import (SHIFT, Canvas, LGREY, GREEN, draw_frame, mini_logo,
                           divider, message_corners, heading, label, area,
                           check)

LABELS = [
    (3, 5, "About You!"), (42, 5, "Date:"), (42, 6, "Time:"),
    (3, 7, "Handle......:"), (3, 8, "Real Name...:"),
    (42, 8, "Any words to VORN president"),
    (3, 9, "Street/N°...:"), (42, 9, "Morrow Kask (8 lines):"),
    (3, 10, "ZIP/City....:"), (3, 11, "State.......:"),
    (3, 12, "Country.....:"), (3, 13, "Age.........:"),
    (3, 14, "Affiliation.:"), (3, 15, "Phone Number:"),
    (3, 17, "About your board!"),
    (3, 19, "Name........:"), (42, 19, "Number of Users:"),
    (3, 20, "Number......:"), (42, 20, "Calls per day..:"),
    (3, 21, "Online Since:"), (42, 21, "Messages online:"),
    (3, 22, "Megs Online.:"), (42, 22, "Message nets...:"),
    (3, 23, "Software....:"), (42, 23, "NUP............:"),
    (3, 24, "Affiliations:"), (42, 24, "Number of nodes:"),
]

HEADINGS = ("About You!", "About your board!")

AREAS = ([(48, 5, 10), (48, 6, 5)]
         + [(16, r, 20) for r in range(7, 16)]
         + [(16, r, 20) for r in range(19, 25)]
         + [(58, r, 20) for r in range(19, 25)]
         + [(42, r, 37) for r in range(10, 18)])


def build():
    c = Canvas(" ", LGREY)
    draw_frame(c)
    mini_logo(c, 60, 5 - SHIFT)
    divider(c, 39, 7, 15)
    divider(c, 39, 19, 24)
    message_corners(c, 41, 79, 10, 17)
    for col, srow, s in LABELS:
        if s in HEADINGS:
            # the board heading's rule stops short of the message area
            heading(c, col, srow, s, 37 if srow == 5 else 39)
        else:
            label(c, col, srow, s)
    for col, srow, width in AREAS:
        area(c, col, srow, width)
    check(c, LABELS, AREAS)
    return c


if __name__ == "__main__":
    build().save("site_form")
