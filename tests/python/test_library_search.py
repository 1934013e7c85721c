"""Where the package looks for libocutrax.so: beside an installed package first, then
OCUTRAX_LIBRARY, then the source tree's build, then the system's loader, and an error that lists
each place when none has it. The data file's modules need no library at all."""

import ctypes.util
import os
import shutil

import pytest

from conftest import SOURCE, build_path, run_python

PACKAGE = SOURCE / "python" / "ocutrax"
SHOW = "import ocutrax; print(ocutrax.library_path())"


def copy_package(site):
    site.mkdir(parents=True)
    shutil.copytree(PACKAGE, site / "ocutrax", ignore=shutil.ignore_patterns("__pycache__"))
    return site


def environment(site, library=None):
    env = {k: v for k, v in os.environ.items() if k not in ("OCUTRAX_LIBRARY", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(site)
    if library is not None:
        env["OCUTRAX_LIBRARY"] = str(library)
    return env


def test_nowhere_lists_every_place_tried(tmp_path):
    if ctypes.util.find_library("ocutrax"):
        pytest.skip("this machine's loader finds an installed libocutrax")
    site = copy_package(tmp_path / "site")
    result = run_python("-c", SHOW, env=environment(site, tmp_path / "missing.so"))
    assert result.returncode == 1
    error = result.stderr
    assert "LibraryNotFound: cannot load libocutrax.so; tried:" in error
    assert "beside the installed package: not this layout" in error
    assert f"OCUTRAX_LIBRARY: {tmp_path / 'missing.so'}: no such file" in error
    assert "the source tree's build: not this layout" in error
    assert "the system's loader: libocutrax.so.0:" in error
    assert "Set OCUTRAX_LIBRARY" in error

    # Reading and converting data files needs no library.
    data = tmp_path / "run.trk"
    data.write_text("** OCUTRAX DATA FILE\nMSG\t1\thello\n")
    result = run_python("-m", "ocutrax.convert", str(data), env=environment(site))
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "run.trk.messages.tsv").read_text() == "time\ttext\n1\thello\n"


def test_the_environment_variable_names_the_library(tmp_path):
    site = copy_package(tmp_path / "site")
    library = build_path("OCUTRAX_LIBRARY")
    result = run_python("-c", SHOW, env=environment(site, library))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(("OCUTRAX_LIBRARY", os.path.realpath(library)))


def test_an_installed_package_takes_its_own_library_first(tmp_path):
    prefix = tmp_path / "prefix"
    site = copy_package(prefix / "lib" / "python3" / "site-packages")
    shutil.copy(build_path("OCUTRAX_LIBRARY"), prefix / "lib" / "libocutrax.so.0")
    (site / "ocutrax" / "_location.py").write_text('LIBRARY = "../../../libocutrax.so.0"\n')
    # The variable names another library: the installed one comes first all the same.
    result = run_python("-c", SHOW, env=environment(site, build_path("OCUTRAX_LIBRARY")))
    assert result.returncode == 0, result.stderr
    expected = ("beside the installed package", str(prefix / "lib" / "libocutrax.so.0"))
    assert result.stdout.strip() == str(expected)


def test_the_source_tree_looks_in_its_build():
    from ocutrax import _library

    places = dict(_library.candidates())
    assert places["the source tree's build"] == SOURCE / "build" / "libocutrax.so"
    assert places["beside the installed package"] is None
