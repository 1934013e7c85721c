"""The Tracker's setup, drift correction and trial routines against the simulated tracker: its
operator calibrates and validates at the simulator's console while do_tracker_setup follows;
drift corrections accepted and escaped; a trial with the recording routines, and one the
operator interrupts into the user menu; names the data file command cannot carry; dummy mode."""

import threading
import time

import pytest

import ocutrax
from conftest import wait_for_status
from ocutrax import constants as k
from ocutrax import display

VK_ESCAPE = 0x1B


class Operator(threading.Thread):
    """The tracker's operator: for each (status, action), waits for the simulator's status and
    acts (a console line, or a callable). On a step that never comes, ends the library's loop."""

    def __init__(self, simulator, steps):
        super().__init__(daemon=True)
        self.simulator, self.steps, self.missed = simulator, steps, None
        self.start()

    def run(self):
        for status, action in self.steps:
            if not wait_for_status(self.simulator, status):
                self.missed = status
                ocutrax.exit_calibration()
                ocutrax.terminal_break(True)
                return
            if callable(action):
                action()
            elif action:
                self.simulator.console(action)

    def finish(self):
        self.join(30)
        assert self.missed is None, f"the operator waited in vain for {self.missed!r}"


@pytest.fixture
def window():
    display.set_screen_mode(1024, 768)
    with display.Window(1024, 768, "setup", keys=True) as w:
        yield w
    ocutrax.terminal_break(False)


def test_setup_with_calibration_and_validation(start_simulator, window):
    simulator = start_simulator("--auto-accept-ms", "60")
    with ocutrax.Tracker() as tracker:
        tracker.command("calibration_type = H3")
        operator = Operator(simulator, [
            ("setup menu (mode 3)", "key c"),
            ("calibration (mode 11)", None),
            ("setup menu (mode 3)", "key v"),
            ("validation (mode 12)", None),
            ("setup menu (mode 3)", "key esc"),
        ])
        assert tracker.do_tracker_setup() == 0
        operator.finish()
        assert tracker.read_request("calibrated") == "YES"
        assert tracker.read_request("validated") == "YES"
        assert tracker.read_request("mode") == "1"


def test_drift_correction_accepted_and_escaped(start_simulator, window):
    simulator = start_simulator("--auto-accept-ms", "60")
    with ocutrax.Tracker() as tracker:
        assert tracker.drift_correct(512, 384) == 0  # accepted once the gaze held still
        simulator.console("key esc")  # nothing to abort: idle
        tracker.command("auto_accept = 0")
        library = ocutrax.capi.library()
        operator = Operator(simulator, [
            ("drift correction (mode 13)",
             lambda: (library.platform_press_key(VK_ESCAPE),
                      library.platform_release_key(VK_ESCAPE))),
        ])
        assert tracker.drift_correct(512, 384, allow_setup=False) == 27
        operator.finish()
        assert tracker.read_request("mode") == "1"  # offline, not in setup


def test_a_trial_with_the_recording_routines(simulator):
    with ocutrax.Tracker() as tracker:
        tracker.open_data_file("trial.trk")
        trial = tracker.start_recording()
        assert trial.status == k.RECORDING_OK
        tracker.message("TRIAL 1 START")
        samples = 0
        start = time.monotonic()
        while time.monotonic() - start < 0.3:
            assert trial.check() == 0
            samples += len(trial.take_samples())
            time.sleep(0.005)
        trial.stop()
        samples += len(trial.take_samples())
        assert samples > 200
        assert tracker.check_record_exit() == 0
        tracker.close_data_file()

        # The operator interrupts the next trial and chooses selection 3 of the user menu.
        with tracker.start_recording() as trial:
            operator = Operator(simulator, [("recording (mode 14)", "abort"),
                                            ("user menu 1 (mode 5)", "menu 3")])
            deadline = time.monotonic() + 15
            while trial.check() == 0 and time.monotonic() < deadline:
                time.sleep(0.005)
            operator.finish()
            assert trial.status == k.RECORD_SELECTION_3
            assert not trial.active


def test_data_file_names_the_command_cannot_carry(simulator):
    with ocutrax.Tracker() as tracker:
        for name in ["it's.trk", 'a"b.trk', "two\nlines.trk", "", "n" * 83]:
            with pytest.raises(ValueError):
                tracker.open_data_file(name)
        assert tracker.read_request("data_file") == ""
        tracker.open_data_file("n" * 82)
        assert tracker.read_request("data_file") == "n" * 82


def test_dummy_mode(window):
    with ocutrax.Tracker(dummy=True) as tracker:
        library = ocutrax.capi.library()
        trial = tracker.start_recording()
        assert trial.status == 0 and trial.check() == 0
        trial.stop()
        assert tracker.drift_correct(512, 384) == -1  # no tracker to start it
        # Setup runs until Escape, as nobody else can end it.
        timer = threading.Timer(0.3, lambda: (library.platform_press_key(VK_ESCAPE),
                                              library.platform_release_key(VK_ESCAPE)))
        timer.start()
        assert tracker.do_tracker_setup() == 0
        timer.join()


def test_setup_needs_a_connection():
    with ocutrax.Tracker(dummy=True) as tracker:
        tracker._lib().ocutrax_close(0)
        with pytest.raises(ocutrax.OcutraxError):
            tracker.do_tracker_setup()
        with pytest.raises(ocutrax.OcutraxError):
            tracker.start_recording()
