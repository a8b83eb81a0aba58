#!/usr/bin/env python3
"""Writes the packages' policy_check.vbs: the source with the public suffix list's rules in place of
its placeholder line, each rule between two "|" and every name in its xn-- form (the checks take
only ASCII host names). The list is the one Debian's publicsuffix package installs, as it is when
the packages are built.

  public_suffix_rules.py policy_check.vbs public_suffix_list.dat OUT.vbs
"""
import sys
from pathlib import Path

PLACEHOLDER = "' @PUBLIC_SUFFIX_RULES@"
RULES_PER_LINE = 20  # a statement a line, each far below any line length a script host minds


def ascii_rule(rule):
    return ".".join(label if label.isascii() else "xn--" + label.encode("punycode").decode("ascii")
                    for label in rule.lower().split("."))


def rules_of(list_text):
    """The rules of the list: the first word of each line that is no comment."""
    rules = [ascii_rule(line.split()[0]) for line in list_text.splitlines()
             if line.strip() and not line.lstrip().startswith("//")]
    if not any(rule == "co.uk" for rule in rules):
        sys.exit("public_suffix_rules: this is no public suffix list (it has no co.uk)")
    return rules


def main():
    source, suffix_list, out = (Path(argument) for argument in sys.argv[1:4])
    script = source.read_text(encoding="ascii")
    rules = rules_of(suffix_list.read_text(encoding="utf-8"))
    lines = script.splitlines(keepends=True)
    placeholders = [index for index, line in enumerate(lines) if line.strip() == PLACEHOLDER]
    if len(placeholders) != 1:
        sys.exit(f"public_suffix_rules: {source} must hold the line {PLACEHOLDER!r} once")
    index = placeholders[0]
    indent = lines[index][:len(lines[index]) - len(lines[index].lstrip())]
    statements = [f'{indent}rules = rules & "{"|".join(rules[start:start + RULES_PER_LINE])}|"\n'
                  for start in range(0, len(rules), RULES_PER_LINE)]
    out.write_text("".join(lines[:index] + statements + lines[index + 1:]), encoding="ascii")


if __name__ == "__main__":
    main()
