"""The library's exported functions, declared for ctypes.

FUNCTIONS lists every function that libocutrax.so exports with its C signature, written as the
public header ocutrax/ocutrax.h writes it; library() loads the library and gives each function its
ctypes result and argument types from that signature. The tests compile the signatures against
the header (a mismatch is a compile error) and fail when the library exports a function that is
not listed here, so the table stays complete and right as the library grows.

This is the raw layer: pointers, byte buffers and result codes as the C interface has them. The
Tracker (ocutrax.tracker) is the layer meant for experiments.
"""

import ctypes
import threading

from . import _library
from .records import RECORDS, SCALARS, c_intptr, c_uintptr

# A window procedure (ocutrax_window_proc): keep a reference to the ctypes callback for as long
# as the window lives, or the library calls freed memory.
WINDOW_PROC = ctypes.CFUNCTYPE(c_intptr, ctypes.c_void_p, ctypes.c_uint32, c_uintptr, c_intptr)

# The calibration display's hooks, by the header's type names; as with window procedures, keep
# a reference to the ctypes callback for as long as it is installed.
HOOKS = {
    "ocutrax_cal_hook": ctypes.CFUNCTYPE(ctypes.c_int16),
    "ocutrax_cal_dc_hook": ctypes.CFUNCTYPE(ctypes.c_int16, ctypes.c_void_p),
    "ocutrax_draw_target_hook": ctypes.CFUNCTYPE(
        ctypes.c_int16, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int16), ctypes.POINTER(ctypes.c_int16)
    ),
    "ocutrax_cal_sound_hook": ctypes.CFUNCTYPE(ctypes.c_int16, ctypes.POINTER(ctypes.c_int16)),
    # The camera image display's hooks.
    "ocutrax_setup_image_display_hook": ctypes.CFUNCTYPE(
        ctypes.c_int16, ctypes.c_int16, ctypes.c_int16
    ),
    "ocutrax_image_title_hook": ctypes.CFUNCTYPE(ctypes.c_int16, ctypes.c_int16, ctypes.c_char_p),
    "ocutrax_draw_image_line_hook": ctypes.CFUNCTYPE(
        ctypes.c_int16, ctypes.c_int16, ctypes.c_int16, ctypes.c_int16, ctypes.POINTER(ctypes.c_uint8)
    ),
    "ocutrax_set_image_palette_hook": ctypes.CFUNCTYPE(
        ctypes.c_int16,
        ctypes.c_int16,
        ctypes.POINTER(ctypes.c_uint8),
        ctypes.POINTER(ctypes.c_uint8),
        ctypes.POINTER(ctypes.c_uint8),
    ),
    "ocutrax_exit_image_display_hook": ctypes.CFUNCTYPE(ctypes.c_int16),
    # The data file copy's progress: bytes copied, the file's size.
    "ocutrax_transfer_progress": ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.c_int32),
}

# The header's opaque handles: pointers the library hands out and takes back, never followed.
HANDLES = ("ocutrax_window", "ocutrax_dc", "ocutrax_bitmap", "ocutrax_palette")

FUNCTIONS = {
    # Address and transport
    "text_to_otraxaddr": "int16_t (const char*, node_address*, int16_t)",
    "set_ocutrax_address": "int16_t (const char*)",
    # Link system and connection
    "open_ocutrax_system": "int16_t (uint16_t, const char*)",
    "close_ocutrax_system": "void (void)",
    "ocutrax_open": "int16_t (void)",
    "ocutrax_open_node": "int16_t (const node_address*, int16_t)",
    "ocutrax_broadcast_open": "int16_t (void)",
    "ocutrax_dummy_open": "int16_t (void)",
    "ocutrax_close": "int16_t (int16_t)",
    "ocutrax_is_connected": "int16_t (void)",
    "ocutrax_quiet_mode": "int16_t (int16_t)",
    "ocutrax_poll_trackers": "int16_t (void)",
    "ocutrax_poll_remotes": "int16_t (void)",
    "ocutrax_poll_responses": "int16_t (void)",
    "ocutrax_get_node": "int16_t (int16_t, node_info*)",
    "ocutrax_set_name": "void (const char*)",
    "ocutrax_get_tracker_version": "int16_t (char*)",
    "ocutrax_node_send": "int16_t (const node_address*, const void*, uint16_t)",
    "ocutrax_node_receive": "int16_t (node_address*, void*)",
    # Commands, messages and replies
    "ocutrax_send_command": "int16_t (const char*)",
    "ocutrax_command_result": "int16_t (void)",
    "ocutrax_timed_command": "int16_t (uint32_t, const char*)",
    "eyecmd_printf": "int16_t (const char*, ...)",
    "ocutrax_send_message": "int16_t (const char*)",
    "eyemsg_printf": "int16_t (const char*, ...)",
    "ocutrax_node_send_message": "int16_t (const node_address*, const char*)",
    "ocutrax_read_request": "int16_t (const char*)",
    "ocutrax_read_reply": "int16_t (char*)",
    "ocutrax_request_time": "int16_t (void)",
    "ocutrax_node_request_time": "int16_t (const node_address*)",
    "ocutrax_read_time": "uint32_t (void)",
    "ocutrax_last_message": "int16_t (char*)",
    # Tracker modes and setup control
    "ocutrax_current_mode": "int16_t (void)",
    "ocutrax_tracker_mode": "int16_t (void)",
    "ocutrax_in_setup": "int16_t (void)",
    "ocutrax_wait_for_mode_ready": "int16_t (uint32_t)",
    "ocutrax_abort": "int16_t (void)",
    "set_offline_mode": "int16_t (void)",
    "ocutrax_start_setup": "int16_t (void)",
    "ocutrax_accept_trigger": "int16_t (void)",
    "ocutrax_driftcorr_start": "int16_t (int16_t, int16_t)",
    "ocutrax_apply_driftcorr": "int16_t (void)",
    "ocutrax_cal_result": "int16_t (void)",
    "ocutrax_cal_message": "int16_t (char*)",
    "ocutrax_target_check": "int16_t (int16_t*, int16_t*)",
    "ocutrax_user_menu_selection": "int16_t (void)",
    "ocutrax_position_prescaler": "int16_t (void)",
    # Real-time data
    "ocutrax_data_start": "int16_t (uint16_t, int16_t)",
    "ocutrax_data_stop": "int16_t (void)",
    "ocutrax_playback_start": "int16_t (void)",
    "ocutrax_playback_stop": "int16_t (void)",
    "ocutrax_reset_data": "int16_t (int16_t)",
    "ocutrax_data_switch": "int16_t (uint16_t)",
    "ocutrax_data_status": "data_status_record* (void)",
    "ocutrax_data_count": "int16_t (int16_t, int16_t)",
    "ocutrax_get_next_data": "int16_t (void*)",
    "ocutrax_get_last_data": "int16_t (void*)",
    "ocutrax_newest_sample": "int16_t (sample_record*)",
    "ocutrax_get_sample": "int16_t (sample_record*)",
    "ocutrax_eye_available": "int16_t (void)",
    "ocutrax_sample_data_flags": "int16_t (void)",
    "ocutrax_event_data_flags": "int16_t (void)",
    "ocutrax_event_type_flags": "int16_t (void)",
    "ocutrax_in_data_block": "int16_t (int16_t, int16_t)",
    "ocutrax_wait_for_block_start": "int16_t (uint32_t, int16_t, int16_t)",
    "ocutrax_wait_for_data": "int16_t (uint32_t, int16_t, int16_t)",
    "ocutrax_get_float_data": "int16_t (void*)",
    "ocutrax_newest_float_sample": "int16_t (float_sample_record*)",
    "ocutrax2_mode_data": "int16_t (int16_t*, int16_t*, int16_t*, int16_t*)",
    # Priority
    "set_application_priority": "int16_t (int32_t)",
    "end_realtime_mode": "void (void)",
    "set_high_priority": "void (void)",
    "set_normal_priority": "void (void)",
    # Clock
    "ocutrax_reset_clock": "int16_t (int16_t)",
    "current_time": "uint32_t (void)",
    "current_usec": "uint32_t (void)",
    "current_micro": "uint32_t (micro_time*)",
    "msec_delay": "uint32_t (uint32_t)",
    # Connection routines and real-time mode
    "open_ocutrax_connection": "int16_t (int16_t)",
    "close_ocutrax_connection": "void (void)",
    "alert_printf": "int32_t (const char*, ...)",
    "ocutrax_dll_version": "void (char*)",
    "begin_realtime_mode": "uint32_t (uint32_t)",
    # Recording routines
    "open_data_file": "int16_t (const char*)",
    "close_data_file": "int16_t (void)",
    "start_recording": "int16_t (int16_t, int16_t, int16_t, int16_t)",
    "check_recording": "int16_t (void)",
    "check_record_exit": "int16_t (void)",
    "stop_recording": "int16_t (void)",
    "record_abort_hide": "int16_t (void)",
    # Platform: windows, bitmaps and pictures
    "platform_create_window": (
        "ocutrax_window (const char*, int32_t, int32_t, int32_t, int32_t, ocutrax_window_proc)"
    ),
    "platform_destroy_window": "int16_t (ocutrax_window)",
    "platform_post_message": "int16_t (ocutrax_window, uint32_t, uintptr_t, intptr_t)",
    "platform_peek_message": "int16_t (ocutrax_message*, uint32_t, uint32_t, int16_t)",
    "platform_translate_message": "int16_t (const ocutrax_message*)",
    "platform_dispatch_message": "intptr_t (const ocutrax_message*)",
    "platform_press_key": "void (uint32_t)",
    "platform_release_key": "void (uint32_t)",
    "platform_hold_key": "void (uint32_t, int16_t)",
    "platform_set_screen_mode": "int16_t (int32_t, int32_t, int16_t, double)",
    "platform_get_dc": "ocutrax_dc (ocutrax_window)",
    "platform_release_dc": "int16_t (ocutrax_window, ocutrax_dc)",
    "platform_fill_rect": "int16_t (ocutrax_dc, int32_t, int32_t, int32_t, int32_t, uint32_t)",
    "platform_get_pixel": "uint32_t (ocutrax_dc, int32_t, int32_t)",
    "platform_create_bitmap": "ocutrax_bitmap (int32_t, int32_t, int16_t)",
    "platform_bitmap_bits": "void* (ocutrax_bitmap)",
    "platform_bitmap_dc": "ocutrax_dc (ocutrax_bitmap)",
    "platform_delete_bitmap_dc": "int16_t (ocutrax_dc)",
    "platform_delete_bitmap": "int16_t (ocutrax_bitmap)",
    "platform_draw_bitmap": "int16_t (ocutrax_dc, int32_t, int32_t, ocutrax_bitmap)",
    "platform_save_picture": "int16_t (ocutrax_window, const char*)",
    # Keys and buttons
    "ocutrax_send_keybutton": "int16_t (uint16_t, uint16_t, int8_t)",
    "ocutrax_flush_keybuttons": "int16_t (int16_t)",
    "ocutrax_read_keybutton": "uint16_t (uint16_t*, int16_t*, uint16_t*, uint32_t*)",
    "ocutrax_button_states": "uint16_t (void)",
    "ocutrax_last_button_press": "uint16_t (uint32_t*)",
    # Data file transfer
    "ocutrax_request_file_read": "int16_t (const char*)",
    "ocutrax_get_file_block": "int16_t (void*, uint32_t*)",
    "ocutrax_request_file_block": "int16_t (uint32_t)",
    "ocutrax_end_file_transfer": "int16_t (void)",
    # Keyboard and message pump
    "translate_key_message": "uint16_t (uint32_t, uintptr_t, intptr_t)",
    "process_key_messages": "uint16_t (ocutrax_window, uint32_t, uintptr_t, intptr_t)",
    "key_message_pump": "int16_t (void)",
    "message_pump": "int16_t (ocutrax_window)",
    "pump_delay": "void (uint32_t)",
    "flush_getkey_queue": "void (void)",
    "read_getkey_queue": "uint16_t (void)",
    "getkey": "uint16_t (void)",
    "echo_key": "uint16_t (void)",
    "escape_pressed": "int16_t (void)",
    "break_pressed": "int16_t (void)",
    "terminal_break": "void (int16_t)",
    "exit_calibration": "void (void)",
    # Graphics environment
    "init_expt_graphics": "int16_t (ocutrax_window, display_information*)",
    "close_expt_graphics": "void (void)",
    "get_display_information": "void (display_information*)",
    "wait_for_video_refresh": "void (void)",
    "in_vertical_retrace": "int16_t (void)",
    "wait_for_drawing": "void (ocutrax_window)",
    "clear_window": "void (ocutrax_window, uint32_t)",
    "get_window_dc": "ocutrax_dc (void)",
    "release_window_dc": "int32_t (ocutrax_dc)",
    # Setup, calibration and drift correction
    "do_tracker_setup": "int16_t (void)",
    "target_mode_display": "int16_t (void)",
    "do_drift_correct": "int16_t (int16_t, int16_t, int16_t, int16_t)",
    # Calibration display: colours, target size, sounds and hooks
    "set_setup_cal_display_hook": "int16_t (ocutrax_cal_hook, int32_t)",
    "set_clear_cal_display_hook": "int16_t (ocutrax_cal_dc_hook, int32_t)",
    "set_erase_cal_target_hook": "int16_t (ocutrax_cal_dc_hook, int32_t)",
    "set_draw_cal_target_hook": "int16_t (ocutrax_draw_target_hook, int32_t)",
    "set_exit_cal_display_hook": "int16_t (ocutrax_cal_hook, int32_t)",
    "set_cal_sound_hook": "int16_t (ocutrax_cal_sound_hook, int32_t)",
    "set_record_abort_hide_hook": "int16_t (ocutrax_cal_hook, int32_t)",
    "set_calibration_colors": "void (uint32_t, uint32_t)",
    "set_target_size": "void (uint16_t, uint16_t)",
    "set_cal_sounds": "void (const char*, const char*, const char*)",
    "set_dcorr_sounds": "void (const char*, const char*, const char*)",
    # Camera image
    "ocutrax_request_image": "int16_t (int16_t, int16_t, int16_t)",
    "ocutrax_abort_image": "void (void)",
    "ocutrax_image_status": "int16_t (void)",
    "ocutrax_image_data": "int16_t (int16_t*, int16_t*, int16_t*)",
    "ocutrax_get_palette": "int16_t (image_palette_block*)",
    "ocutrax_get_line": "int16_t (uint8_t*)",
    # Camera image display
    "image_mode_display": "int16_t (void)",
    "set_camera_image_position": "int16_t (int16_t, int16_t, int16_t, int16_t)",
    "set_setup_image_display_hook": "int16_t (ocutrax_setup_image_display_hook, int32_t)",
    "set_image_title_hook": "int16_t (ocutrax_image_title_hook, int32_t)",
    "set_draw_image_line_hook": "int16_t (ocutrax_draw_image_line_hook, int32_t)",
    "set_set_image_palette_hook": "int16_t (ocutrax_set_image_palette_hook, int32_t)",
    "set_exit_image_display_hook": "int16_t (ocutrax_exit_image_display_hook, int32_t)",
    # File names, bitmaps and backdrops
    "splice_fname": "void (const char*, const char*, char*)",
    "file_exists": "int32_t (const char*)",
    "create_path": "int32_t (char*, int16_t, int16_t)",
    "bitmap_save": "int32_t (ocutrax_bitmap, int16_t, int16_t, int16_t, int16_t, const char*, const char*, int16_t)",
    "bitmap_to_backdrop": "int32_t (ocutrax_bitmap, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint32_t)",
    "bitmap_save_and_backdrop": "int32_t (ocutrax_bitmap, int16_t, int16_t, int16_t, int16_t, const char*, const char*, int16_t, int16_t, int16_t, uint32_t)",
    "ocutrax_bitmap_packet": "int16_t (const void*, uint16_t, uint16_t)",
    "ocutrax_bitmap_ack_count": "int16_t (void)",
    # Receiving the data file
    "receive_data_file": "int32_t (const char*, const char*, int16_t)",
    "edit_dialog": "int16_t (ocutrax_window, const char*, const char*, char*, int16_t)",
    # Gaze-contingent window
    "initialize_gc_window": "void (int32_t, int32_t, ocutrax_bitmap, ocutrax_bitmap, ocutrax_window, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)",
    "redraw_gc_window": "void (int32_t, int32_t)",
    # Extensions
    "ocutrax_setup_cal_display": "int16_t (void)",
    "ocutrax_clear_cal_display": "void (void)",
    "ocutrax_draw_cal_target": "void (int16_t, int16_t)",
    "ocutrax_erase_cal_target": "void (void)",
    "ocutrax_exit_cal_display": "void (void)",
    "ocutrax_cal_sound": "void (int16_t)",
    "ocutrax_result_text": "const char* (int32_t)",
    "ocutrax_align_clocks": "int16_t (uint16_t, ocutrax_clock_estimate*)",
    "ocutrax_read_clock_estimate": "int16_t (ocutrax_clock_estimate*)",
    "ocutrax_tracker_time_of": "int16_t (double, double*)",
    "ocutrax_display_time_of": "int16_t (double, double*)",
    "ocutrax_tracker_time_now": "int16_t (double*)",
    "ocutrax_start_clock_alignment": "int16_t (uint32_t, uint16_t)",
    "ocutrax_stop_clock_alignment": "int16_t (void)",
    "ocutrax_tracker_silence_msec": "int32_t (void)",
    "ocutrax_set_transfer_progress_hook": "int16_t (ocutrax_transfer_progress)",
}


class Signature:
    """A C signature of FUNCTIONS, split into its result and argument types (C text)."""

    def __init__(self, text):
        result, open_paren, rest = text.partition("(")
        if not open_paren or not rest.rstrip().endswith(")"):
            raise ValueError(f"not a C signature: {text!r}")
        self.result = _normalise(result)
        arguments = [_normalise(a) for a in rest.rstrip()[:-1].split(",")]
        if arguments == ["void"]:
            arguments = []
        self.variadic = bool(arguments) and arguments[-1] == "..."
        self.arguments = arguments[:-1] if self.variadic else arguments

    def c_pointer_type(self, name):
        """The C declaration of a pointer to a function of this signature, named name."""
        arguments = list(self.arguments) + (["..."] if self.variadic else [])
        return f"{self.result} (*{name})({', '.join(arguments) or 'void'})"


def _normalise(text):
    text = " ".join(text.split())
    return text.replace(" *", "*")


def ctypes_type(c_type, result=False):
    """The ctypes type of a C type of the header ("const char*", "node_info*", "uint16_t")."""
    if c_type == "void":
        if result:
            return None
        raise ValueError("void is no argument type")
    base = c_type[len("const ") :] if c_type.startswith("const ") else c_type
    if base in ("char*", "void*"):
        return ctypes.c_char_p if base == "char*" else ctypes.c_void_p
    if base in HANDLES:
        return ctypes.c_void_p
    if base == "ocutrax_window_proc":
        return WINDOW_PROC
    if base in HOOKS:
        return HOOKS[base]
    if base.endswith("*"):
        target = base[:-1]
        if target in RECORDS:
            return ctypes.POINTER(RECORDS[target])
        if target in SCALARS:
            return ctypes.POINTER(SCALARS[target])
    elif base in SCALARS:
        return SCALARS[base]
    raise ValueError(
        f"no ctypes type for the C type {c_type!r}: add its record to python/ocutrax/records.py "
        "(and to RECORDS there)"
    )


_lock = threading.Lock()
_loaded = None
_missing = frozenset()


def library():
    """libocutrax.so with every function of FUNCTIONS declared; loaded on first use.

    Raises ocutrax.LibraryNotFound, which lists the places tried, when it cannot be loaded.
    """
    global _loaded, _missing
    with _lock:
        if _loaded is None:
            lib = _library.load()
            missing = set()
            for name, text in FUNCTIONS.items():
                try:
                    function = getattr(lib, name)
                except AttributeError:
                    # An older library: the call fails when used, the others still work.
                    missing.add(name)
                    continue
                signature = Signature(text)
                function.restype = ctypes_type(signature.result, result=True)
                # A variadic function declares its fixed arguments; ctypes passes the rest.
                function.argtypes = [ctypes_type(a) for a in signature.arguments]
            _missing = frozenset(missing)
            _loaded = lib
        return _loaded


def missing_functions():
    """Names of FUNCTIONS that the loaded library does not export (empty when it is current)."""
    library()
    return _missing
