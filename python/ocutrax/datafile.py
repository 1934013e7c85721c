"""The tracker's data file, read as tables.

    data = ocutrax.datafile.read("run1.trk")
    data.samples["x0"]                   # NumPy structured arrays, one row per line
    data.events[data.events["type"] == "EFIX"]
    data.messages["text"]
    frames = data.to_pandas()            # pandas DataFrames, when pandas is installed

The format is docs/data-file-format.md: one record per line, tab-separated fields, the first
field naming the record. The reader is strict: a line that does not fit its record (a field too
many or too few, a number that is no number, a record outside a recording) raises
DataFileError with the file's name and the line's number, so no column can shift silently.

The tables:
- samples: time, x0, y0, pupil0, x1, y1, pupil1 (SAMPLES_DTYPE)
- events: one row per event line, in file order, with the columns of every kind; a column a
  kind does not have is NaN, and so is a "." in the file (EVENTS_DTYPE)
- messages: time, text (MESSAGES_DTYPE with the text as wide as the longest)
- recordings: one row per START ... END (RECORDINGS_DTYPE)
"""

import math
import re
from dataclasses import dataclass, field

import numpy as np

MAGIC = "** OCUTRAX DATA FILE"

SAMPLES_DTYPE = np.dtype(
    [
        ("time", "u4"),
        ("x0", "f8"),
        ("y0", "f8"),
        ("pupil0", "i4"),
        ("x1", "f8"),
        ("y1", "f8"),
        ("pupil1", "i4"),
    ]
)

EVENT_COLUMNS = (
    "eye",
    "time",
    "start",
    "end",
    "duration",
    "x",
    "y",
    "pupil",
    "start_x",
    "start_y",
    "end_x",
    "end_y",
    "amplitude",
    "peak_velocity",
    "button",
    "pressed",
    "buttons",
    "input",
)
EVENTS_DTYPE = np.dtype([("type", "U6")] + [(name, "f8") for name in EVENT_COLUMNS])

RECORDINGS_DTYPE = np.dtype(
    [
        ("start", "f8"),
        ("end", "f8"),
        ("rate", "f8"),
        ("eyes", "U3"),
        ("file_samples", "i1"),
        ("file_events", "i1"),
        ("link_samples", "i1"),
        ("link_events", "i1"),
    ]
)


class DataFileError(ValueError):
    """A line of a data file that does not fit the format; path and line say where."""

    def __init__(self, path, line, message):
        self.path = path
        self.line = line
        self.reason = message
        super().__init__(f"{path}:{line}: {message}")


# ---- Fields ---------------------------------------------------------------------------------


class _Field:
    def __init__(self, pattern, convert, expected):
        self.pattern = pattern
        self.regex = re.compile(pattern)
        self.convert = convert
        self.expected = expected


def _time(text):
    value = int(text)
    if value > 0xFFFFFFFF:
        raise ValueError("beyond the tracker's 32-bit clock")
    return value


def _measure(text):
    return math.nan if text == "." else float(text)


_TIME = _Field(r"[0-9]{1,10}", _time, "a time in milliseconds")
_COUNT = _Field(r"[0-9]{1,10}", int, "a whole number")
_EYE = _Field(r"[01]", int, "an eye, 0 or 1")
_FLAG = _Field(r"[01]", int, "0 or 1")
_HEX = _Field(r"0x[0-9A-Fa-f]{1,4}", lambda t: int(t, 16), "a 16-bit value in hexadecimal (0x0000)")
_MEASURE = _Field(r"-?[0-9]+(?:\.[0-9]+)?|\.", _measure, "a number, or '.' for none")
_RECORDING_FLAGS = _Field(
    r"[01],[01],[01],[01]", lambda t: [int(f) for f in t.split(",")], "four flags (1,1,0,0)"
)
_EYES = _Field(r"0|1|0,1", str, "the eyes: 0, 1 or 0,1")
_TEXT = _Field(r"[^\t]*", str, "a text")


class _Record:
    """One kind of line: its keyword and its fields (name, _Field) after the keyword."""

    def __init__(self, keyword, fields):
        self.keyword = keyword
        self.names = [name for name, _ in fields]
        self.fields = [f for _, f in fields]
        groups = "".join(f"\t({f.pattern})" for f in self.fields)
        self.regex = re.compile(re.escape(keyword) + groups)

    def parse(self, line):
        """The converted fields of a line of this kind; a ValueError that names the field that
        does not fit otherwise."""
        match = self.regex.fullmatch(line)
        if match is not None:
            try:
                return [f.convert(v) for f, v in zip(self.fields, match.groups())]
            except ValueError:
                pass  # fall through to the field-by-field report
        values = line.split("\t")[1:]
        if len(values) != len(self.fields):
            raise ValueError(
                f"{self.keyword} has {len(values)} fields after its keyword, expected "
                f"{len(self.fields)}: {' '.join(self.names)}"
            )
        out = []
        for i, (name, f, value) in enumerate(zip(self.names, self.fields, values), start=1):
            try:
                if f.regex.fullmatch(value) is None:
                    raise ValueError
                out.append(f.convert(value))
            except ValueError as error:
                why = f" ({error})" if str(error) else ""
                raise ValueError(
                    f"{self.keyword} field {i} ({name}) is {value!r}, expected {f.expected}{why}"
                ) from None
        return out


_SAMPLE = _Record(
    "SMP",
    [
        ("time", _TIME),
        ("x0", _MEASURE),
        ("y0", _MEASURE),
        ("pupil0", _COUNT),
        ("x1", _MEASURE),
        ("y1", _MEASURE),
        ("pupil1", _COUNT),
    ],
)

# Event lines: the record, and which event column each field goes to.
_EVENTS = {
    r.keyword: r
    for r in (
        _Record("SFIX", [("eye", _EYE), ("time", _TIME)]),
        _Record("SSACC", [("eye", _EYE), ("time", _TIME)]),
        _Record("SBLINK", [("eye", _EYE), ("time", _TIME)]),
        _Record(
            "EFIX",
            [
                ("eye", _EYE),
                ("start", _TIME),
                ("end", _TIME),
                ("duration", _COUNT),
                ("x", _MEASURE),
                ("y", _MEASURE),
                ("pupil", _MEASURE),
            ],
        ),
        _Record(
            "ESACC",
            [
                ("eye", _EYE),
                ("start", _TIME),
                ("end", _TIME),
                ("duration", _COUNT),
                ("start_x", _MEASURE),
                ("start_y", _MEASURE),
                ("end_x", _MEASURE),
                ("end_y", _MEASURE),
                ("amplitude", _MEASURE),
                ("peak_velocity", _MEASURE),
            ],
        ),
        _Record(
            "EBLINK", [("eye", _EYE), ("start", _TIME), ("end", _TIME), ("duration", _COUNT)]
        ),
        _Record(
            "FUPD",
            [
                ("eye", _EYE),
                ("start", _TIME),
                ("end", _TIME),
                ("x", _MEASURE),
                ("y", _MEASURE),
                ("pupil", _MEASURE),
            ],
        ),
        _Record(
            "BUTTON", [("time", _TIME), ("button", _COUNT), ("pressed", _FLAG), ("buttons", _HEX)]
        ),
        _Record("INPUT", [("time", _TIME), ("input", _HEX)]),
    )
}
_MESSAGE = _Record("MSG", [("time", _TIME), ("text", _TEXT)])
_START = _Record("START", [("time", _TIME), ("flags", _RECORDING_FLAGS)])
_RATE = _Record("RATE", [("rate", _COUNT), ("eyes", _EYES)])
_END = _Record("END", [("time", _TIME)])
_KEYWORDS = {"SMP", "MSG", "START", "RATE", "END", *_EVENTS}
_SAMPLE_BLOCK = 65536


# ---- The file -------------------------------------------------------------------------------


@dataclass
class DataFile:
    """A data file read: its header and its tables (NumPy structured arrays)."""

    path: str
    tracker: str = None  # "** TRACKER": the tracker's name and version text
    opened: int = None  # "** OPENED": when the tracker opened the file (its clock, ms)
    closed: int = None  # "** CLOSED": when it closed it; None for a file cut short
    header: list = field(default_factory=list)  # every "** " line's text, in order
    samples: np.ndarray = None
    events: np.ndarray = None
    messages: np.ndarray = None
    recordings: np.ndarray = None

    def to_pandas(self):
        """The tables as pandas DataFrames: a dict with samples, events, messages and
        recordings. Needs pandas, which nothing else here does."""
        try:
            import pandas
        except ImportError:
            raise ImportError(
                "to_pandas needs pandas (python3-pandas); the tables are also here as NumPy "
                "arrays: samples, events, messages, recordings"
            ) from None
        return {name: pandas.DataFrame(getattr(self, name)) for name in TABLES}


TABLES = ("samples", "events", "messages", "recordings")


class _Reader:
    def __init__(self, path):
        self.path = str(path)
        self.result = DataFile(self.path)
        # Samples go into arrays a block at a time, so that an hour at 2000 Hz (7 million lines)
        # takes the memory of its table, not of 7 million Python tuples.
        self.sample_blocks = []
        self.samples = []
        self.events = []
        self.messages = []
        self.recordings = []
        self.recording = None  # the open recording's row (a list), while one is open
        self.recording_line = 0
        self.number = 0

    def fail(self, number, message):
        raise DataFileError(self.path, number, message)

    def read(self, lines):
        number = 0
        for number, raw in enumerate(lines, start=1):
            self.number = number
            line = raw.rstrip("\n")
            if line.endswith("\r"):
                line = line[:-1]
            if number == 1:
                if line != MAGIC:
                    self.fail(1, f"not an Ocutrax data file: the first line is not {MAGIC!r}")
                continue
            if not line.strip():
                continue
            if self.result.closed is not None:
                self.fail(number, "a line after the file's ** CLOSED line")
            try:
                self.line(line)
            except ValueError as error:
                self.fail(number, str(error))
        if number == 0:
            self.fail(1, "an empty file, not an Ocutrax data file")
        if self.recording is not None:
            # A file cut short (the tracker stopped while recording): the recording has no end.
            self.recordings.append(tuple(self.recording))
        return self.finish()

    def line(self, line):
        keyword = line.split("\t", 1)[0]
        if keyword.startswith("**"):
            self.header_line(line)
        elif keyword == "SMP":
            self.inside_recording(keyword)
            self.samples.append(tuple(_SAMPLE.parse(line)))
            if len(self.samples) == _SAMPLE_BLOCK:
                self.sample_blocks.append(np.array(self.samples, dtype=SAMPLES_DTYPE))
                self.samples = []
        elif keyword in _EVENTS:
            self.inside_recording(keyword)
            record = _EVENTS[keyword]
            row = dict.fromkeys(EVENT_COLUMNS, math.nan)
            row.update(zip(record.names, record.parse(line)))
            if keyword.startswith("E") or keyword == "FUPD":
                row["time"] = row["end"]
            self.events.append((keyword,) + tuple(row[c] for c in EVENT_COLUMNS))
        elif keyword == "MSG":
            self.messages.append(tuple(_MESSAGE.parse(line)))
        elif keyword == "START":
            if self.recording is not None:
                raise ValueError(
                    f"START inside the recording that started on line {self.recording_line}"
                )
            time, flags = _START.parse(line)
            self.recording = [time, math.nan, math.nan, "", *flags]
            self.recording_line = self.number
        elif keyword == "RATE":
            self.inside_recording(keyword)
            rate, eyes = _RATE.parse(line)
            self.recording[2] = rate
            self.recording[3] = eyes
        elif keyword == "END":
            self.inside_recording(keyword)
            (self.recording[1],) = _END.parse(line)
            self.recordings.append(tuple(self.recording))
            self.recording = None
        else:
            first = line.split(" ", 1)[0]
            if first in _KEYWORDS:
                raise ValueError(f"{first}'s fields must be separated by tabs")
            raise ValueError(f"unknown record {keyword[:40]!r}")

    def header_line(self, line):
        if not line.startswith("** "):
            raise ValueError("a header line begins with '** '")
        text = line[3:]
        if text == MAGIC[3:]:
            raise ValueError("a second data file begins here")
        self.result.header.append(text)
        word, _, rest = text.partition(" ")
        if word == "TRACKER":
            self.result.tracker = rest
        elif word in ("OPENED", "CLOSED"):
            if _TIME.regex.fullmatch(rest) is None:
                raise ValueError(f"** {word} is {rest!r}, expected {_TIME.expected}")
            setattr(self.result, word.lower(), _time(rest))

    def inside_recording(self, keyword):
        if self.recording is None:
            raise ValueError(f"{keyword} outside a recording (no START before it)")

    def finish(self):
        r = self.result
        self.sample_blocks.append(np.array(self.samples, dtype=SAMPLES_DTYPE))
        r.samples = np.concatenate(self.sample_blocks)
        r.events = np.array(self.events, dtype=EVENTS_DTYPE)
        width = max((len(text) for _, text in self.messages), default=1)
        r.messages = np.array(self.messages, dtype=[("time", "u4"), ("text", f"U{max(width, 1)}")])
        r.recordings = np.array(self.recordings, dtype=RECORDINGS_DTYPE)
        return r


def read(path):
    """Reads a data file into a DataFile; DataFileError (with the line's number) for a line
    that does not fit the format."""
    with open(path, "r", encoding="utf-8", errors="replace", newline="") as f:
        return _Reader(path).read(f)
