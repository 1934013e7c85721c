"""Finding and loading libocutrax.so.

The places, in order:
1. beside the package, where `cmake --install` put it: the install writes the library's place
   relative to the package into _location.py, so an installed tree may be moved whole;
2. the file named by the environment variable OCUTRAX_LIBRARY;
3. when the package runs from the source tree (PYTHONPATH=python), the tree's build/;
4. the system's loader (LD_LIBRARY_PATH, the loader's cache, the standard directories).
"""

import ctypes
import os
from pathlib import Path

ENVIRONMENT_VARIABLE = "OCUTRAX_LIBRARY"
# The shared object's name for the loader: its major version, as programs link it.
SONAME = "libocutrax.so.0"

_PACKAGE = Path(__file__).resolve().parent


class LibraryNotFound(OSError):
    """libocutrax.so could not be loaded from any place; `tried` lists each with its reason."""

    def __init__(self, tried):
        self.tried = tried
        lines = [f"  {where}: {reason}" for where, reason in tried]
        super().__init__(
            "cannot load libocutrax.so; tried:\n"
            + "\n".join(lines)
            + f"\nSet {ENVIRONMENT_VARIABLE} to the library's file "
            "(build/libocutrax.so in a source tree), or install the library and this package "
            "together with cmake --install."
        )


def _installed():
    try:
        from ._location import LIBRARY
    except ImportError:
        return None
    return _PACKAGE / LIBRARY


def _source_tree_build():
    tree = _PACKAGE.parent.parent
    if (tree / "include" / "ocutrax" / "ocutrax.h").is_file():
        return tree / "build" / "libocutrax.so"
    return None


def candidates():
    """The places to load from, in order, as (description, path or None when not applicable)."""
    environment = os.environ.get(ENVIRONMENT_VARIABLE)
    return [
        ("beside the installed package", _installed()),
        (ENVIRONMENT_VARIABLE, Path(environment) if environment else None),
        ("the source tree's build", _source_tree_build()),
        ("the system's loader", SONAME),
    ]


_loaded_from = None


def load():
    """Loads the library from the first place that has it; LibraryNotFound when none has."""
    global _loaded_from
    tried = []
    for where, path in candidates():
        if path is None:
            reason = "not set" if where == ENVIRONMENT_VARIABLE else "not this layout"
            tried.append((where, reason))
            continue
        if isinstance(path, Path) and not path.is_file():
            tried.append((where, f"{path}: no such file"))
            continue
        if isinstance(path, Path):
            path = path.resolve()
        try:
            lib = ctypes.CDLL(str(path))
        except OSError as error:
            tried.append((where, f"{path}: {error}"))
            continue
        _loaded_from = (where, str(path))
        return lib
    raise LibraryNotFound(tried)


def loaded_from():
    """(where, path) of the library loaded, or None before it is."""
    return _loaded_from
