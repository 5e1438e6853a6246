"""The checks every public function makes of its arguments, as the tool
checks its options: whole numbers only, within the tool's ranges, and paths
without a NUL, each refusal naming the argument and what it may be."""

from __future__ import annotations

import os
import typing

import numpy

#: The largest count most options of the tool take: a 32-bit whole number.
UINT32_MOST = 0xFFFFFFFF


def _shown(value: object) -> str:
    return f"{value!r} ({type(value).__name__})"


def whole(name: str, value: object, least: int, most: int = UINT32_MOST, step: int = 1) -> int:
    """``value`` as an int from ``least`` to ``most`` (a multiple of ``step``).

    Only an int (or a numpy integer) is one: a float, a string or a truth
    value raises TypeError, as a number the tool's option would refuse; one
    out of range raises ValueError. Both name the argument and its range."""
    span = f"{least} to {most}" if step == 1 else f"a multiple of {step} from {least} to {most}"
    if isinstance(value, (bool, numpy.bool_)) or not isinstance(value, (int, numpy.integer)):
        raise TypeError(f"{name} is a whole number, {span}, not {_shown(value)}")
    number = int(value)
    if not least <= number <= most or number % step != 0:
        raise ValueError(f"{name} is {span}, not {number}")
    return number


def flag(name: str, value: object) -> bool:
    """``value`` as True or False, as a switch of the tool is given or not: no
    number or string stands in for one (TypeError)."""
    if not isinstance(value, (bool, numpy.bool_)):
        raise TypeError(f"{name} is True or False, not {_shown(value)}")
    return bool(value)


def one_of(name: str, value: object, allowed: typing.Sequence[int], shown: str) -> int:
    """``value`` as one of the whole numbers ``allowed``, ``shown`` in words in
    the refusal of another."""
    if isinstance(value, (bool, numpy.bool_)) or not isinstance(value, (int, numpy.integer)):
        raise TypeError(f"{name} is a whole number, {shown}, not {_shown(value)}")
    number = int(value)
    if number not in allowed:
        raise ValueError(f"{name} is {shown}, not {number}")
    return number


def whole_or_none(name: str, value: object, least: int, most: int = UINT32_MOST) -> int | None:
    """As :func:`whole`, with None for "not given"."""
    return None if value is None else whole(name, value, least, most)


def path(name: str, value: object) -> str:
    """A path as the core takes it: a str or os.PathLike (bytes decoded as
    the file system does). A NUL in it raises ValueError, as ``open()`` does,
    rather than the path being cut short there."""
    try:
        given = os.fspath(typing.cast(typing.Any, value))
    except TypeError:
        raise TypeError(f"{name} is a path (str or os.PathLike), not {_shown(value)}") from None
    text = os.fsdecode(given)
    if "\0" in text:
        raise ValueError(f"{name}: embedded null byte in {text!r}")
    return text
