#!/usr/bin/env python3
"""Writes the README's deployment part as the packages' DEPLOYMENT.md: every stretch of the README
between a line "<!-- DEPLOYMENT -->" and the next "<!-- /DEPLOYMENT -->", in order.

  deployment_document.py README.md DEPLOYMENT.md
"""
import sys
from pathlib import Path

START, END = "<!-- DEPLOYMENT -->", "<!-- /DEPLOYMENT -->"
HEADING = "# Deploying Torvadex\n\nThe deployment part of the project's README, as shipped with the packages.\n"


def deployment_part(readme):
    parts, inside = [], False
    for line in readme.splitlines(keepends=True):
        if line.strip() == START:
            inside = True
        elif line.strip() == END:
            inside = False
        elif inside:
            parts.append(line)
    if not parts or inside:
        sys.exit("deployment_document: the README has no closed DEPLOYMENT part")
    return "".join(parts)


def main():
    readme, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.write_text(HEADING + "\n" + deployment_part(readme.read_text(encoding="utf-8")), encoding="utf-8")


if __name__ == "__main__":
    main()
