"""The ctypes binding agrees with the C header: every record's size, offsets and field types,
every function's signature and every constant, compiled against include/ocutrax/ocutrax.h with
the system's C compiler; and it declares every function the library exports."""

import ctypes
import os
import re
import shutil
import subprocess
from pathlib import Path

from conftest import SOURCE, build_path
from ocutrax import capi, constants, records

HEADER = SOURCE / "include" / "ocutrax" / "ocutrax.h"
CC = os.environ.get("CC", "cc")


def compile_c(tmp_path, source, run=True):
    """Compiles a C program against the public header; its output when run, else ''."""
    path = tmp_path / "check.c"
    path.write_text(source)
    program = tmp_path / "check"
    flags = ["-std=gnu11", "-Wall", "-Werror", f"-I{SOURCE / 'include'}"]
    output = ["-o", str(program)] if run else ["-fsyntax-only"]
    result = subprocess.run([CC, *flags, str(path), *output], capture_output=True, text=True)
    if result.returncode != 0 or not run:
        return result
    return subprocess.run([str(program)], capture_output=True, text=True, check=True)


def header_without_comments():
    return re.sub(r"/\*.*?\*/", "", HEADER.read_text(), flags=re.S)


# ---- Records --------------------------------------------------------------------------------


def numeric_kind(c_type):
    """(signed, floating) of a ctypes number type, or None for anything else."""
    if c_type in (ctypes.c_float, ctypes.c_double):
        return (1, 1)
    if issubclass(c_type, ctypes._SimpleCData) and c_type._type_ in "bBhHiIlLqQnN":
        return (int(c_type(-1).value < 0), 0)
    return None


def fields_of(record, prefix="", base=0):
    """(member designator, ctypes type, offset, size) of every field, nested unions included."""
    for name, c_type in record._fields_:
        descriptor = getattr(record, name)
        designator = prefix + name
        offset = base + descriptor.offset
        yield designator, c_type, offset, descriptor.size
        nested = issubclass(c_type, (ctypes.Structure, ctypes.Union))
        if nested and c_type.__name__ not in records.RECORDS:
            yield from fields_of(c_type, designator + ".", offset)


def layout_program():
    lines = [
        "#include <ocutrax/ocutrax.h>",
        "#include <stdio.h>",
        "#define SIGNED(x) ((__typeof__(x))-1 < (__typeof__(x))0)",
        "#define FLOATING(x) ((__typeof__(x))0.5 != 0)",
        "int main(void) {",
    ]
    for name, record in records.RECORDS.items():
        lines.append(f'    printf("{name} . %zu\\n", sizeof({name}));')
        for designator, c_type, _, _ in fields_of(record):
            member = f"(({name}*)0)->{designator}"
            element = c_type._type_ if issubclass(c_type, ctypes.Array) else c_type
            value = f"{member}[0]" if issubclass(c_type, ctypes.Array) else member
            kind = f"SIGNED({value}), FLOATING({value})" if numeric_kind(element) else "-1, -1"
            lines.append(
                f'    printf("{name} {designator} %zu %zu %d %d\\n",'
                f" offsetof({name}, {designator}), sizeof({member}), {kind});"
            )
    lines += ["    return 0;", "}"]
    return "\n".join(lines)


def test_every_record_of_the_header_has_a_structure():
    in_header = set(re.findall(r"typedef struct (\w+) \{", header_without_comments()))
    in_python = set(records.RECORDS)
    assert in_header == in_python, (
        "records of include/ocutrax/ocutrax.h without a ctypes structure in "
        f"python/ocutrax/records.py (add each, and to RECORDS): {sorted(in_header - in_python)}; "
        f"structures for no record of the header: {sorted(in_python - in_header)}"
    )


def test_records_have_the_headers_sizes_offsets_and_field_types(tmp_path):
    result = compile_c(tmp_path, layout_program())
    assert result.returncode == 0, (
        "a field of python/ocutrax/records.py is not in the header's record:\n" + result.stderr
    )
    expected = {}
    for name, record in records.RECORDS.items():
        expected[(name, ".")] = (ctypes.sizeof(record),)
        for designator, c_type, offset, size in fields_of(record):
            element = c_type._type_ if issubclass(c_type, ctypes.Array) else c_type
            kind = numeric_kind(element) or (-1, -1)
            expected[(name, designator)] = (offset, size, *kind)
    actual = {}
    for line in result.stdout.splitlines():
        name, designator, *numbers = line.split()
        actual[(name, designator)] = tuple(int(n) for n in numbers)
    wrong = [
        f"{name}.{d}: C (offset, size, signed, floating) {actual[(name, d)]}, Python {want}"
        for (name, d), want in expected.items()
        if actual[(name, d)] != want
    ]
    assert not wrong, "ctypes records differ from the header:\n" + "\n".join(wrong)


def test_constants_have_the_headers_values(tmp_path):
    names = [n for n in dir(constants) if n.isupper() and not n.startswith("MODE_")]
    lines = ["#include <ocutrax/ocutrax.h>", "#include <stdio.h>", "int main(void) {"]
    lines += [f'    printf("{n} %.17g\\n", (double)(OCUTRAX_{n}));' for n in names]
    lines += ["    return 0;", "}"]
    result = compile_c(tmp_path, "\n".join(lines))
    assert result.returncode == 0, (
        "a constant of python/ocutrax/constants.py is not in the header:\n" + result.stderr
    )
    values = {n: float(v) for n, v in (line.split() for line in result.stdout.splitlines())}
    python = {n: getattr(constants, n) for n in names}
    wrong = {n: (values[n], python[n]) for n in names if values[n] != python[n]}
    assert not wrong, f"constants differ from the header (C, Python): {wrong}"


# ---- Functions ------------------------------------------------------------------------------


def exported_functions():
    library = build_path("OCUTRAX_LIBRARY")
    if shutil.which("nm"):
        output = subprocess.run(
            ["nm", "-D", "--defined-only", library], capture_output=True, text=True, check=True
        ).stdout
        return {
            fields[2].split("@")[0]
            for fields in (line.split() for line in output.splitlines())
            if len(fields) == 3 and fields[1] in "TtWw"
        }
    return set(Path(build_path("OCUTRAX_EXPORTS")).read_text().split())


def header_declaration(name):
    """The header's declaration of a function as a FUNCTIONS entry, for the failure message."""
    pattern = rf"OCUTRAX_API\s+([^;(){{}}#]*?)\b{re.escape(name)}\s*\(([^)]*)\)"
    match = re.search(pattern, header_without_comments())
    if match is None:
        return f'"{name}": "RESULT (ARGUMENT TYPES)",'
    result = " ".join(match.group(1).split()).replace(" *", "*")
    arguments = []
    for argument in match.group(2).split(","):
        argument = " ".join(argument.split()).replace(" *", "*")
        without_name = re.sub(r"\s*\b[A-Za-z_]\w*$", "", argument)
        arguments.append(argument if without_name in ("", "const") else without_name)
    return f'"{name}": "{result} ({", ".join(arguments)})",'


def test_every_exported_function_is_declared():
    exported = exported_functions()
    undeclared = sorted(exported - set(capi.FUNCTIONS))
    stale = sorted(set(capi.FUNCTIONS) - exported)
    message = []
    if undeclared:
        message.append(
            f"libocutrax.so exports {len(undeclared)} function(s) that the Python binding does "
            "not declare. Add each to FUNCTIONS in python/ocutrax/capi.py, in its family's "
            "group, with the C signature of its declaration in include/ocutrax/ocutrax.h:\n"
            + "\n".join(f"    {header_declaration(n)}" for n in undeclared)
            + "\n(test_binding.py then compiles the signatures against the header), and give it "
            "a Pythonic call in python/ocutrax/ (tracker.py, clock.py, keyboard.py, display.py) "
            "when an experiment would use it."
        )
    if stale:
        message.append(
            "python/ocutrax/capi.py FUNCTIONS declares functions that libocutrax.so does not "
            f"export (renamed or removed from the header?): {stale}"
        )
    assert not message, "\n".join(message)


def test_declared_signatures_are_the_headers(tmp_path):
    lines = ["#include <ocutrax/ocutrax.h>"]
    for name, text in capi.FUNCTIONS.items():
        lines.append(f"{capi.Signature(text).c_pointer_type('check_' + name)} = {name};")
    result = compile_c(tmp_path, "\n".join(lines) + "\n", run=False)
    wrong = sorted(set(re.findall(r"check_(\w+)", result.stderr)))
    assert result.returncode == 0, (
        f"signatures in python/ocutrax/capi.py FUNCTIONS differ from the header for {wrong}; "
        f"the compiler says:\n{result.stderr}"
    )


def test_every_signature_has_ctypes_types():
    for name, text in capi.FUNCTIONS.items():
        signature = capi.Signature(text)
        capi.ctypes_type(signature.result, result=True)
        for argument in signature.arguments:
            capi.ctypes_type(argument)


def test_loaded_library_has_every_declared_function():
    assert capi.missing_functions() == frozenset()
    lib = capi.library()
    assert lib.ocutrax_result_text(-201) == b"connection attempt timed out"
    assert lib.ocutrax_data_status.restype._type_ is records.data_status_record
    # A variadic call passes the arguments beyond its fixed ones: with the link system open (no
    # connection needed for a message) the library formats the two texts into one of 250
    # characters, too long for a message, while one text alone fits and is sent.
    assert lib.open_ocutrax_system(0, None) == -1  # all 16 bits set: opened
    try:
        assert lib.eyemsg_printf(b"%s%s", b"x" * 150, b"y" * 100) == constants.TEXT_TOO_LONG
        assert lib.eyemsg_printf(b"%s", b"x" * 150) == 0
    finally:
        lib.close_ocutrax_system()
