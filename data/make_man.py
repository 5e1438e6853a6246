"""Writes the manual page of a program from its own --help (and the --help of
each of its commands), adding the hand-written sections of a roff file.

    make_man.py PROGRAM --date YYYY-MM-DD [--sections FILE] -o PAGE

The page has NAME, SYNOPSIS, DESCRIPTION and OPTIONS from the program's help,
one section per command, EXIT STATUS from the help's "Exit status:" note,
then the hand-written sections. A hand-written section named like a made one
is added to its end."""

import argparse
import os
import re
import sys

# The reader beside this script, with no compiled copy left in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import help_text  # noqa: E402

# The order of man(7), with the diagnostics beside the exit statuses;
# sections not named here follow the commands' sections.
_BEFORE = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS"]
_AFTER = [
    "EXIT STATUS",
    "DIAGNOSTICS",
    "ENVIRONMENT",
    "FILES",
    "NOTES",
    "BUGS",
    "EXAMPLES",
    "SEE ALSO",
]


def escape(text):
    """Plain text as roff: backslashes printed, and hyphens kept as the
    hyphen-minus that options are typed with."""
    return text.replace("\\", "\\e").replace("-", "\\-")


def line(text):
    """A text line; one starting with a dot or an apostrophe would be a
    request."""
    return "\\&" + text if text[:1] in (".", "'") else text


def bold(text):
    return "\\fB" + escape(text) + "\\fR"


def italic(text):
    return "\\fI" + escape(text) + "\\fR"


def usage_line(words, usage):
    """The program and command words in bold, the placeholders in italics."""
    out = [".B " + escape(" ".join(words))]
    if usage:
        parts = re.findall(r"[A-Za-z0-9_.][A-Za-z0-9_.-]*|[^A-Za-z0-9_.]+", usage)
        out.append(line("".join(italic(p) if p[0].isupper() else escape(p) for p in parts)))
    return out


def value_text(entry):
    if entry.completion()[0] == "words":
        return "|".join(bold(word) for word in entry.placeholder.split("|"))
    return italic(entry.placeholder)


def entry_lines(entry):
    if entry.positional:
        p = entry.placeholder
        name = entry.names[0]
        tag = italic(p) if p.startswith(name) else italic(name) + (" " + italic(p) if p else "")
    else:
        tag = ", ".join(bold(name) for name in entry.names)
        if entry.takes_value:
            tag += " " + value_text(entry)
    return [".TP", line(tag), line(escape(entry.text))]


def sentence_name(about):
    """The help's description as the short text of NAME: no final full
    stop, and lower case first unless the first word is an acronym."""
    about = about.rstrip(".")
    if len(about) > 1 and about[1].islower():
        about = about[0].lower() + about[1:]
    return about


def exit_status_lines(status):
    """"0 on success, 1 when ..., 2 for ..." as a list of statuses; any other
    wording as it stands."""
    items = re.split(r",\s+(?:and\s+|or\s+)?(?=\d+ )", status.rstrip("."))
    parsed = [re.fullmatch(r"(\d+) (.*)", item, re.DOTALL) for item in items]
    if not all(parsed):
        return [line(escape(status))]
    out = []
    for m in parsed:
        out += [".TP", bold(m.group(1)), line(escape(m.group(2)))]
    return out


def read_sections(path):
    """The sections of a roff file, as (title, lines), in order."""
    sections = []
    with open(path, encoding="utf-8") as f:
        for text in f.read().splitlines():
            m = re.match(r'\.SH\s+"?([^"]*)"?\s*$', text)
            if m:
                sections.append((m.group(1), []))
            elif sections:
                sections[-1][1].append(text)
    return sections


def page(program, date, sections_path):
    help_ = help_text.read(program)
    name = help_.name
    made = {}
    made["NAME"] = [line(escape(name) + " \\- " + escape(sentence_name(help_.about)))]
    synopsis = usage_line(help_.words, help_.usage)
    for command in help_.commands:
        synopsis += [".br"] + usage_line(command.words, command.usage)
    made["SYNOPSIS"] = synopsis
    made["DESCRIPTION"] = [line(escape(help_.about))]
    options = []
    for entry in help_.positionals + help_.options:
        options += entry_lines(entry)
    for note in help_.notes:
        if not note.startswith("Exit status:"):
            options += [".PP", line(escape(note))]
    made["OPTIONS"] = options
    if help_.exit_status():
        made["EXIT STATUS"] = exit_status_lines(help_.exit_status())

    command_sections = []
    for command in help_.commands:
        body = usage_line(command.words, command.usage) + [".PP", line(escape(command.about))]
        for entry in command.positionals + command.options:
            # Every command takes --help; the program's own options say so once.
            if "--help" not in entry.names:
                body += entry_lines(entry)
        for note in command.notes:
            if note not in help_.notes:
                body += [".PP", line(escape(note))]
        title = command.name.upper()
        made[title] = body
        command_sections.append(title)

    written = read_sections(sections_path) if sections_path else []
    own = []
    for title, body in written:
        if title in made:
            # Text that opens with no request of its own starts a paragraph.
            if body and not body[0].startswith("."):
                made[title].append(".PP")
            made[title] += body
        else:
            made[title] = body
            if title not in _AFTER:
                own.append(title)
    order = _BEFORE + command_sections + own + _AFTER

    version = help_text.version(program)
    out = [
        '.\\" Made from the --help of ' + name + " by make_man.py; edit the help or the",
        '.\\" hand-written sections, not this file.',
        '.TH "%s" 1 "%s" "%s" "User Commands"' % (escape(name.upper()), date, escape(version)),
    ]
    for title in order:
        if title in made:
            out.append('.SH "%s"' % escape(title))
            out += made[title]
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--date", required=True)
    parser.add_argument("--sections")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    help_text.write(args.output, page(args.program, args.date, args.sections))


if __name__ == "__main__":
    main()
