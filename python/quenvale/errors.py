"""The exceptions of the package: every refusal of the core, with its reasons."""


class QuenvaleError(Exception):
    """A file, a world or a script was refused.

    ``messages`` is the world's error list, innermost cause first, as the
    command-line tool prints it; ``file`` the path concerned, if any.
    """

    def __init__(self, message, messages=(), file=None):
        super().__init__(message)
        self.messages = list(messages)
        self.file = file or None

    def __str__(self):
        text = self.args[0] if self.args else ""
        if self.messages:
            text += "\n" + "\n".join(self.messages)
        return text


class WorldError(QuenvaleError):
    """A simulation file was refused, or no world could be made."""


class FileError(QuenvaleError, OSError):
    """A file could not be read or written."""


class ScriptError(QuenvaleError):
    """A behaviour script was refused, or a run of it failed.

    ``line`` and ``column`` (from 1, 0 when unknown) place the first message
    in the text as written, as ``quenvale-cli check`` does.
    """

    def __init__(self, message, messages=(), file=None, line=0, column=0):
        super().__init__(message, messages, file)
        self.line = line
        self.column = column

    def __str__(self):
        text = self.args[0] if self.args else ""
        where = self.file or ""
        if self.line:
            where += f":{self.line}:{self.column}"
        lines = [f"{where}: error: {m}" if where else m for m in self.messages]
        return "\n".join([text] + lines) if lines else text


def _raise(kind, message, messages, file, line, column):
    """Made by the binding for a failure of the core."""
    if kind == "script":
        return ScriptError(message, messages, file, line, column)
    if kind == "file":
        return FileError(message, messages, file)
    return WorldError(message, messages, file)
