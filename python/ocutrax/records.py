"""The records that cross the library's C interface, as ctypes structures.

Each class has the name, the fields, the field types and the layout of the C record of the same
name in ocutrax/ocutrax.h; the tests compile a C program against the header and compare every
size, offset and field type. Most programs never touch these: the Tracker gives its samples and
events as named records (ocutrax.items) instead.
"""

import ctypes
from ctypes import (
    c_char,
    c_double,
    c_float,
    c_int8,
    c_int16,
    c_int32,
    c_size_t,
    c_ssize_t,
    c_uint8,
    c_uint16,
    c_uint32,
    c_void_p,
)

# uintptr_t and intptr_t are the width of a pointer, as size_t and ssize_t are on Linux.
c_uintptr = c_size_t
c_intptr = c_ssize_t

# The item buffer of ocutrax_get_next_data and ocutrax_get_float_data: the largest record.
ITEM_BUFFER_SIZE = 268


class node_address(ctypes.Structure):
    _fields_ = [
        ("address", c_uint8 * 4),
        ("port", c_uint8 * 2),
        ("reserved", c_uint8 * 10),
    ]


class node_info(ctypes.Structure):
    _fields_ = [
        ("address", node_address),
        ("name", c_char * 40),
    ]


class micro_time(ctypes.Structure):
    _fields_ = [
        ("msec", c_uint32),
        ("usec", c_uint16),
    ]


class sample_record(ctypes.Structure):
    _fields_ = [
        ("time", c_uint32),
        ("type", c_int16),
        ("flags", c_uint16),
        ("raw_x", c_int16 * 2),
        ("raw_y", c_int16 * 2),
        ("ref_x", c_int16 * 2),
        ("ref_y", c_int16 * 2),
        ("pupil_size", c_uint16 * 2),
        ("gaze_x", c_int16 * 2),
        ("gaze_y", c_int16 * 2),
        ("resolution_x", c_int16),
        ("resolution_y", c_int16),
        ("status", c_uint16),
        ("input", c_uint16),
        ("buttons", c_uint16),
        ("extra_type", c_uint16),
        ("extra_data", c_int16 * 8),
    ]


class event_record(ctypes.Structure):
    _fields_ = [
        ("time", c_uint32),
        ("type", c_int16),
        ("read", c_uint16),
        ("eye", c_int16),
        ("start_time", c_uint32),
        ("end_time", c_uint32),
        ("start_ref_x", c_int16),
        ("start_ref_y", c_int16),
        ("start_gaze_x", c_int16),
        ("start_gaze_y", c_int16),
        ("start_pupil", c_uint16),
        ("end_ref_x", c_int16),
        ("end_ref_y", c_int16),
        ("end_gaze_x", c_int16),
        ("end_gaze_y", c_int16),
        ("end_pupil", c_uint16),
        ("avg_ref_x", c_int16),
        ("avg_ref_y", c_int16),
        ("avg_gaze_x", c_int16),
        ("avg_gaze_y", c_int16),
        ("avg_pupil", c_uint16),
        ("avg_velocity", c_int16),
        ("peak_velocity", c_int16),
        ("start_velocity", c_int16),
        ("end_velocity", c_int16),
        ("start_resolution_x", c_int16),
        ("end_resolution_x", c_int16),
        ("start_resolution_y", c_int16),
        ("end_resolution_y", c_int16),
        ("status", c_uint16),
    ]


class message_record(ctypes.Structure):
    _fields_ = [
        ("time", c_uint32),
        ("type", c_int16),
        ("length", c_uint16),
        ("text", c_char * 256),
    ]


class value_event_record(ctypes.Structure):
    _fields_ = [
        ("time", c_uint32),
        ("type", c_int16),
        ("value", c_uint16),
    ]


class float_sample_record(ctypes.Structure):
    _fields_ = [
        ("time", c_uint32),
        ("type", c_int16),
        ("flags", c_uint16),
        ("raw_x", c_float * 2),
        ("raw_y", c_float * 2),
        ("ref_x", c_float * 2),
        ("ref_y", c_float * 2),
        ("pupil_size", c_float * 2),
        ("gaze_x", c_float * 2),
        ("gaze_y", c_float * 2),
        ("resolution_x", c_float),
        ("resolution_y", c_float),
        ("status", c_uint16),
        ("input", c_uint16),
        ("buttons", c_uint16),
        ("extra_type", c_uint16),
        ("extra_data", c_int16 * 8),
    ]


class float_event_record(ctypes.Structure):
    _fields_ = [
        ("time", c_uint32),
        ("type", c_int16),
        ("read", c_uint16),
        ("eye", c_int16),
        ("start_time", c_uint32),
        ("end_time", c_uint32),
        ("start_ref_x", c_float),
        ("start_ref_y", c_float),
        ("start_gaze_x", c_float),
        ("start_gaze_y", c_float),
        ("start_pupil", c_float),
        ("end_ref_x", c_float),
        ("end_ref_y", c_float),
        ("end_gaze_x", c_float),
        ("end_gaze_y", c_float),
        ("end_pupil", c_float),
        ("avg_ref_x", c_float),
        ("avg_ref_y", c_float),
        ("avg_gaze_x", c_float),
        ("avg_gaze_y", c_float),
        ("avg_pupil", c_float),
        ("avg_velocity", c_float),
        ("peak_velocity", c_float),
        ("start_velocity", c_float),
        ("end_velocity", c_float),
        ("start_resolution_x", c_float),
        ("end_resolution_x", c_float),
        ("start_resolution_y", c_float),
        ("end_resolution_y", c_float),
    ]


class _current_item(ctypes.Union):
    _fields_ = [
        ("bytes", c_uint8 * ITEM_BUFFER_SIZE),
        ("align", c_uint32),
    ]


class data_status_record(ctypes.Structure):
    _fields_ = [
        ("block_time", c_uint32),
        ("format_marker", c_int32),
        ("rate_value", c_uint16),
        ("block_param", c_uint16),
        ("position_prescaler", c_uint16),
        ("velocity_prescaler", c_uint16),
        ("aux_value_1", c_uint16),
        ("aux_value_2", c_uint16),
        ("sample_data_flags", c_uint16),
        ("event_data_flags", c_uint16),
        ("event_type_flags", c_uint16),
        ("in_sample_block", c_uint8),
        ("in_event_block", c_uint8),
        ("block_eye0", c_uint8),
        ("block_eye1", c_uint8),
        ("last_loss_flags", c_uint16),
        ("last_kind", c_uint16),
        ("last_size", c_uint16),
        ("control_decode_failed", c_uint16),
        ("new_block", c_uint16),
        ("last_time", c_uint32),
        ("last_type", c_uint16),
        ("last_flags", c_uint16),
        ("current_item", _current_item),
        ("block_count", c_uint32),
        ("block_samples", c_uint32),
        ("block_events", c_uint32),
        ("last_resolution_x", c_uint16),
        ("last_resolution_y", c_uint16),
        ("last_pupil_size", c_uint16 * 2),
        ("last_status", c_uint16),
        ("queued_samples", c_uint16),
        ("queued_events", c_uint16),
        ("queue_size", c_uint16),
        ("queue_free", c_uint16),
        ("packet_time", c_uint32),
        ("samples_enabled", c_uint8),
        ("events_enabled", c_uint8),
        ("eye_word", c_uint16),
        ("status_word_16", c_uint16),
        ("status_word_14", c_uint16),
        ("status_flags", c_uint8),
        ("status_byte_19", c_uint8),
        ("block_mode_data", c_uint16),
        ("self_name", c_char * 40),
        ("self_address", node_address),
        ("tracker_name", c_char * 40),
        ("tracker_address", node_address),
        ("tracker_broadcast_address", node_address),
        ("remote_broadcast_address", node_address),
        ("poll_kind", c_uint16),
        ("poll_count", c_uint16),
        ("poll_table", node_info * 4),
    ]


class display_information(ctypes.Structure):
    _fields_ = [
        ("left", c_int32),
        ("top", c_int32),
        ("right", c_int32),
        ("bottom", c_int32),
        ("width", c_int32),
        ("height", c_int32),
        ("bits_per_pixel", c_int32),
        ("palette_size", c_int32),
        ("palette_reserved", c_int32),
        ("reserved_one", c_int32),
        ("refresh_rate", c_float),
        ("windows_version", c_int32),
    ]


class ocutrax_message(ctypes.Structure):
    _fields_ = [
        ("window", c_void_p),
        ("message", c_uint32),
        ("wparam", c_uintptr),
        ("lparam", c_intptr),
        ("time", c_uint32),
    ]


class _image_palette_gradients(ctypes.Structure):
    _fields_ = [
        ("extra_colors", (c_uint8 * 4) * 2),
        ("color_gradient", (c_uint8 * 8) * 2),
    ]


class image_palette_colors(ctypes.Union):
    _fields_ = [
        ("extra_colors", (c_uint8 * 4) * 6),
        ("gradients", _image_palette_gradients),
    ]


class image_palette_block(ctypes.Structure):
    _fields_ = [
        ("palette_id", c_uint8),
        ("reserved_1", c_uint8),
        ("camera_index", c_uint8),
        ("pupil_threshold", c_uint8),
        ("palette_flags", c_uint16),
        ("reserved_6", c_uint16),
        ("cr_threshold", c_uint8),
        ("reserved_9", c_uint8 * 9),
        ("grey_ramp", c_uint8 * 4),
        ("extra_color_count", c_int16),
        ("colors", image_palette_colors),
    ]


class ocutrax_clock_estimate(ctypes.Structure):
    _fields_ = [
        ("offset_usec", c_double),
        ("uncertainty_usec", c_double),
        ("drift_ppm", c_double),
        ("drift_uncertainty_ppm", c_double),
        ("round_trip_usec", c_double),
        ("age_msec", c_uint32),
        ("exchanges", c_uint16),
        ("flags", c_uint16),
    ]


# The header's records by their C name (the structures nested inside a record, such as the
# status record's current item, are checked as parts of it).
RECORDS = {
    cls.__name__: cls
    for cls in (
        node_address,
        node_info,
        micro_time,
        sample_record,
        event_record,
        message_record,
        value_event_record,
        float_sample_record,
        float_event_record,
        data_status_record,
        display_information,
        ocutrax_message,
        image_palette_block,
        ocutrax_clock_estimate,
    )
}

# The C scalar types the declarations use, by their names in the header.
SCALARS = {
    "int8_t": c_int8,
    "uint8_t": c_uint8,
    "int16_t": c_int16,
    "uint16_t": c_uint16,
    "int32_t": c_int32,
    "uint32_t": c_uint32,
    "uintptr_t": c_uintptr,
    "intptr_t": c_intptr,
    "float": c_float,
    "double": c_double,
}
