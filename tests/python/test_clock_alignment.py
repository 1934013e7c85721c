"""Clock alignment from Python: the estimate against the simulated tracker, conversions, a
tracker that stops answering, and dummy mode."""

import pytest

import ocutrax
from ocutrax import constants as k


def test_aligned_tracker_time_is_the_trackers_clock(tracker):
    estimate = ocutrax.align_clocks(16)
    assert estimate.flags & k.CLOCK_ALIGNED
    assert estimate.exchanges == 16
    assert 0 < estimate.uncertainty_usec < 1000
    # The tracker's own answer to a time request lies between two estimates of its clock taken
    # around it (its whole millisecond truncates the time it was read at).
    before = ocutrax.tracker_time_now()
    answered = tracker.tracker_time()
    after = ocutrax.tracker_time_now()
    slack = estimate.uncertainty_usec / 1000 + 1
    assert before - slack <= answered <= after + slack
    shown = ocutrax.current_micro()
    display_ms = shown.msec + shown.usec / 1000
    assert ocutrax.display_time_of(ocutrax.tracker_time_of(display_ms)) == pytest.approx(
        display_ms, abs=1e-6
    )


def test_a_tracker_that_stops_answering_keeps_the_last_estimate(simulator, tracker):
    good = ocutrax.align_clocks(8)
    assert simulator.console("silent on") == "silent on"
    with pytest.raises(ocutrax.OcutraxError) as raised:
        ocutrax.align_clocks(8)
    assert raised.value.code == k.NO_RESULT
    kept = ocutrax.clock_estimate()
    assert kept.flags & k.CLOCK_NO_ANSWER
    assert kept.offset_usec == pytest.approx(good.offset_usec, abs=100)
    assert ocutrax.tracker_time_now() > 3_600_000


def test_dummy_mode_is_the_identity():
    with ocutrax.Tracker(dummy=True):
        estimate = ocutrax.align_clocks()
        assert estimate.flags == k.CLOCK_ALIGNED | k.CLOCK_DUMMY
        assert ocutrax.tracker_time_of(1234.5) == 1234.5
        ocutrax.start_clock_alignment(10, 4)
        ocutrax.stop_clock_alignment()
    with pytest.raises(ocutrax.OcutraxError) as raised:
        ocutrax.align_clocks(0)
    assert raised.value.code == k.BAD_ARGUMENT
