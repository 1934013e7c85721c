"""Fixtures of the Python package's tests: the simulated tracker as a child process, a connected
Tracker, and data files written by the simulator.

CTest runs these files inside a private network namespace (tests/net/isolated) with the paths of
its build in the environment: OCUTRAX_LIBRARY, OCUTRAX_SIM, OCUTRAX_WRITE_DATA_FILE,
OCUTRAX_EXPORTS. By hand, from the source tree after `make build`:

    tests/net/isolated env PYTHONPATH=python OCUTRAX_LIBRARY=build/libocutrax.so \\
        OCUTRAX_SIM=build/sim/ocutrax-tracker-sim \\
        OCUTRAX_WRITE_DATA_FILE=build/tests/python/ocutrax_write_data_file \\
        /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python
"""

import os
import queue
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
PYTHON = sys.executable


def build_path(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.fail(f"{variable} is not set: run these tests through CTest (make test)")
    return value


@pytest.fixture(autouse=True)
def library_of_this_build():
    """Fails a test whose package loaded another library than the one the build names: the
    package falls back to the source tree's build when OCUTRAX_LIBRARY cannot be loaded, and a
    suite must test its own build's library (a sanitizer build's above all)."""
    yield
    module = sys.modules.get("ocutrax._library")
    loaded = module.loaded_from() if module else None
    named = os.environ.get("OCUTRAX_LIBRARY")
    if loaded and named and Path(loaded[1]).resolve() != Path(named).resolve():
        pytest.fail(f"the package loaded {loaded[1]} ({loaded[0]}), not OCUTRAX_LIBRARY={named}")


def require_private_network():
    # Sockets are opened only inside the project's private network namespaces.
    if os.environ.get("OCUTRAX_NETNS") != "1":
        pytest.fail("this test opens sockets: run it inside tests/net/isolated")


class SimulatorProcess:
    """ocutrax-tracker-sim as a child, with its operator console on standard input."""

    def __init__(self, *arguments):
        require_private_network()
        self.process = subprocess.Popen(
            [build_path("OCUTRAX_SIM"), *arguments],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
            bufsize=1,
        )
        self.lines = queue.Queue()
        threading.Thread(target=self._collect, daemon=True).start()
        self._wait_for(lambda line: "listening" in line, "the simulator did not start")

    def _collect(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def _wait_for(self, accept, failure, timeout=5.0):
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.05)
            except queue.Empty:
                if self.process.poll() is not None:
                    break
                continue
            seen.append(line)
            if accept(line):
                return line
        raise AssertionError(f"{failure}; it printed: {seen}")

    def console(self, line):
        """Types a line at the operator console and returns the simulator's answer."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self._wait_for(lambda _: True, f"no answer to {line!r}")

    def printed_until(self, text, timeout=5.0):
        """The lines it printed (its packet log with --log -) up to the first that holds text."""
        lines = []
        self._wait_for(lambda line: lines.append(line) or text in line, f"no {text!r}", timeout)
        return lines

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


@pytest.fixture
def simulator():
    sim = SimulatorProcess()
    yield sim
    sim.stop()


@pytest.fixture
def start_simulator():
    """Starts a simulator with options of the test's own: start_simulator("--eyes", "1")."""
    started = []

    def start(*arguments):
        sim = SimulatorProcess(*arguments)
        started.append(sim)
        return sim

    yield start
    for sim in started:
        sim.stop()


@pytest.fixture
def tracker(simulator):
    import ocutrax

    with ocutrax.Tracker() as t:
        yield t


def wait_for_status(simulator, start, timeout=15.0, hold=0.3):
    """Waits until the simulator's status line starts with start (its mode settled) and has
    stayed so for hold seconds; False when it never does."""
    deadline = time.monotonic() + timeout
    since = None
    while time.monotonic() < deadline:
        if simulator.console("status").startswith(start + ","):
            since = since or time.monotonic()
            if time.monotonic() - since >= hold:
                return True
        else:
            since = None
        time.sleep(0.01)
    return False


def write_data_file(path, rate=500, eyes="both", trials=2, trial_ms=1500):
    """A data file written by the simulated tracker's own writer, through a recording session."""
    require_private_network()
    result = subprocess.run(
        [build_path("OCUTRAX_WRITE_DATA_FILE"), str(path), str(rate), eyes, str(trials),
         str(trial_ms)],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert result.returncode == 0, result.stderr
    return path


@pytest.fixture(scope="session")
def binocular_file(tmp_path_factory):
    return write_data_file(tmp_path_factory.mktemp("data") / "binocular.trk")


@pytest.fixture(scope="session")
def eye1_file(tmp_path_factory):
    return write_data_file(
        tmp_path_factory.mktemp("data") / "eye1.trk", rate=1000, eyes="1", trials=1, trial_ms=800
    )


def run_python(*arguments, env=None, cwd=None, timeout=60):
    """Runs the interpreter of the tests on arguments; the CompletedProcess, text output."""
    return subprocess.run(
        [PYTHON, *arguments],
        capture_output=True,
        text=True,
        env=env,
        cwd=cwd,
        timeout=timeout,
    )
