"""The exceptions of the package: every refusal of the core, with its reasons."""

from __future__ import annotations

from typing import Iterable, Optional


class QuenvaleError(Exception):
    """A file, a world or a script was refused.

    ``messages`` is the world's error list, innermost cause first, as the
    command-line tool prints it; ``file`` the path concerned, if any;
    ``places`` the (line, column) of each message in the text as written,
    from 1, where the failure has a place, and ``line`` and ``column`` those
    of the first message (0 when there is none).
    """

    def __init__(self, message: str, messages: Iterable[str] = (), file: Optional[str] = None,
                 places: Iterable[tuple[int, int]] = ()) -> None:
        super().__init__(message)
        self.messages: list[str] = list(messages)
        self.file: Optional[str] = file or None
        self.places: list[tuple[int, int]] = [(p[0], p[1]) for p in places]
        self.line, self.column = self.places[0] if self.places else (0, 0)

    def __str__(self) -> str:
        text = self.args[0] if self.args else ""
        lines = []
        for i, message in enumerate(self.messages):
            if i < len(self.places):
                line, column = self.places[i]
                lines.append(f"{self.file}:{line}:{column}: error: {message}")
            else:
                lines.append(message)
        return "\n".join(lines + [text]) if lines else text


class WorldError(QuenvaleError):
    """A simulation file was refused, or no world could be made."""


class FileError(QuenvaleError, OSError):
    """A file could not be read or written."""


class ScriptError(QuenvaleError):
    """A behaviour script was refused, or a run of it failed (the beings then
    went on natively, as with ``quenvale-cli run``). The messages are placed
    as ``quenvale-cli check`` places them."""


def _raise(kind: str, message: str, messages: Iterable[str], file: str,
           places: Iterable[tuple[int, int]]) -> QuenvaleError:
    """Made by the binding for a failure of the core."""
    kinds = {"script": ScriptError, "file": FileError}
    return kinds.get(kind, WorldError)(message, messages, file, places)
