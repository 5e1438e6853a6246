"""Writes the bash and zsh completions of a program from its own --help and
the --help of each of its commands.

    make_completion.py PROGRAM --bash FILE --zsh FILE

Commands, options, the values an option takes and the kind of file each
argument names all come from the help, so a new command or option is
offered as soon as the program lists it."""

import argparse
import os
import re
import sys

# The reader beside this script, with no compiled copy left in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import help_text  # noqa: E402

_HEADER = (
    "# Completion of {name} for {shell}, made from its --help by make_completion.py\n"
    "# when the program was built: edit the help, not this file.\n"
)


def _kind(entry):
    """The value of an option or argument as the bash function reads it."""
    kind, what = entry.completion()
    if kind == "words":
        return "words:" + " ".join(what)
    if kind == "extension":
        return "extension:" + what
    return kind


def _bash_word(text):
    """A word quoted for bash."""
    if re.fullmatch(r"[\w@%+=:,./-]+", text):
        return text
    return "'" + text.replace("'", "'\\''") + "'"


def _bash_table(help_, indent):
    """The options, the values they take and the positional arguments."""
    options = [name for entry in help_.options for name in entry.names]
    values = []
    for entry in help_.options:
        if entry.takes_value:
            values += ["[%s]=%s" % (name, _bash_word(_kind(entry))) for name in entry.names]
    positionals = [_bash_word(_kind(entry)) for entry in help_.positionals]
    if help_.commands:
        words = " ".join(command.words[-1] for command in help_.commands)
        positionals = [_bash_word("words:" + words)]
    return [
        indent + "options=" + _bash_word(" ".join(options)),
        indent + "values=(" + " ".join(values) + ")",
        indent + "positionals=(" + " ".join(positionals) + ")",
    ]


def bash(help_):
    function = "_" + re.sub(r"\W", "_", help_.name)
    out = [_HEADER.format(name=help_.name, shell="bash")]
    out.append(
        f"""{function}_offer()
{{
    case $1 in
    words:*) COMPREPLY=($(compgen -W "${{1#words:}}" -- "$cur")) ;;
    extension:*) _filedir "${{1#extension:}}" ;;
    files) _filedir ;;
    directories) _filedir -d ;;
    esac
}}

{function}()
{{
    local cur prev words cword split
    _init_completion -s || return

    local options positionals command='' at=0 i
    local -A values

    # The program's own options and its commands, until a command is typed."""
    )
    out += _bash_table(help_, "    ")
    out.append(
        """
    # The command is the first word that is neither an option nor its value.
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -* ]]; then
            [[ ${words[i]} != *=* && -v values[${words[i]}] ]] && ((i++))
        else
            command=${words[i]}
            at=$i
            break
        fi
    done
    case $command in
    '') ;;"""
    )
    for command in help_.commands:
        out.append("    %s)" % _bash_word(command.words[-1]))
        out += _bash_table(command, "        ")
        out.append("        ;;")
    out.append(
        f"""    *) return ;;
    esac

    if [[ -n $prev && -v values[$prev] ]]; then
        {function}_offer "${{values[$prev]}}"
        return
    fi
    $split && return
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # Which argument this is: the words since the command that are neither
    # options nor their values.
    local n=0
    for ((i = at + 1; i < cword; i++)); do
        if [[ ${{words[i]}} == -* ]]; then
            [[ ${{words[i]}} != *=* && -v values[${{words[i]}}] ]] && ((i++))
        else
            ((n++))
        fi
    done
    if ((n < ${{#positionals[@]}})); then
        {function}_offer "${{positionals[n]}}"
    else
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
}} &&
    complete -F {function} {help_.name}
"""
    )
    return "\n".join(out)


def _zsh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def _zsh_description(text):
    return text.replace("\\", "\\\\").replace("[", "\\[").replace("]", "\\]")


def _zsh_action(entry):
    kind, what = entry.completion()
    if kind == "words":
        return "(" + " ".join(what) + ")"
    if kind == "extension":
        return '_files -g "*.%s(-.)"' % what
    if kind == "files":
        return "_files"
    if kind == "directories":
        return "_files -/"
    return " "


def _zsh_message(entry):
    message = entry.placeholder or entry.names[0]
    return message.replace(":", "\\:")


def _zsh_rules(help_):
    rules = []
    for entry in help_.options:
        description = "[" + _zsh_description(entry.text) + "]"
        exclusive = "(" + " ".join(entry.names) + ")" if len(entry.names) > 1 else ""
        if "--help" in entry.names or "--version" in entry.names:
            exclusive = "(- *)"
        # An option the help calls repeatable may be given again.
        again = "*" if "repeatable" in entry.text else ""
        for name in entry.names:
            rule = exclusive + again + name
            if entry.takes_value:
                rule += ("=" if name.startswith("--") else "") + description
                rule += ":" + _zsh_message(entry) + ":" + _zsh_action(entry)
            else:
                rule += description
            rules.append(_zsh_quote(rule))
    for entry in help_.positionals:
        rules.append(_zsh_quote(":" + _zsh_message(entry) + ":" + _zsh_action(entry)))
    return rules


def zsh(help_):
    function = "_" + help_.name
    out = ["#compdef " + help_.name, _HEADER.format(name=help_.name, shell="zsh")]
    out.append(f"{function}() {{")
    out.append("    local curcontext=$curcontext state line ret=1")
    out.append("    local -a commands")
    out.append("    commands=(")
    for command in help_.commands:
        out.append("        " + _zsh_quote(command.words[-1] + ":" + command.about.rstrip(".")))
    out.append("    )")
    out.append("    _arguments -C \\")
    for rule in _zsh_rules(help_):
        out.append("        " + rule + " \\")
    out.append("        '1:command:->command' \\")
    out.append("        '*::argument:->argument' && ret=0")
    out.append("    case $state in")
    out.append("    command) _describe -t commands command commands && ret=0 ;;")
    out.append("    argument)")
    out.append("        curcontext=${curcontext%:*:*}:" + help_.name + "-$words[1]:")
    out.append("        case $words[1] in")
    for command in help_.commands:
        out.append("        %s)" % command.words[-1])
        call = ["_arguments"] + ["    " + rule for rule in _zsh_rules(command)]
        out.append(" \\\n".join("            " + part for part in call) + " && ret=0")
        out.append("            ;;")
    out.append("        esac")
    out.append("        ;;")
    out.append("    esac")
    out.append("    return ret")
    out.append("}")
    out.append("")
    out.append(f'{function} "$@"')
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--bash", required=True)
    parser.add_argument("--zsh", required=True)
    args = parser.parse_args()
    help_ = help_text.read(args.program)
    help_text.write(args.bash, bash(help_))
    help_text.write(args.zsh, zsh(help_))


if __name__ == "__main__":
    main()
