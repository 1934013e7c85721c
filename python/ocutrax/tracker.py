"""The tracker from Python: connect, command, send messages, record and read the data stream.

    with ocutrax.Tracker(dummy_if_absent=True) as tracker:
        tracker.command("sample_rate = 1000")
        with tracker.recording() as recording:
            tracker.message("TRIAL 1 START")
            ocutrax.msec_delay(1000)
            samples = recording.take_samples()   # a NumPy structured array
            events = recording.read()            # what else came, as named records

The library has one link, one tracker connection and one clock per process, so one Tracker is
open at a time. Connecting opens the link system with a data queue, which resets the library's
clock (current_time and its kin count from 0 again).
"""

import collections
import ctypes
import threading
import time

from . import capi
from . import constants as k
from .errors import OcutraxError
from .items import KeyButton, Sample, item_from_buffer, samples_array
from .records import ITEM_BUFFER_SIZE, float_sample_record

ALL_DATA = k.FILE_SAMPLES | k.FILE_EVENTS | k.LINK_SAMPLES | k.LINK_EVENTS
_REPLY_BUFFER = 200


def _encode(text, what):
    data = str(text).encode("utf-8")
    if b"\0" in data:
        raise ValueError(f"{what} must not contain a NUL character")
    return data


def _check_length(data, call):
    if len(data) > k.MAX_TEXT:
        raise OcutraxError(
            k.TEXT_TOO_LONG, call, f"{len(data)} bytes, at most {k.MAX_TEXT} can be sent"
        )


def _no_tracker(code):
    """Whether a failed connection means that no tracker answered (rather than one refusing)."""
    return code == k.CONNECT_TIMEOUT or code > 10000


class Tracker:
    """The link to the tracker, or dummy mode without one.

    address     the tracker's address ("100.1.1.1"); None for the one set last (the library's
                default, 127.0.0.2, where the simulated tracker listens, unless set before)
    dummy       run without a tracker from the start
    dummy_if_absent
                run without a tracker when none answers within the library's 2 s (a tracker
                that answers and refuses, or speaks another protocol, is still an error)
    queue_size  bytes of the data queue (1000 to 60000)
    link_options
                the library's option string ("remport=4000 eyeport=589 ..."), or None
    """

    _open_tracker = None
    _open_lock = threading.Lock()

    def __init__(
        self,
        address=None,
        *,
        dummy=False,
        dummy_if_absent=False,
        queue_size=k.STANDARD_QUEUE_SIZE,
        link_options=None,
    ):
        self.address = address
        self._dummy_asked = bool(dummy)
        self.dummy = self._dummy_asked  # also True after a fallback, while connected
        self.dummy_if_absent = dummy_if_absent
        self.queue_size = queue_size
        self.link_options = link_options
        self._open = False
        self._c = None

    # ---- Connecting ----------------------------------------------------------------------------

    def connect(self):
        """Opens the link system and connects (or enters dummy mode). Returns self; does nothing
        more when this Tracker is open already."""
        if self._open:
            return self
        c = capi.library()
        with Tracker._open_lock:
            if Tracker._open_tracker is not None:
                raise RuntimeError(
                    "a Tracker is already open: the library has one link per process"
                )
            Tracker._open_tracker = self
        try:
            self._connect(c)
        except BaseException:
            with Tracker._open_lock:
                Tracker._open_tracker = None
            raise
        self._c = c
        self._open = True
        return self

    def _connect(self, c):
        self.dummy = self._dummy_asked
        if not 1000 <= self.queue_size <= 60000:
            raise ValueError("queue_size must be 1000 to 60000 bytes")
        if self.address is not None:
            if c.set_ocutrax_address(_encode(self.address, "the address")) != 0:
                raise ValueError(f"not a tracker address: {self.address!r}")
        options = _encode(self.link_options, "link_options") if self.link_options else None
        if c.open_ocutrax_system(self.queue_size, options) != k.OPEN_SUCCESS:
            raise OcutraxError(
                k.LINK_NOT_OPEN,
                "open_ocutrax_system",
                "cannot open the link system (its port in use, or bad link options)",
            )
        if self.dummy:
            c.ocutrax_dummy_open()
            return
        result = c.ocutrax_open()
        if result == 0:
            return
        if self.dummy_if_absent and _no_tracker(result):
            c.ocutrax_dummy_open()
            self.dummy = True
            return
        c.close_ocutrax_system()
        raise OcutraxError(result, "connect to the tracker")

    def close(self):
        """Stops any recording, closes the tracker's data file, disconnects and closes the link.

        Does nothing when not open. Nothing of it raises: a tracker that has gone away is
        simply left.
        """
        if not self._open:
            return
        c = self._c
        try:
            if c.ocutrax_is_connected() == 1:
                c.set_offline_mode()
                c.ocutrax_timed_command(1000, b"close_data_file")
            c.ocutrax_close(1)
        finally:
            c.close_ocutrax_system()
            self._open = False
            with Tracker._open_lock:
                Tracker._open_tracker = None

    def __enter__(self):
        return self.connect()

    def __exit__(self, *exc):
        self.close()
        return False

    def _lib(self):
        if not self._open:
            raise RuntimeError("the Tracker is not open (use connect() or a with block)")
        return self._c

    # ---- State ---------------------------------------------------------------------------------

    @property
    def is_open(self):
        return self._open

    @property
    def connected(self):
        """1 connected, 2 broadcast listener, -1 dummy mode, 0 not connected (the tracker may
        have ended the connection)."""
        return self._lib().ocutrax_is_connected()

    @property
    def version(self):
        """The tracker's version text ("OCUTRAX 4.2.0 (simulated)"); "" in dummy mode."""
        buffer = ctypes.create_string_buffer(40)
        self._lib().ocutrax_get_tracker_version(buffer)
        return buffer.value.decode("utf-8", "replace")

    @property
    def mode(self):
        """The tracker's mode word (the MODE_ bits of ocutrax.constants)."""
        return self._lib().ocutrax_current_mode() & 0xFFFF

    def eye_available(self):
        """0 eye 0 only, 1 eye 1 only, 2 both, -1 not known yet."""
        return self._lib().ocutrax_eye_available()

    def silent_for(self):
        """Seconds since the connected tracker was last heard from (None when not connected;
        0.0 in dummy mode). A tracker that dies leaves `connected` and `mode` as they were;
        while it records this stays within milliseconds, and a second or more means it is gone
        (an idle tracker sends nothing unasked: ask it something first, as tracker_time())."""
        msec = self._lib().ocutrax_tracker_silence_msec()
        return None if msec < 0 else msec / 1000

    def _no_answer(self, timeout_ms):
        """The detail of an unanswered request: how long the tracker has been silent, when it
        has been for a second or more (it may be gone)."""
        detail = f"no answer within {timeout_ms} ms"
        silent = self.silent_for()
        if silent is not None and silent >= 1:
            detail += f"; tracker silent for {silent:.0f} s"
        return detail

    # ---- Commands, messages and requests ------------------------------------------------------

    def command(self, text, timeout_ms=1000):
        """Sends a command and waits for its result; raises OcutraxError when the tracker
        refuses it (with the tracker's reply text) or does not answer in time."""
        c = self._lib()
        data = _encode(text, "a command")
        call = f"command {text!r}"
        _check_length(data, call)
        self._check_command(c.ocutrax_timed_command(int(timeout_ms), data), call, timeout_ms)

    def _check_command(self, result, call, timeout_ms):
        """Raises OcutraxError for a command's result other than 0, with the tracker's reply
        text when it refused the command."""
        if result == 0:
            return
        if result == k.NO_RESULT:
            raise OcutraxError(result, call, self._no_answer(timeout_ms))
        detail = ""
        if result < 0:
            reply = ctypes.create_string_buffer(_REPLY_BUFFER)
            if self._lib().ocutrax_last_message(reply) > 0:
                detail = reply.value.decode("utf-8", "replace")
        raise OcutraxError(result, call, detail)

    def message(self, text):
        """Sends a message, which the tracker logs with its time (in its data file and, while
        recording, in the data stream)."""
        data = _encode(text, "a message")
        call = f"message {text!r}"
        _check_length(data, call)
        result = self._lib().ocutrax_send_message(data)
        if result != 0:
            raise OcutraxError(result, call)

    def read_request(self, name, timeout_ms=1000):
        """Asks the tracker for a value ("sample_rate", "display_coords", ...) and returns its
        answer as text; None in dummy mode, where there is no tracker to answer."""
        c = self._lib()
        data = _encode(name, "a read request")
        call = f"read request {name!r}"
        _check_length(data, call)
        if self.dummy:
            return None
        result = c.ocutrax_read_request(data)
        if result != 0:
            raise OcutraxError(result, call)
        reply = ctypes.create_string_buffer(_REPLY_BUFFER)
        deadline = time.monotonic() + timeout_ms / 1000
        while True:
            result = c.ocutrax_read_reply(reply)
            if result == 0:
                return reply.value.decode("utf-8", "replace")
            if result != k.NO_RESULT:
                raise OcutraxError(result, call)
            if time.monotonic() >= deadline:
                raise OcutraxError(result, call, self._no_answer(timeout_ms))
            time.sleep(0.001)

    def tracker_time(self, timeout_ms=1000):
        """The tracker's clock in milliseconds, asked for now; None in dummy mode."""
        c = self._lib()
        if self.dummy:
            return None
        result = c.ocutrax_request_time()
        if result != 0:
            raise OcutraxError(result, "time request")
        deadline = time.monotonic() + timeout_ms / 1000
        while True:
            value = c.ocutrax_read_time()
            if value != 0:
                return value
            if time.monotonic() >= deadline:
                raise OcutraxError(k.NO_RESULT, "time request", self._no_answer(timeout_ms))
            time.sleep(0.001)

    def open_data_file(self, name):
        """Opens the tracker's data file (messages and recordings go into it until it closes;
        open_data_file, which waits up to 10 s for the tracker). A name the command cannot
        carry (empty, over MAX_DATA_FILE_NAME characters, with a quote or a control character)
        raises ValueError and nothing is sent."""
        data = _encode(name, "a data file name")
        if not data or any(b < 0x20 or b == 0x7F or b in b"'\"" for b in data):
            raise ValueError(f"not a data file name: {name!r}")
        result = self._lib().open_data_file(data)
        if result == k.FILE_NAME_REFUSED:
            raise ValueError(f"not a data file name (at most {k.MAX_DATA_FILE_NAME}): {name!r}")
        self._check_command(result, f"open_data_file {name!r}", 10000)

    def close_data_file(self):
        """Closes the tracker's data file (close_data_file, which waits up to 10 s)."""
        self._check_command(self._lib().close_data_file(), "close_data_file", 10000)

    def receive_data_file(self, tracker_name="", local_name="", directory=False):
        """Copies a closed data file from the tracker to this computer and returns the number of
        bytes copied (receive_data_file). local_name is the file's path; with directory=True it
        is a directory, and the file keeps the tracker's name for it; empty, the operator
        chooses in a save-as dialog (0 when they cancel it). The copy takes its name only when
        it is whole. Raises OcutraxError when the copy fails or is cancelled; the library's
        error box says why. (A cancelled copy gives the code 32767, as a file of exactly 32767
        bytes would: the box tells them apart.)"""
        c = self._lib()
        name = _encode(tracker_name, "a file name")
        call = f"receive_data_file {tracker_name!r}"
        if len(name) > k.MAX_TRANSFER_NAME:
            raise OcutraxError(k.TEXT_TOO_LONG, call, f"at most {k.MAX_TRANSFER_NAME} bytes")
        result = c.receive_data_file(name, _encode(local_name, "a file name"), 1 if directory else 0)
        if result < 0 or result == k.TRANSFER_CANCELLED:
            raise OcutraxError(result, call)
        return result

    def wait_for_mode_ready(self, timeout_ms=1000):
        """Waits for the tracker to complete the mode change of the last command; raises
        OcutraxError when it refuses it, the connection is lost or the wait times out."""
        result = self._lib().ocutrax_wait_for_mode_ready(int(timeout_ms))
        if result == 1:
            return
        if result == 0:
            raise OcutraxError(k.NO_RESULT, "mode change", f"not done within {timeout_ms} ms")
        raise OcutraxError(result, "mode change")

    def set_offline(self):
        """Stops any recording and returns the tracker to idle."""
        result = self._lib().set_offline_mode()
        if result == 0:
            raise OcutraxError(
                k.NO_RESULT, "set offline mode", "the tracker is not idle after 500 ms"
            )
        if result != 1:
            raise OcutraxError(result, "set offline mode")

    # ---- Setup, calibration and drift correction ----------------------------------------------

    def do_tracker_setup(self):
        """Follows the tracker through its setup (do_tracker_setup) while its operator
        calibrates, validates and looks at the camera image: the targets are drawn in the
        experiment window (a display.Window open, keys=True for the keyboard), the feedback
        sounds played, and every key typed on this computer goes to the tracker. Returns when
        the tracker leaves setup (in dummy mode: when Escape is pressed): 0, 27 when the break
        state, an exit request (ocutrax.exit_calibration) or the lost connection ended it, or
        KEY_TERMINATE. Raises OcutraxError when not connected."""
        result = self._lib().do_tracker_setup()
        if result == -1:
            raise OcutraxError(k.NOT_CONNECTED, "do_tracker_setup", "not connected")
        return result

    def drift_correct(self, x, y, draw=True, allow_setup=True):
        """One drift correction at (x, y), display pixels (do_drift_correct): the target drawn
        (draw), Space accepts it, Escape aborts and, with allow_setup, leads through the
        tracker's setup so that the operator can calibrate again. Returns the tracker's result
        (0 done and applied; a positive code for a poor one), 27 aborted with Escape (repeat the
        drift correction), -1 when the tracker did not start it (always so in dummy mode) or
        the break state or an exit request ended it, KEY_TERMINATE, or 0 when not connected."""
        return self._lib().do_drift_correct(int(x), int(y), 1 if draw else 0,
                                            1 if allow_setup else 0)

    # ---- Trials --------------------------------------------------------------------------------

    def start_recording(self, file_samples=True, file_events=True, link_samples=True,
                        link_events=True):
        """Starts a trial's recording with the library's routine (start_recording: the record
        exit locked, so that an operator's abort shows the tracker's user menu; up to 500 ms
        for the tracker to record, then up to 300 ms for the link data asked for) and returns
        its Recording, whose reads take the data and whose check() and stop() are
        check_recording and stop_recording. Its status is 0, or the record-abort menu's code
        when the operator interrupted the recording at once (the Recording is then already
        stopped). In dummy mode it starts at once and no data comes. Raises OcutraxError when
        not connected, when the recording did not start in time (RECORDING_STOPPED), or for a
        command error."""
        c = self._lib()
        flags = (file_samples, file_events, link_samples, link_events)
        result = c.start_recording(*(1 if f else 0 for f in flags))
        if result == k.RECORD_ENDED and c.ocutrax_is_connected() == 0:
            raise OcutraxError(k.NOT_CONNECTED, "start_recording", "not connected")
        if result == k.RECORDING_STOPPED:
            raise OcutraxError(
                result,
                "start_recording",
                "the tracker did not record within 500 ms, or its data did not come within 300 ms",
            )
        if result not in (k.RECORDING_OK, k.RECORD_SELECTION_2, k.RECORD_SELECTION_3,
                          k.RECORD_ENDED):
            raise OcutraxError(result, "start_recording")
        mask = (k.FILE_SAMPLES, k.FILE_EVENTS, k.LINK_SAMPLES, k.LINK_EVENTS)
        recording = Recording(self, sum(m for m, f in zip(mask, flags) if f), True, 500)
        recording.by_routine = True
        recording.status = result
        recording.active = result == k.RECORDING_OK
        return recording

    def check_record_exit(self):
        """At a trial's end: the record-abort menu's code when the tracker shows its user menu
        (the operator interrupted the trial), else 0."""
        return self._lib().check_record_exit()

    # ---- Recording -----------------------------------------------------------------------------

    def recording(self, flags=ALL_DATA, lock=False, timeout_ms=1000):
        """A recording, as a context manager: it starts on entry (waiting for the tracker to
        record) and stops on exit. flags: FILE_SAMPLES, FILE_EVENTS, LINK_SAMPLES and
        LINK_EVENTS, or-ed; lock keeps an operator's abort from ending it."""
        return Recording(self, flags, lock, timeout_ms)

    # ---- Keys and buttons ----------------------------------------------------------------------

    def read_keybutton(self):
        """The oldest key or button event from the tracker as a KeyButton, or None."""
        modifier, state = ctypes.c_uint16(), ctypes.c_int16()
        extra, when = ctypes.c_uint16(), ctypes.c_uint32()
        code = self._lib().ocutrax_read_keybutton(
            ctypes.byref(modifier), ctypes.byref(state), ctypes.byref(extra), ctypes.byref(when)
        )
        if code == 0:
            return None
        return KeyButton(code, modifier.value, state.value, extra.value, when.value)

    def button_states(self):
        """The buttons held at the tracker: bit n-1 while button n is held."""
        return self._lib().ocutrax_button_states()

    def last_button_press(self):
        """(button, time) of the last press not yet reported, or None."""
        when = ctypes.c_uint32()
        button = self._lib().ocutrax_last_button_press(ctypes.byref(when))
        return (button, when.value) if button else None

    def send_keybutton(self, code, modifier=0, state=10):
        """Sends a key (or BUTTON_CODE with the button's number as modifier) to the tracker, as
        if typed there; state 10 pressed, -1 released."""
        result = self._lib().ocutrax_send_keybutton(code, modifier, state)
        if result != 0:
            raise OcutraxError(result, "send key")

    def flush_keybuttons(self, queue_buttons=False):
        """Empties the key and button queue; queue_buttons: queue button events from now on."""
        result = self._lib().ocutrax_flush_keybuttons(1 if queue_buttons else 0)
        if result != 0 and result != k.NOT_CONNECTED:
            raise OcutraxError(result, "flush keys")


class Recording:
    """A recording of the tracker, read while it runs (Tracker.recording).

    Items come out oldest first. When the recording stops, what the tracker sent up to its stop
    is kept, so the reads after the with block still give the end of the recording.
    """

    def __init__(self, tracker, flags, lock, timeout_ms):
        self.tracker = tracker
        self.flags = flags
        self.lock = lock
        self.timeout_ms = timeout_ms
        self._buffer = ctypes.create_string_buffer(ITEM_BUFFER_SIZE)
        # Items taken from the library's queue and not read yet, oldest first, as (type, the
        # bytes of the record ocutrax_get_float_data gave).
        self._kept = collections.deque()
        self.active = False
        # Started by Tracker.start_recording: checked and stopped by the library's routines.
        self.by_routine = False
        self.status = k.RECORDING_OK

    def __enter__(self):
        if self.by_routine:
            return self  # started already (Tracker.start_recording)
        c = self.tracker._lib()
        result = c.ocutrax_data_start(self.flags, 1 if self.lock else 0)
        if result != 0:
            raise OcutraxError(result, "start recording")
        self.tracker.wait_for_mode_ready(self.timeout_ms)
        self.active = True
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        """Stops the recording: the tracker goes idle, what it sent until then is kept for the
        reads, and the library stops queueing data (as ocutrax_data_stop)."""
        if not self.active:
            return
        self.active = False
        c = self.tracker._lib()
        if self.by_routine:
            c.stop_recording()
        else:
            c.ocutrax_abort()
            c.ocutrax_wait_for_mode_ready(500)
        while self._take():
            pass
        c.ocutrax_data_switch(0)

    def check(self):
        """Whether the recording goes on (check_recording): 0 while the tracker records (also in
        dummy mode). When the operator interrupted it at the tracker, the library's record-abort
        menu runs until the operator's selection and this returns RECORD_SELECTION_2 (1),
        RECORD_SELECTION_3 (2) or RECORD_ENDED (3; also the terminate key or a lost
        connection); RECORDING_STOPPED (-1) when the tracker stopped without its menu. A code
        other than 0 is kept in status, and the recording is over (stop() keeps what came)."""
        if not self.active:
            return self.status
        result = self.tracker._lib().check_recording()
        if result != k.RECORDING_OK:
            self.status = result
            while self._take():
                pass
            self.tracker._lib().ocutrax_data_switch(0)
            self.active = False
        return result

    def _take(self):
        """Moves the oldest item of the library's queue to the kept ones; False when none."""
        c = self.tracker._lib()
        item_type = c.ocutrax_get_next_data(None)
        if item_type == 0:
            return False
        c.ocutrax_get_float_data(self._buffer)
        self._kept.append((item_type, self._buffer.raw))
        return True

    def read_item(self):
        """The oldest item not yet read (a Sample, Event, MessageEvent, ButtonEvent, InputEvent
        or DataLost), or None when nothing is queued."""
        while self._kept or self._take():
            item = item_from_buffer(*self._kept.popleft())
            if item is not None:
                return item
        return None

    def read(self):
        """Every item queued now, oldest first."""
        items = []
        while (item := self.read_item()) is not None:
            items.append(item)
        return items

    def take_samples(self):
        """Every sample queued now, as a NumPy structured array (ocutrax.items.SAMPLE_DTYPE):
        time, flags, per-eye gaze_x, gaze_y, pupil_size, ... as (eye 0, eye 1) columns, NaN where
        missing. The other items met on the way are kept, in order, for read()."""
        while self._take():
            pass
        raw = bytearray()
        others = collections.deque()
        size = ctypes.sizeof(float_sample_record)
        for item_type, data in self._kept:
            if item_type == k.SAMPLE_TYPE:
                raw += data[:size]
            else:
                others.append((item_type, data))
        self._kept = others
        return samples_array(bytes(raw))

    def wait(self, timeout_ms, samples=True, events=True):
        """Waits up to timeout_ms for data of the kinds asked for; True when some is queued."""
        for item_type, _ in self._kept:
            if (samples if item_type == k.SAMPLE_TYPE else events):
                return True
        result = self.tracker._lib().ocutrax_wait_for_data(
            int(timeout_ms), 1 if samples else 0, 1 if events else 0
        )
        if result < 0:
            raise OcutraxError(result, "wait for data")
        return result == 1

    def newest_sample(self):
        """The newest sample, independent of the queue (for gaze-contingent displays), or None
        when there is none yet."""
        record = float_sample_record()
        if self.tracker._lib().ocutrax_newest_float_sample(ctypes.byref(record)) < 0:
            return None
        return Sample.from_record(record)
