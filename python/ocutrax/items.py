"""Samples, events and key presses as named records, made from the library's float records.

Gaze is in display pixels, as the float records have it; a value the tracker did not send
(OCUTRAX_MISSING_FLOAT in the record, 32768.0 for a pupil size) is NaN, so that it cannot pass
for a position or a size in a mean.
Times are the tracker's clock in milliseconds; an event's start_time and end_time are 0 where
the event has none.
"""

import ctypes
import math
from dataclasses import dataclass, fields

import numpy as np

from . import constants as k
from .records import float_event_record, float_sample_record, message_record, value_event_record

EYE_EVENT_NAMES = {
    k.START_PARSE: "start_parse",
    k.END_PARSE: "end_parse",
    k.START_BLINK: "start_blink",
    k.END_BLINK: "end_blink",
    k.START_SACCADE: "start_saccade",
    k.END_SACCADE: "end_saccade",
    k.START_FIXATION: "start_fixation",
    k.END_FIXATION: "end_fixation",
    k.FIXATION_UPDATE: "fixation_update",
    k.BREAK_PARSE: "break_parse",
}


# The float records give an unsigned field the tracker did not send (a pupil size) as 32768.0,
# the unsigned reading of the missing-value code.
_MISSING_UNSIGNED = 32768.0


def _value(x):
    return math.nan if x == k.MISSING_FLOAT else x


def _pupil(x):
    return math.nan if x in (k.MISSING_FLOAT, _MISSING_UNSIGNED) else x


def _pair(array, value=_value):
    return (value(array[0]), value(array[1]))


@dataclass(frozen=True, slots=True)
class Sample:
    """A sample: per-eye values are (eye 0, eye 1) pairs, NaN for an eye not recorded."""

    time: int
    flags: int
    gaze_x: tuple
    gaze_y: tuple
    pupil_size: tuple
    raw_x: tuple
    raw_y: tuple
    ref_x: tuple
    ref_y: tuple
    resolution_x: float
    resolution_y: float
    status: int
    input: int
    buttons: int
    extra: tuple  # the extra values the sample carries (the low 4 bits of its extra type)

    @property
    def eyes(self):
        """The eyes the sample carries: (0,), (1,) or (0, 1)."""
        return tuple(e for e, bit in ((0, k.SAMPLE_EYE0), (1, k.SAMPLE_EYE1)) if self.flags & bit)

    @classmethod
    def from_record(cls, r):
        count = min(r.extra_type & 0x0F, len(r.extra_data))
        return cls(
            time=r.time,
            flags=r.flags,
            gaze_x=_pair(r.gaze_x),
            gaze_y=_pair(r.gaze_y),
            pupil_size=_pair(r.pupil_size, _pupil),
            raw_x=_pair(r.raw_x),
            raw_y=_pair(r.raw_y),
            ref_x=_pair(r.ref_x),
            ref_y=_pair(r.ref_y),
            resolution_x=_value(r.resolution_x),
            resolution_y=_value(r.resolution_y),
            status=r.status,
            input=r.input,
            buttons=r.buttons,
            extra=tuple(r.extra_data[:count]),
        )


@dataclass(frozen=True, slots=True)
class Event:
    """An eye-movement event (types 1 to 10); the fields are those of float_event_record."""

    time: int
    type: int
    read: int
    eye: int
    start_time: int
    end_time: int
    start_ref_x: float
    start_ref_y: float
    start_gaze_x: float
    start_gaze_y: float
    start_pupil: float
    end_ref_x: float
    end_ref_y: float
    end_gaze_x: float
    end_gaze_y: float
    end_pupil: float
    avg_ref_x: float
    avg_ref_y: float
    avg_gaze_x: float
    avg_gaze_y: float
    avg_pupil: float
    avg_velocity: float
    peak_velocity: float
    start_velocity: float
    end_velocity: float
    start_resolution_x: float
    end_resolution_x: float
    start_resolution_y: float
    end_resolution_y: float

    @property
    def kind(self):
        """The event's type as a name: "end_fixation", "start_saccade", ..."""
        return EYE_EVENT_NAMES.get(self.type, f"event_{self.type}")

    @property
    def duration(self):
        """end_time - start_time in milliseconds, for ends and updates; None for the others."""
        if self.end_time == 0 or self.start_time == 0:
            return None
        return (self.end_time - self.start_time) & 0xFFFFFFFF

    @classmethod
    def from_record(cls, r):
        values = {}
        for f in _EVENT_FIELDS:
            v = getattr(r, f)
            if f.endswith("_pupil"):
                v = _pupil(v)
            elif isinstance(v, float):
                v = _value(v)
            values[f] = v
        return cls(**values)


_EVENT_FIELDS = [f.name for f in fields(Event)]


@dataclass(frozen=True, slots=True)
class MessageEvent:
    """A message the tracker received while recording, with its time of arrival."""

    time: int
    text: str


@dataclass(frozen=True, slots=True)
class ButtonEvent:
    """A button pressed or released at the tracker; buttons is the state word afterwards (bit
    n-1 while button n is held)."""

    time: int
    buttons: int


@dataclass(frozen=True, slots=True)
class InputEvent:
    """The tracker's input port changed to port."""

    time: int
    port: int


@dataclass(frozen=True, slots=True)
class DataLost:
    """Items were lost before the next one: the queue overflowed or data packets went
    missing."""


@dataclass(frozen=True, slots=True)
class KeyButton:
    """A key or button event from the tracker (ocutrax_read_keybutton).

    code is the key code, or BUTTON_CODE for a button (then modifier is the button's number);
    state 10 pressed, -1 released, 1 a repeated key; time on the tracker's clock.
    """

    code: int
    modifier: int
    state: int
    extra: int
    time: int

    @property
    def is_button(self):
        return self.code == k.BUTTON_CODE


def item_from_buffer(item_type, buffer):
    """The named record of an item: its type and the buffer ocutrax_get_float_data filled."""
    if item_type == k.SAMPLE_TYPE:
        return Sample.from_record(float_sample_record.from_buffer_copy(buffer))
    if 1 <= item_type <= 10:
        return Event.from_record(float_event_record.from_buffer_copy(buffer))
    if item_type == k.MESSAGE_EVENT:
        m = message_record.from_buffer_copy(buffer)
        start = ctypes.addressof(m) + message_record.text.offset
        text = ctypes.string_at(start, min(m.length, 255))
        return MessageEvent(m.time, text.decode("utf-8", "replace"))
    if item_type in (k.BUTTON_EVENT, k.INPUT_EVENT, k.LOST_DATA_EVENT):
        v = value_event_record.from_buffer_copy(buffer)
        if item_type == k.BUTTON_EVENT:
            return ButtonEvent(v.time, v.value)
        if item_type == k.INPUT_EVENT:
            return InputEvent(v.time, v.value)
        return DataLost()
    return None


# take_samples's array: one row per sample, per-eye fields as (eye 0, eye 1) pairs.
SAMPLE_DTYPE = np.dtype(
    [
        ("time", "u4"),
        ("flags", "u2"),
        ("gaze_x", "f4", (2,)),
        ("gaze_y", "f4", (2,)),
        ("pupil_size", "f4", (2,)),
        ("raw_x", "f4", (2,)),
        ("raw_y", "f4", (2,)),
        ("ref_x", "f4", (2,)),
        ("ref_y", "f4", (2,)),
        ("resolution_x", "f4"),
        ("resolution_y", "f4"),
        ("status", "u2"),
        ("input", "u2"),
        ("buttons", "u2"),
    ]
)

_RECORD_DTYPE = np.dtype(float_sample_record)


def samples_array(raw):
    """SAMPLE_DTYPE rows from the bytes of consecutive float_sample_records."""
    records = np.frombuffer(raw, dtype=_RECORD_DTYPE)
    out = np.empty(len(records), dtype=SAMPLE_DTYPE)
    for name in SAMPLE_DTYPE.names:
        column = records[name]
        if column.dtype.kind == "f":
            missing = column == np.float32(k.MISSING_FLOAT)
            if name == "pupil_size":
                missing |= column == np.float32(_MISSING_UNSIGNED)
            column = np.where(missing, np.float32(np.nan), column)
        out[name] = column
    return out
