"""Reads what a program prints for --help, in the layout CLI11 gives it, into
plain records: the description, the usage line, the positional arguments, the
options, the commands and the notes after them. The man pages and the shell
completions are written from these records, so they say what the program
says and pick up a new command or option with no list to edit."""

import os
import re
import subprocess
from dataclasses import dataclass, field

# Value types CLI11 prints in place of a placeholder the program did not name.
_CLI11_TYPES = {"TEXT", "INT", "UINT", "FLOAT", "BOOLEAN", "NUMBER", "ENUM", "PATH(existing)"}

# The tool's help calls every argument that takes a script a behaviour script;
# scripts are *.qs files.
_SCRIPT_WORDS = re.compile(r"\bbehaviour script\b", re.IGNORECASE)
_SCRIPT_EXTENSION = "qs"

# Placeholders that name a file or a folder without saying its kind, alone
# or as the last word of a longer one (OUT-FILE, RESULT-DIR). A value the
# help gives no placeholder for is taken for a file too.
_FILE_PLACEHOLDERS = re.compile(r"(.*[-_])?(FILE|PATH|IN|OUT|SCRIPT)")
_DIRECTORY_PLACEHOLDERS = re.compile(r"(.*[-_])?(DIR|DIRECTORY|FOLDER)")


@dataclass
class Entry:
    """One line of an option or argument list."""

    names: list  # the option's spellings, or the positional argument's name
    placeholder: str  # the value as the help names it, "" when it names none
    takes_value: bool
    text: str
    positional: bool = False

    def completion(self):
        """What a shell should offer for the value: ("words", [...]),
        ("extension", "qvs"), ("files", None), ("directories", None) or
        ("none", None) for a value to be typed, such as a number."""
        if not self.takes_value:
            return ("none", None)
        p = self.placeholder
        if re.fullmatch(r"[\w.-]+(\|[\w.-]+)+", p):
            return ("words", p.split("|"))
        extension = re.search(r"\.([A-Za-z0-9]+)$", p)
        if extension:
            return ("extension", extension.group(1))
        if _SCRIPT_WORDS.search(self.text):
            return ("extension", _SCRIPT_EXTENSION)
        if _DIRECTORY_PLACEHOLDERS.fullmatch(p):
            return ("directories", None)
        if not p or _FILE_PLACEHOLDERS.fullmatch(p):
            return ("files", None)
        # A number the help lists its few values of, each perhaps with a note
        # in brackets: "...: 6291456 (92 slots, the default), 4718592 (68) or
        # 3538944 (50)".
        listed = re.sub(r"\([^)]*\)", "", self.text.rsplit(": ", 1)[-1])
        if re.fullmatch(r"\s*\d+(\s*,\s*\d+)*\s+or\s+\d+\s*", listed):
            return ("words", re.findall(r"\d+", listed))
        return ("none", None)


@dataclass
class Help:
    """The help of a program or of one of its commands."""

    words: list  # the program's name, then the command's
    about: str
    usage: str  # the usage line after the program and command words
    positionals: list = field(default_factory=list)
    options: list = field(default_factory=list)
    commands: list = field(default_factory=list)  # Help of each command
    notes: list = field(default_factory=list)  # paragraphs after the lists

    @property
    def name(self):
        return " ".join(self.words)

    def exit_status(self):
        """The note that begins "Exit status:", without those words, or ""."""
        for note in self.notes:
            if note.startswith("Exit status:"):
                return note[len("Exit status:") :].strip()
        return ""


def _value(text):
    """The placeholder of a value with CLI11's type names and markers removed."""
    words = [w for w in text.split() if w not in ("REQUIRED", "...") and w not in _CLI11_TYPES]
    # A checked value reads TYPE:CHECK, as in TEXT:FILE.
    words = [w.split(":", 1)[1] if w.split(":", 1)[0] in _CLI11_TYPES else w for w in words]
    return " ".join(words)


def _entry(term, text, positional):
    if positional:
        name, _, rest = term.partition(" ")
        return Entry([name], _value(rest), True, text, positional=True)
    spellings, _, rest = term.partition(" ")
    return Entry(spellings.split(","), _value(rest), bool(rest), text)


def _text_column(lines):
    """The column the descriptions of an option list start in."""
    starts = {}
    for line in lines:
        m = re.match(r"(  \S.*? {2,})\S", line) or re.match(r"( {3,})\S", line)
        if m:
            starts[len(m.group(1))] = starts.get(len(m.group(1)), 0) + 1
    return max(starts, key=starts.get) if starts else 30


def parse(text, words=None):
    """Reads the help text of the program, or of the command named by words
    (the program's name, then the command's). The program's name is the one
    its usage line gives."""
    lines = text.splitlines()
    about = []
    while lines and not lines[0].startswith("Usage:"):
        if lines[0].strip():
            about.append(lines[0].strip())
        lines.pop(0)
    if not lines:
        raise ValueError("the help has no Usage: line")
    usage = lines.pop(0)[len("Usage:") :].split()
    words = list(words) if words else usage[:1]
    if usage[: len(words)] != words:
        raise ValueError(f"the usage of {' '.join(words)} is '{' '.join(usage)}'")
    help_ = Help(words, " ".join(about), " ".join(usage[len(words) :]))

    column = _text_column([l for l in lines if l.startswith("  ")])
    block = None  # the list being read: "positionals", "options" or "commands"
    entries = []  # [term, text, block]
    note = []
    for line in lines + [""]:
        heading = re.fullmatch(r"(\S[^:]*):", line)
        if heading:
            kind = heading.group(1).lower()
            # Any other heading is that of a group of options.
            block = {"positionals": "positionals", "subcommands": "commands"}.get(kind, "options")
        elif not line.strip():
            if note:
                help_.notes.append(" ".join(note))
                note = []
            block = None
        elif block and re.match(r"  \S", line):
            m = re.match(r"  (\S.*?)(?: {2,}(\S.*))?$", line)
            term, desc = m.group(1), m.group(2) or ""
            # A term one short of the column is followed by a single space.
            if not desc and len(line) > column and len(line[:column].rstrip()) == column - 1:
                term, desc = line[:column].strip(), line[column:].strip()
            entries.append([term, desc, block])
        elif block and entries:
            # More text: that of a term too long for the column, or the rest
            # of a text of several lines.
            entries[-1][1] = (entries[-1][1] + " " + line.strip()).strip()
        else:
            note.append(line.strip())

    for term, desc, kind in entries:
        if kind == "commands":
            help_.commands.append(Help(list(words) + [term], desc, ""))
        elif kind == "positionals":
            help_.positionals.append(_entry(term, desc, True))
        else:
            help_.options.append(_entry(term, desc, False))
    return help_


def run(program, words):
    """What the program prints for the command words and --help."""
    result = subprocess.run(
        [program] + words + ["--help"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        check=False,
    )
    if result.returncode != 0:
        raise RuntimeError(
            f"{program} {' '.join(words + ['--help'])} exited with {result.returncode}: "
            f"{result.stderr.strip()}"
        )
    return result.stdout


def read(program):
    """The help of a program and, in its commands, each command's own help."""
    top = parse(run(program, []))
    top.commands = [parse(run(program, c.words[1:]), c.words) for c in top.commands]
    return top


def version(program):
    """The first line the program prints for --version."""
    result = subprocess.run(
        [program, "--version"], stdout=subprocess.PIPE, text=True, check=True
    )
    return result.stdout.strip().splitlines()[0]


def write(path, text):
    """Puts the text at path whole: written beside it, then renamed over it."""
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)
