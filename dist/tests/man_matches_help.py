#!/usr/bin/env python3
"""Checks that a man page lists the options and commands that the program's --help lists.

usage: man_matches_help.py PAGE.1 PROGRAM

The program's options are the first words of the option lines of `PROGRAM --help`, its commands
the names under "Subcommands:"; each command's options come from `PROGRAM COMMAND --help`. In the
page, the options are the tags of the .TP items under .SH OPTIONS, and each command is a .SS
under .SH COMMANDS with its options as .TP tags.
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])--?[A-Za-z][\w-]*")
ENTRY = re.compile(r"  \S")


def help_of(program, words):
    run = subprocess.run([program, *words, "--help"], capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        sys.exit(f"{program} {' '.join(words)} --help ended with status {run.returncode}")
    options, commands, section = set(), [], None
    for line in run.stdout.splitlines():
        if line and not line.startswith(" "):
            section = line.rstrip(":")
            continue
        # An entry begins two blanks in; its text wraps onto lines indented further.
        if not ENTRY.match(line):
            continue
        stripped = line.strip()
        if section == "Subcommands":
            commands.append(stripped.split()[0])
        elif stripped.startswith("-"):
            options.update(OPTION.findall(stripped.split()[0]))
    return options, commands


def page_of(path):
    """The page's options and, per command, the command's options."""
    options, commands = set(), {}
    section, target, tag_next = None, None, False
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
            target = options if section == "OPTIONS" else None
        elif line.startswith(".SS") and section == "COMMANDS":
            name = line[3:].strip().strip('"').replace("\\-", "-")
            target = commands.setdefault(name, set())
        elif line.startswith(".TP"):
            tag_next = True
            continue
        elif tag_next and target is not None:
            target.update(OPTION.findall(re.sub(r"\\f[BIRP]", " ", line).replace("\\-", "-")))
        tag_next = False
    return options, commands


def compare(where, listed, documented, page):
    problems = []
    for option in sorted(listed - documented):
        problems.append(f"{where}: --help lists {option}, {page} does not")
    for option in sorted(documented - listed):
        problems.append(f"{where}: {page} lists {option}, --help does not")
    return problems


def main():
    page, program = sys.argv[1], sys.argv[2]
    name = program.rsplit("/", 1)[-1]
    page_options, page_commands = page_of(page)
    options, commands = help_of(program, [])
    problems = compare(name, options, page_options, page)
    for command in sorted(set(commands) - set(page_commands)):
        problems.append(f"{name}: --help lists the command {command}, {page} does not")
    for command in sorted(set(page_commands) - set(commands)):
        problems.append(f"{name}: {page} lists the command {command}, --help does not")
    for command in sorted(set(commands) & set(page_commands)):
        listed, _ = help_of(program, [command])
        problems += compare(f"{name} {command}", listed, page_commands[command], page)
    print("\n".join(problems) if problems else f"{page} lists what {name} --help lists")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
