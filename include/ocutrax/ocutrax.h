/*
 * Ocutrax: the display-side library of a network eye tracker.
 *
 * One header for C and C++. Every exported function, record, constant and handle type is
 * declared here, grouped by family. Records cross the interface as raw bytes in the host's byte
 * order, every field at an offset that is a multiple of its width; their sizes and offsets are
 * checked at compile time below and are part of the interface.
 *
 * Results are signed 16-bit unless a function says otherwise. Common values:
 *    0      done, or nothing to do (also every refusal because of dummy or quiet mode)
 *    1000   no result or no data yet
 *   -1      bad argument or state, or nothing to return
 *   -3      text too long (over 219 characters) or missing buffer
 *   -100    link not connected (or not open), or a packet over 580 bytes
 *   -200    link system not open
 *   -201    connection attempt timed out
 *   -202    tracker protocol version is not 3
 *   -203    connection refused by the tracker
 *   >10000  the Windows Sockets error number of a failed send
 */
#ifndef OCUTRAX_OCUTRAX_H
#define OCUTRAX_OCUTRAX_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define OCUTRAX_API __attribute__((visibility("default")))
#else
#define OCUTRAX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Shared constants ====================================================================== */

/* Missing-value code of 16-bit sample and event fields. */
#define OCUTRAX_MISSING_DATA ((int16_t)-32768)
#define OCUTRAX_MISSING_FLOAT (-32768.0f)

#define OCUTRAX_OK 0
#define OCUTRAX_NO_RESULT 1000
#define OCUTRAX_BAD_ARGUMENT (-1)
#define OCUTRAX_TEXT_TOO_LONG (-3)
#define OCUTRAX_NOT_CONNECTED (-100)
#define OCUTRAX_LINK_NOT_OPEN (-200)
#define OCUTRAX_CONNECT_TIMEOUT (-201)
#define OCUTRAX_WRONG_VERSION (-202)
#define OCUTRAX_CONNECT_REFUSED (-203)

/* The longest text sent to the tracker, and the largest datagram. */
#define OCUTRAX_MAX_TEXT 219
#define OCUTRAX_MAX_PACKET 580
#define OCUTRAX_MAX_NODE_DATA 420

/* Return value of open_ocutrax_system on success: all 16 bits set. */
#define OCUTRAX_OPEN_SUCCESS ((int16_t)-1)

/* Item types of the real-time data stream (ocutrax_get_next_data). Eye events are 1 to 10. */
#define OCUTRAX_START_PARSE 1
#define OCUTRAX_END_PARSE 2
#define OCUTRAX_START_BLINK 3
#define OCUTRAX_END_BLINK 4
#define OCUTRAX_START_SACCADE 5
#define OCUTRAX_END_SACCADE 6
#define OCUTRAX_START_FIXATION 7
#define OCUTRAX_END_FIXATION 8
#define OCUTRAX_FIXATION_UPDATE 9
#define OCUTRAX_BREAK_PARSE 10
#define OCUTRAX_MESSAGE_EVENT 24
#define OCUTRAX_BUTTON_EVENT 25
#define OCUTRAX_INPUT_EVENT 28
#define OCUTRAX_LOST_DATA_EVENT 63
#define OCUTRAX_SAMPLE_TYPE 200

/* Bits of a sample's flags word: which eyes and which groups of values it carries. */
#define OCUTRAX_SAMPLE_EYE0 0x8000
#define OCUTRAX_SAMPLE_EYE1 0x4000
#define OCUTRAX_SAMPLE_FULL_TIME 0x2000
#define OCUTRAX_SAMPLE_RAW 0x1000
#define OCUTRAX_SAMPLE_REF 0x0800
#define OCUTRAX_SAMPLE_GAZE 0x0400
#define OCUTRAX_SAMPLE_RESOLUTION 0x0200
#define OCUTRAX_SAMPLE_PUPIL 0x0100
#define OCUTRAX_SAMPLE_STATUS 0x0080
#define OCUTRAX_SAMPLE_INPUT 0x0040
#define OCUTRAX_SAMPLE_BUTTONS 0x0020
#define OCUTRAX_SAMPLE_EXTRA 0x0010

/* Data selection flags of ocutrax_data_start and ocutrax_data_switch. */
#define OCUTRAX_FILE_SAMPLES 0x0001
#define OCUTRAX_FILE_EVENTS 0x0002
#define OCUTRAX_LINK_SAMPLES 0x0004
#define OCUTRAX_LINK_EVENTS 0x0008

/* The data buffer that open_ocutrax_connection asks for. */
#define OCUTRAX_STANDARD_QUEUE_SIZE 30000

/* ==== Shared records ======================================================================== */

/* One UDP endpoint: IPv4 address (network order), port (network byte order), reserved zero. */
typedef struct node_address {
    uint8_t address[4];
    uint8_t port[2];
    uint8_t reserved[10];
} node_address;

/* A node found by a poll: its address and a NUL-terminated name of at most 39 characters. */
typedef struct node_info {
    node_address address;
    char name[40];
} node_info;

/* Milliseconds since the clock's zero point and microseconds within that millisecond. */
typedef struct micro_time {
    uint32_t msec;
    uint16_t usec;
} micro_time;

/* A sample of the real-time stream. Positions and resolutions are multiplied by the position
 * prescaler; OCUTRAX_MISSING_DATA marks absent values. Index 0 is eye 0, index 1 eye 1. */
typedef struct sample_record {
    uint32_t time;
    int16_t type; /* 200 */
    uint16_t flags;
    int16_t raw_x[2];
    int16_t raw_y[2];
    int16_t ref_x[2];
    int16_t ref_y[2];
    uint16_t pupil_size[2];
    int16_t gaze_x[2];
    int16_t gaze_y[2];
    int16_t resolution_x;
    int16_t resolution_y;
    uint16_t status;
    uint16_t input;
    uint16_t buttons;
    uint16_t extra_type;
    int16_t extra_data[8];
} sample_record;

/* An eye-movement event (types 1 to 10). `read` tells which fields the tracker sent. */
typedef struct event_record {
    uint32_t time;
    int16_t type;
    uint16_t read;
    int16_t eye;
    uint32_t start_time;
    uint32_t end_time;
    int16_t start_ref_x;
    int16_t start_ref_y;
    int16_t start_gaze_x;
    int16_t start_gaze_y;
    uint16_t start_pupil;
    int16_t end_ref_x;
    int16_t end_ref_y;
    int16_t end_gaze_x;
    int16_t end_gaze_y;
    uint16_t end_pupil;
    int16_t avg_ref_x;
    int16_t avg_ref_y;
    int16_t avg_gaze_x;
    int16_t avg_gaze_y;
    uint16_t avg_pupil;
    int16_t avg_velocity;
    int16_t peak_velocity;
    int16_t start_velocity;
    int16_t end_velocity;
    int16_t start_resolution_x;
    int16_t end_resolution_x;
    int16_t start_resolution_y;
    int16_t end_resolution_y;
    uint16_t status;
} event_record;

/* A message from the data stream (type 24): `length` characters and a NUL. */
typedef struct message_record {
    uint32_t time;
    int16_t type;
    uint16_t length;
    char text[256];
} message_record;

/* A button, input, data-lost or other event: its time, type and one value. */
typedef struct value_event_record {
    uint32_t time;
    int16_t type;
    uint16_t value;
} value_event_record;

/* The floating-point form of a sample; gaze and resolution divided by the position prescaler. */
typedef struct float_sample_record {
    uint32_t time;
    int16_t type;
    uint16_t flags;
    float raw_x[2];
    float raw_y[2];
    float ref_x[2];
    float ref_y[2];
    float pupil_size[2];
    float gaze_x[2];
    float gaze_y[2];
    float resolution_x;
    float resolution_y;
    uint16_t status;
    uint16_t input;
    uint16_t buttons;
    uint16_t extra_type;
    int16_t extra_data[8];
} float_sample_record;

/* The floating-point form of an eye-movement event. */
typedef struct float_event_record {
    uint32_t time;
    int16_t type;
    uint16_t read;
    int16_t eye;
    uint32_t start_time;
    uint32_t end_time;
    float start_ref_x;
    float start_ref_y;
    float start_gaze_x;
    float start_gaze_y;
    float start_pupil;
    float end_ref_x;
    float end_ref_y;
    float end_gaze_x;
    float end_gaze_y;
    float end_pupil;
    float avg_ref_x;
    float avg_ref_y;
    float avg_gaze_x;
    float avg_gaze_y;
    float avg_pupil;
    float avg_velocity;
    float peak_velocity;
    float start_velocity;
    float end_velocity;
    float start_resolution_x;
    float end_resolution_x;
    float start_resolution_y;
    float end_resolution_y;
} float_event_record;

/* The process-wide status of the data stream and of the link, returned by pointer from
 * ocutrax_data_status. Cleared whole when the link system opens. */
typedef struct data_status_record {
    uint32_t block_time;
    int32_t format_marker;
    uint16_t rate_value;
    uint16_t block_param;
    uint16_t position_prescaler;
    uint16_t velocity_prescaler;
    uint16_t aux_value_1;
    uint16_t aux_value_2;
    uint16_t sample_data_flags;
    uint16_t event_data_flags;
    uint16_t event_type_flags;
    uint8_t in_sample_block;
    uint8_t in_event_block;
    uint8_t block_eye0;
    uint8_t block_eye1;
    uint16_t last_loss_flags;
    uint16_t last_kind;
    uint16_t last_size;
    uint16_t control_decode_failed;
    uint16_t new_block;
    uint32_t last_time;
    uint16_t last_type;
    uint16_t last_flags;
    /* The record of the last item decoded (a sample, event, message or value event). */
    union {
        uint8_t bytes[268];
        uint32_t align;
    } current_item;
    uint32_t block_count;
    uint32_t block_samples;
    uint32_t block_events;
    uint16_t last_resolution_x;
    uint16_t last_resolution_y;
    uint16_t last_pupil_size[2];
    uint16_t last_status;
    uint16_t queued_samples;
    uint16_t queued_events;
    uint16_t queue_size;
    uint16_t queue_free;
    uint32_t packet_time;
    uint8_t samples_enabled;
    uint8_t events_enabled;
    uint16_t eye_word;
    /* Link fields, from the header of the last tracker packet and the connection. */
    uint16_t status_word_16;
    uint16_t status_word_14;
    uint8_t status_flags;
    uint8_t status_byte_19;
    uint16_t block_mode_data;
    char self_name[40];
    node_address self_address;
    char tracker_name[40];
    node_address tracker_address;
    node_address tracker_broadcast_address;
    node_address remote_broadcast_address;
    uint16_t poll_kind;
    uint16_t poll_count;
    node_info poll_table[4];
} data_status_record;

/* ==== Address and transport ================================================================= */

/* Parses dotted text ("10.1.1.2") into *address, with port 589, or 4000 when remote is non-zero.
 * Returns 0, or -1 for malformed text (the address is then left untouched). */
OCUTRAX_API int16_t text_to_otraxaddr(const char* text, node_address* address, int16_t remote);

/* Sets the tracker address that ocutrax_open connects to. Returns 0, or -1 for malformed text. */
OCUTRAX_API int16_t set_ocutrax_address(const char* text);

/* ==== Link system and connection ============================================================ */

/* Opens the link system with a data queue of buffer_size bytes (0 for none) and an option string
 * ("remport=4000 eyeport=589 hiprio=15 loprio=1", or NULL). Returns OCUTRAX_OPEN_SUCCESS (all
 * bits set) on success, 0 on failure. Opening an open system only resets the connection. */
OCUTRAX_API int16_t open_ocutrax_system(uint16_t buffer_size, const char* options);
/* Closes the connection and the link system. */
OCUTRAX_API void close_ocutrax_system(void);

/* Connects to the tracker address (set_ocutrax_address): 0, or -200, -201, -202, -203, or a
 * socket error number. The handshake waits up to 2 seconds. */
OCUTRAX_API int16_t ocutrax_open(void);
/* Connects to the given node; busy non-zero asks the tracker to refuse if it is busy. */
OCUTRAX_API int16_t ocutrax_open_node(const node_address* node, int16_t busy);
/* Connects as a broadcast listener. */
OCUTRAX_API int16_t ocutrax_broadcast_open(void);
/* Runs without a tracker: 0, or -1 while connected. */
OCUTRAX_API int16_t ocutrax_dummy_open(void);
/* Ends the connection, telling the tracker when send is non-zero. Returns 0. */
OCUTRAX_API int16_t ocutrax_close(int16_t send);
/* -1 in dummy mode, 0 closed or not connected, 1 connected, 2 broadcast listener. */
OCUTRAX_API int16_t ocutrax_is_connected(void);
/* Restricts what is sent: 0 all, 1 no commands, 2 nothing; negative stays for good.
 * Returns the previous level. */
OCUTRAX_API int16_t ocutrax_quiet_mode(int16_t level);

/* Broadcasts a poll for trackers, or for other display computers; answers are collected as they
 * arrive. Return the send's result, or -200. */
OCUTRAX_API int16_t ocutrax_poll_trackers(void);
OCUTRAX_API int16_t ocutrax_poll_remotes(void);
/* Number of poll answers collected (at most 4), or 0 when closed. */
OCUTRAX_API int16_t ocutrax_poll_responses(void);
/* Node by index: 0 this node, -1 the tracker broadcast, -2 the remote broadcast, 1 to the number
 * of answers the polled nodes. Returns 0, or -1 for an index with no node. */
OCUTRAX_API int16_t ocutrax_get_node(int16_t index, node_info* info);
/* Sets this node's name (at most 39 characters), sent in every connection-control packet. */
OCUTRAX_API void ocutrax_set_name(const char* name);
/* Copies the tracker's version text (40 bytes) and returns 0 (none yet), 1 or 2. */
OCUTRAX_API int16_t ocutrax_get_tracker_version(char* text);
/* Sends 1 to 420 bytes of data to any node: the send's result, or -1. */
OCUTRAX_API int16_t ocutrax_node_send(const node_address* node, const void* data, uint16_t length);
/* Takes the last node data received (buffer of 420 bytes): its length, or 0 if none. */
OCUTRAX_API int16_t ocutrax_node_receive(node_address* sender, void* data);

/* ==== Commands, messages and replies ======================================================== */

/* Sends a command (at most 219 characters) to the tracker without waiting: 0 sent (also in dummy
 * or quiet mode, or for NULL), -3 too long, -100 not connected, or a socket error number. */
OCUTRAX_API int16_t ocutrax_send_command(const char* text);
/* The last command's result: 1000 pending, 0 accepted, negative the tracker's code; 0 in dummy
 * mode; -100 with the link closed. Reading does not consume it. */
OCUTRAX_API int16_t ocutrax_command_result(void);
/* Sends a command and waits up to timeout_ms for its result; 1000 when none arrived in time. */
OCUTRAX_API int16_t ocutrax_timed_command(uint32_t timeout_ms, const char* text);
/* Formats a command (printf conventions) and waits up to 1000 ms for its result. */
OCUTRAX_API int16_t eyecmd_printf(const char* format, ...);
/* Sends a message to the tracker (or, without a connection, to the default tracker address):
 * 0 sent, -3 longer than 219 characters, or a socket error number. */
OCUTRAX_API int16_t ocutrax_send_message(const char* text);
/* Formats a message (printf conventions; at most 199 characters, else -3) and sends it. */
OCUTRAX_API int16_t eyemsg_printf(const char* format, ...);
/* Sends a message to any node; as ocutrax_send_message, -100 with the link closed. */
OCUTRAX_API int16_t ocutrax_node_send_message(const node_address* node, const char* text);
/* Asks the tracker for a value: 0 sent, -3, -100, or a socket error number. */
OCUTRAX_API int16_t ocutrax_read_request(const char* text);
/* Copies the answer to the last read request (buffer of 200 bytes): 0 copied, 1000 not yet. */
OCUTRAX_API int16_t ocutrax_read_reply(char* buffer);
/* Asks the tracker (or a node) for its clock: 0 sent, or a socket error number. */
OCUTRAX_API int16_t ocutrax_request_time(void);
OCUTRAX_API int16_t ocutrax_node_request_time(const node_address* node);
/* The tracker's clock from the answer to the last time request; 0 while none has arrived. */
OCUTRAX_API uint32_t ocutrax_read_time(void);
/* Copies the text of the tracker's last command reply (buffer of 200 bytes); returns its
 * length, 0 in dummy mode or with the link closed. */
OCUTRAX_API int16_t ocutrax_last_message(char* buffer);

/* ==== Tracker modes and setup control ======================================================= */

/* Mode word bits: 0x0001 idle, 0x0002 in setup, 0x0004 recording, 0x0008 calibration target,
 * 0x0010 drift correction, 0x0020 camera image, 0x0040 user menu, 0x0100 playback, 0x4000 not
 * connected. */
OCUTRAX_API int16_t ocutrax_current_mode(void);
/* The tracker's mode number (1 idle ... 14 recording); 0 with the link closed. */
OCUTRAX_API int16_t ocutrax_tracker_mode(void);
/* 2 while the tracker is in setup, else 0. */
OCUTRAX_API int16_t ocutrax_in_setup(void);
/* Waits up to max_wait_ms for the tracker to complete the mode change of the last command:
 * 1 ready, 0 timed out, -1 connection lost, -100 not connected, or the command's negative
 * result. With 0 it returns the ready flag without consuming it. */
OCUTRAX_API int16_t ocutrax_wait_for_mode_ready(uint32_t max_wait_ms);
/* Returns the tracker to idle: the result of sending "set_idle_mode"; 0 in quiet mode. */
OCUTRAX_API int16_t ocutrax_abort(void);
/* Leaves real-time priority, returns the tracker to idle and waits up to 500 ms for it. */
OCUTRAX_API int16_t set_offline_mode(void);
/* Puts the tracker into its setup menu. */
OCUTRAX_API int16_t ocutrax_start_setup(void);
/* Accepts the calibration or drift-correction target shown. */
OCUTRAX_API int16_t ocutrax_accept_trigger(void);
/* Starts a drift correction with its target at (x, y) in display coordinates. */
OCUTRAX_API int16_t ocutrax_driftcorr_start(int16_t x, int16_t y);
/* Applies the last drift correction. */
OCUTRAX_API int16_t ocutrax_apply_driftcorr(void);
/* The pending calibration result, delivered once (then 1000); 1000 in dummy mode, 27 with the
 * link closed. */
OCUTRAX_API int16_t ocutrax_cal_result(void);
/* Copies the calibration result's text (buffer of 100 bytes, or NULL); returns its length. */
OCUTRAX_API int16_t ocutrax_cal_message(char* buffer);
/* Writes the target position through the non-NULL pointers; returns 1 while it is shown. */
OCUTRAX_API int16_t ocutrax_target_check(int16_t* x, int16_t* y);
/* The latest user menu selection if one arrived since the last call, else 0. */
OCUTRAX_API int16_t ocutrax_user_menu_selection(void);
/* The divisor of the tracker's integer positions; 10 in dummy mode or with the link closed. */
OCUTRAX_API int16_t ocutrax_position_prescaler(void);

/* ==== Real-time data ======================================================================== */

/* Switches link data on: sends lock_record_exit (lock non-zero: YES), empties the queue, enables
 * samples and events by flag bits 2 and 3 and sends "start_recording break data = a,b,c,d".
 * Returns the command's send result. */
OCUTRAX_API int16_t ocutrax_data_start(uint16_t flags, int16_t lock);
/* Disables samples and events and stops the tracker (ocutrax_abort). */
OCUTRAX_API int16_t ocutrax_data_stop(void);
/* Plays the last recording back over the link: -100 when not connected as the controlling node,
 * else the send result of "start_playback". */
OCUTRAX_API int16_t ocutrax_playback_start(void);
/* Ends playback: -100 when not connected as the controlling node, else the send result. */
OCUTRAX_API int16_t ocutrax_playback_stop(void);
/* Resets the data stream's state; clear non-zero also empties the queue. Returns 0. */
OCUTRAX_API int16_t ocutrax_reset_data(int16_t clear);
/* Changes which kinds are queued (flag bits 2 and 3) keeping what is queued. Returns 0. */
OCUTRAX_API int16_t ocutrax_data_switch(uint16_t flags);
/* The data status record, refreshed. */
OCUTRAX_API data_status_record* ocutrax_data_status(void);
/* Queued samples (samples non-zero) plus queued events (events non-zero). */
OCUTRAX_API int16_t ocutrax_data_count(int16_t samples, int16_t events);
/* Takes the oldest queued item into buffer (268 bytes, or NULL): its type (200 a sample, 1 to 63
 * an event), or 0 when none is queued; 63 without a record reports entries dropped. */
OCUTRAX_API int16_t ocutrax_get_next_data(void* buffer);
/* Copies the item last taken again: its type; 1000 in dummy mode, -1 with the link closed. */
OCUTRAX_API int16_t ocutrax_get_last_data(void* buffer);
/* The newest sample: 1 new since the last call, 0 not new, -1 none. */
OCUTRAX_API int16_t ocutrax_newest_sample(sample_record* buffer);
/* Takes queued items until a sample: 1 with the sample copied, 0 when none is queued. */
OCUTRAX_API int16_t ocutrax_get_sample(sample_record* buffer);
/* Eyes in the data: 0 eye 0, 1 eye 1, 2 both, -1 unknown; 2 in dummy mode. */
OCUTRAX_API int16_t ocutrax_eye_available(void);
/* The data flags of the last sample-block start, event-block start, and the event types sent. */
OCUTRAX_API int16_t ocutrax_sample_data_flags(void);
OCUTRAX_API int16_t ocutrax_event_data_flags(void);
OCUTRAX_API int16_t ocutrax_event_type_flags(void);
/* 1 when a sample block (samples non-zero) or an event block (events non-zero) is open. */
OCUTRAX_API int16_t ocutrax_in_data_block(int16_t samples, int16_t events);
/* Reads items until the blocks asked for are open: 1, 0 on time-out, -100 not connected. */
OCUTRAX_API int16_t ocutrax_wait_for_block_start(uint32_t max_wait, int16_t samples,
                                                 int16_t events);
/* Waits until data of a kind asked for is queued: 1, 0 on time-out, -100 not connected. */
OCUTRAX_API int16_t ocutrax_wait_for_data(uint32_t max_wait, int16_t samples, int16_t events);
/* The item last taken, as a float record for samples and eye events, other items (messages of
 * up to 264 bytes included) copied unchanged, into buffer (268 bytes, or NULL): its type, or 0. */
OCUTRAX_API int16_t ocutrax_get_float_data(void* buffer);
/* The newest sample as a float record: 1 new, 0 not new, -1 none. */
OCUTRAX_API int16_t ocutrax_newest_float_sample(float_sample_record* buffer);
/* The tracker's mode data of the last block start (each output may be NULL): 0, or -1 when the
 * block start carried none. */
OCUTRAX_API int16_t ocutrax2_mode_data(int16_t* sample_rate, int16_t* crmode, int16_t* file_filter,
                                       int16_t* link_filter);

/* ==== Priority ============================================================================== */

/* Sets the calling thread's priority (Windows levels: -1 below normal, 0 normal, 1 above normal,
 * 2 highest, 15 time-critical); non-zero when the level is a valid one. */
OCUTRAX_API int16_t set_application_priority(int32_t priority);
/* High priority class with the thread above normal; set_high_priority is the same call. */
OCUTRAX_API void end_realtime_mode(void);
OCUTRAX_API void set_high_priority(void);
/* Normal priority class with the thread at normal priority. */
OCUTRAX_API void set_normal_priority(void);

/* ==== Clock ================================================================================= */

/* Moves the clock's zero point to now when enable is non-zero. Returns 0. */
OCUTRAX_API int16_t ocutrax_reset_clock(int16_t enable);
/* Milliseconds since the zero point (wraps after 2^32). */
OCUTRAX_API uint32_t current_time(void);
/* Microseconds since the zero point (wraps after 2^32). */
OCUTRAX_API uint32_t current_usec(void);
/* Milliseconds since the zero point, with the microseconds within it in *time (may be NULL). */
OCUTRAX_API uint32_t current_micro(micro_time* time);
/* Waits, polling the clock, for at least milliseconds; returns the milliseconds waited. */
OCUTRAX_API uint32_t msec_delay(uint32_t milliseconds);

/* ==== Connection routines and real-time mode ================================================ */

/* Opens the link system with the standard queue and connects (mode 0), runs without a tracker
 * (mode > 0) or only opens the link (mode < 0). Returns 0, or -1 after showing an error box. */
OCUTRAX_API int16_t open_ocutrax_connection(int16_t mode);
/* Takes the tracker offline, closes its data file, disconnects and closes the link system. */
OCUTRAX_API void close_ocutrax_connection(void);
/* Shows a formatted error (at most 151 characters) in a blocking box captioned "Error", with the
 * alert sound. Returns the box's result. */
OCUTRAX_API int32_t alert_printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
/* Copies the library's version text ("Version 2.10", 13 bytes) into buffer (may be NULL). */
OCUTRAX_API void ocutrax_dll_version(char* buffer);
/* Raises the process to real-time priority and settles for delay milliseconds while servicing
 * windows; returns the milliseconds since the call began. end_realtime_mode leaves the mode. */
OCUTRAX_API uint32_t begin_realtime_mode(uint32_t delay);

/* ==== Platform: windows, bitmaps and pictures =============================================== */

/* Handles of the platform layer's windows, device contexts, bitmaps and palettes. They are
 * opaque: a stale or made-up handle is refused, never followed. */
typedef struct ocutrax_window_handle* ocutrax_window;
typedef struct ocutrax_dc_handle* ocutrax_dc;
typedef struct ocutrax_bitmap_handle* ocutrax_bitmap;
typedef struct ocutrax_palette_handle* ocutrax_palette;

/* A window procedure: receives the messages dispatched to its window. */
typedef intptr_t (*ocutrax_window_proc)(ocutrax_window window, uint32_t message, uintptr_t wparam,
                                        intptr_t lparam);

/* One message of the calling thread's queue. */
typedef struct ocutrax_message {
    ocutrax_window window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    uint32_t time;
} ocutrax_message;

/* Message numbers. */
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_KEYLAST 0x0108
#define WM_COMMAND 0x0111
#define WM_MOUSEMOVE 0x0200
#define WM_USER 0x0400

/* Virtual keys ('0'-'9' and 'A'-'Z' are their characters). */
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F10 0x79
#define VK_F12 0x7B

/* Creates a visible, enabled window of the calling thread at the given screen rectangle; it
 * becomes the foreground window. Returns NULL for a size of 0 or less. */
OCUTRAX_API ocutrax_window platform_create_window(const char* title, int32_t left, int32_t top,
                                                  int32_t width, int32_t height,
                                                  ocutrax_window_proc proc);
/* Destroys a window and the windows it owns: 0, or -1 for a handle that is not a window. */
OCUTRAX_API int16_t platform_destroy_window(ocutrax_window window);
/* Posts a message to a window's thread (NULL: to the calling thread): 0, or -1. */
OCUTRAX_API int16_t platform_post_message(ocutrax_window window, uint32_t message, uintptr_t wparam,
                                          intptr_t lparam);
/* Takes (remove non-zero) or looks at the oldest message of the calling thread in first..last
 * (0, 0: any) without waiting: 1 when one was found, else 0. */
OCUTRAX_API int16_t platform_peek_message(ocutrax_message* message, uint32_t first, uint32_t last,
                                          int16_t remove);
/* Posts the character message of a key-down: 1 if one was posted, else 0. */
OCUTRAX_API int16_t platform_translate_message(const ocutrax_message* message);
/* Hands a message to its window's procedure and returns the procedure's result (0 if none). */
OCUTRAX_API intptr_t platform_dispatch_message(const ocutrax_message* message);

/* The keyboard as a user would work it (for tests and demos): a key pressed (again while down:
 * an auto-repeat), released, or held without any message. */
OCUTRAX_API void platform_press_key(uint32_t virtual_key);
OCUTRAX_API void platform_release_key(uint32_t virtual_key);
OCUTRAX_API void platform_hold_key(uint32_t virtual_key, int16_t down);

/* Sets the screen's size, depth (8, 16, 24 or 32 bits; 8 is a palette device) and refresh rate;
 * the screen is cleared. 0, or -1 for a mode that cannot be made. */
OCUTRAX_API int16_t platform_set_screen_mode(int32_t width, int32_t height, int16_t bits,
                                             double refresh_hz);
/* A device context on the window (NULL: the whole screen), to be released. */
OCUTRAX_API ocutrax_dc platform_get_dc(ocutrax_window window);
OCUTRAX_API int16_t platform_release_dc(ocutrax_window window, ocutrax_dc dc);
/* Fills left..right-1, top..bottom-1 with a colour value: 0, or -1 for a bad context. */
OCUTRAX_API int16_t platform_fill_rect(ocutrax_dc dc, int32_t left, int32_t top, int32_t right,
                                       int32_t bottom, uint32_t colour);
/* The colour of one pixel, or 0xFFFFFFFF outside the context. */
OCUTRAX_API uint32_t platform_get_pixel(ocutrax_dc dc, int32_t x, int32_t y);

/* A bottom-up bitmap of 8, 16, 24 or 32 bits per pixel, cleared to black; NULL if impossible.
 * Its rows are padded to 4 bytes; platform_bitmap_bits gives them. */
OCUTRAX_API ocutrax_bitmap platform_create_bitmap(int32_t width, int32_t height, int16_t bits);
OCUTRAX_API void* platform_bitmap_bits(ocutrax_bitmap bitmap);
/* A device context that draws into the bitmap; delete it with platform_delete_bitmap_dc. */
OCUTRAX_API ocutrax_dc platform_bitmap_dc(ocutrax_bitmap bitmap);
OCUTRAX_API int16_t platform_delete_bitmap_dc(ocutrax_dc dc);
OCUTRAX_API int16_t platform_delete_bitmap(ocutrax_bitmap bitmap);
/* Copies the whole bitmap to (x, y) of a context: 0, or -1. */
OCUTRAX_API int16_t platform_draw_bitmap(ocutrax_dc dc, int32_t x, int32_t y,
                                         ocutrax_bitmap bitmap);

/* Saves a PNG picture of the window's rectangle of the screen (NULL: the whole screen): 0, or -1
 * when the window is unknown or the file cannot be written (no file is left behind). */
OCUTRAX_API int16_t platform_save_picture(ocutrax_window window, const char* png_path);

/* ==== Keys and buttons ====================================================================== */

/* Key code of a button event in ocutrax_read_keybutton, and the flush request/report code. */
#define OCUTRAX_BUTTON_CODE 0xFF00
#define OCUTRAX_KEYBUTTON_FLUSH 0xFFF0

/* Sends a key (code, modifier) or a button (code OCUTRAX_BUTTON_CODE, button number) event with
 * a state (10 pressed, -1 released, 1 repeated key): 0 (also in dummy or quiet mode), -100 not
 * connected, or a send error. */
OCUTRAX_API int16_t ocutrax_send_keybutton(uint16_t code, uint16_t modifier, int8_t state);
/* Asks the tracker to flush its key events, empties the queue and says whether button events
 * are queued from now on: the send's result, 0 in dummy mode, -100 not connected. */
OCUTRAX_API int16_t ocutrax_flush_keybuttons(int16_t queue_buttons);
/* Takes the oldest key or button event from the tracker: its code (OCUTRAX_BUTTON_CODE for a
 * button), 0 when none is waiting (the outputs then repeat the previous event's details) or the
 * link is closed. Each pointer may be NULL. */
OCUTRAX_API uint16_t ocutrax_read_keybutton(uint16_t* modifier, int16_t* state, uint16_t* extra,
                                            uint32_t* time);
/* Bit n-1 set while button n is held; 0 with the link closed. */
OCUTRAX_API uint16_t ocutrax_button_states(void);
/* The last button pressed and not yet reported (0 if none), its tracker time in *time. */
OCUTRAX_API uint16_t ocutrax_last_button_press(uint32_t* time);

/* ==== Keyboard and message pump ============================================================= */

/* Key codes: printable characters as typed, 8, 9, 13, 27, and these extended keys. */
#define OCUTRAX_KEY_F1 0x3B00
#define OCUTRAX_KEY_F10 0x4400
#define OCUTRAX_KEY_UP 0x4800
#define OCUTRAX_KEY_DOWN 0x5000
#define OCUTRAX_KEY_LEFT 0x4B00
#define OCUTRAX_KEY_RIGHT 0x4D00
#define OCUTRAX_KEY_PAGE_UP 0x4900
#define OCUTRAX_KEY_PAGE_DOWN 0x5100
#define OCUTRAX_KEY_TERMINATE 0x7FFF

/* The key code of a WM_KEYDOWN or WM_CHAR message, 0 if none. */
OCUTRAX_API uint16_t translate_key_message(uint32_t message, uintptr_t wparam, intptr_t lparam);
/* Queues the key of a keyboard message: 0 not WM_KEYDOWN or WM_CHAR, 1 no key code, else the
 * code. Window procedures pass their key messages here. */
OCUTRAX_API uint16_t process_key_messages(ocutrax_window window, uint32_t message, uintptr_t wparam,
                                          intptr_t lparam);
/* Pumps only keyboard messages into the key queue; returns break_pressed(). */
OCUTRAX_API int16_t key_message_pump(void);
/* Pumps every message of the thread (routing to the dialog, if given); returns break_pressed().
 * A WM_QUIT for the experiment window starts the break state. */
OCUTRAX_API int16_t message_pump(ocutrax_window dialog);
/* Waits the milliseconds, pumping messages except in the last 20 ms. */
OCUTRAX_API void pump_delay(uint32_t milliseconds);
OCUTRAX_API void flush_getkey_queue(void);
/* The next queued key, 0 if none; OCUTRAX_KEY_TERMINATE (three reads in four) during a break. */
OCUTRAX_API uint16_t read_getkey_queue(void);
/* message_pump(NULL), then read_getkey_queue(). */
OCUTRAX_API uint16_t getkey(void);
/* As getkey, and each key is also sent to the tracker. */
OCUTRAX_API uint16_t echo_key(void);
/* 1 while Escape is held down. */
OCUTRAX_API int16_t escape_pressed(void);
/* 1 while the break state is set or Ctrl+C is held down. */
OCUTRAX_API int16_t break_pressed(void);
/* Asks the library's loops to end and sets (non-zero) or clears the break state. */
OCUTRAX_API void terminal_break(int16_t assert_break);
/* Asks the calibration, setup and drift-correction loops to end. */
OCUTRAX_API void exit_calibration(void);

/* ==== Graphics environment ================================================================== */

/* The display: screen rectangle and size, depth, palette size and reserved entries (0 without a
 * palette), 1, the refresh rate in Hz and the system version (0, 1, or minor version + 2). */
typedef struct display_information {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
    int32_t palette_size;
    int32_t palette_reserved;
    int32_t reserved_one;
    float refresh_rate;
    int32_t windows_version;
} display_information;

/* Adopts the window (NULL: the foreground window) as the experiment window, clears the break
 * state and fills *information (may be NULL): 0, or -1 when it is not a window. */
OCUTRAX_API int16_t init_expt_graphics(ocutrax_window window, display_information* information);
/* Releases the experiment window; the break state is set from now on. */
OCUTRAX_API void close_expt_graphics(void);
/* Measures the display and fills *information (may be NULL). */
OCUTRAX_API void get_display_information(display_information* information);
/* Returns at the start of the next vertical retrace (at once when it cannot be followed). */
OCUTRAX_API void wait_for_video_refresh(void);
/* 1 during the vertical retrace, else 0. */
OCUTRAX_API int16_t in_vertical_retrace(void);
/* Returns when the drawing queued on the window (NULL: the screen) has reached the screen. */
OCUTRAX_API void wait_for_drawing(ocutrax_window window);
/* Fills the window (NULL: the whole screen) with a colour value. */
OCUTRAX_API void clear_window(ocutrax_window window, uint32_t colour);
/* The screen context of the graphics environment, or NULL while it is closed. */
OCUTRAX_API ocutrax_dc get_window_dc(void);
/* 0 while the environment is open, else -2; the context stays until close_expt_graphics. */
OCUTRAX_API int32_t release_window_dc(ocutrax_dc dc);

/* ==== File names, bitmaps and backdrops ===================================================== */

/* Paths use '/' as the separator; a backslash in a name or directory is taken as '/', and a name
 * that begins with '/' is a full path. Names, directories and paths handed in have at most 259
 * characters; one that is longer is refused, never cut. */
#define OCUTRAX_MAX_PATH 260
#define OCUTRAX_MAX_JOINED_PATH 300

/* Joins a file name to a directory (NULL or empty: the current directory) into out, which holds
 * OCUTRAX_MAX_JOINED_PATH bytes. out is empty when the name is NULL or empty, or when the name,
 * the directory or the joined path (at most 299 characters) does not fit. */
OCUTRAX_API void splice_fname(const char* name, const char* directory, char* out);
/* 1 the file or directory exists and may be written, 0 it does not exist, -1 any other outcome
 * (it exists but is read-only, a part of the path is not a directory, the path is too long). */
OCUTRAX_API int32_t file_exists(const char* path);
/* Makes the directories that a path needs: the path's own directory part when is_directory is
 * 0, else the whole path. Backslashes in path are changed to '/' in place; create has no effect.
 * 1 made, 0 it existed already, -1 not made. The last name of a directory path is made only
 * when its parent exists or the path ends with '/'. */
OCUTRAX_API int32_t create_path(char* path, int16_t create, int16_t is_directory);

/* save_options of bitmap_save and bitmap_save_and_backdrop. */
#define OCUTRAX_SAVE_KEEP_EXISTING 0x0001 /* do not replace an existing file */
#define OCUTRAX_SAVE_MAKE_PATH 0x0002     /* make missing directories (they are made anyway) */

/* transfer_options of the backdrop calls (only the low 16 bits count). Bits 0-1 choose how the
 * picture is scaled down to the tracker's size: by the mean, the minimum or the maximum of each
 * block of source pixels, or not at all (the bottom-left part is sent). */
#define OCUTRAX_BACKDROP_MEAN 0x0000
#define OCUTRAX_BACKDROP_MINIMUM 0x0001
#define OCUTRAX_BACKDROP_MAXIMUM 0x0002
#define OCUTRAX_BACKDROP_NO_SCALING 0x0003
#define OCUTRAX_BACKDROP_STRETCH_CONTRAST 0x0004 /* darkest and brightest become 0 and 255 */
#define OCUTRAX_BACKDROP_COARSE_DITHER 0x0008    /* errors under two level steps are dropped */
#define OCUTRAX_BACKDROP_GREY 0x0010
#define OCUTRAX_BACKDROP_TRANSFER 0x0100 /* set by the backdrop calls themselves */

/* The bitmap calls take a bitmap of 8, 16 (5-5-5), 24 or 32 bits per pixel and a region of it
 * (x, y from its top-left corner; a width or height of 0: all of the bitmap from (x, y) to its
 * right and bottom edges; a region is clipped at those edges). Files are written as BMP, PNG, TIFF
 * or JPEG by the name's extension (.bmp, .png, .tif, .jp..., all in lower or all in upper case;
 * 8-bit bitmaps become 24-bit JPEGs). Results: 0 done; -1 the bitmap could not be captured or the
 * file not written (a name with none of these extensions, a name that does not fit); -2 the
 * backdrop was refused by the tracker or its transfer failed. A file that exists with
 * OCUTRAX_SAVE_KEEP_EXISTING, or whose directory cannot be made, is silently not written. */
OCUTRAX_API int32_t bitmap_save(ocutrax_bitmap bitmap, int16_t x, int16_t y, int16_t width,
                                int16_t height, const char* name, const char* directory,
                                int16_t save_options);
/* Sends the region to the tracker as the backdrop of its operator screen, placed at
 * (backdrop_x, backdrop_y) of the tracker's display. Returns when the transfer has ended. */
OCUTRAX_API int32_t bitmap_to_backdrop(ocutrax_bitmap bitmap, int16_t x, int16_t y, int16_t width,
                                       int16_t height, int16_t backdrop_x, int16_t backdrop_y,
                                       uint32_t transfer_options);
/* Both: the file is written (when it may be) even when the tracker refuses the backdrop. */
OCUTRAX_API int32_t bitmap_save_and_backdrop(ocutrax_bitmap bitmap, int16_t x, int16_t y,
                                             int16_t width, int16_t height, const char* name,
                                             const char* directory, int16_t save_options,
                                             int16_t backdrop_x, int16_t backdrop_y,
                                             uint32_t transfer_options);

/* Sends one bitmap packet of at most 512 data bytes to the tracker: 0 sent (also in dummy mode
 * or at quiet level 2 or more), -100 not connected, -1 more than 512 bytes, or the send's
 * error. */
OCUTRAX_API int16_t ocutrax_bitmap_packet(const void* data, uint16_t length,
                                          uint16_t packet_number);
/* The sum of the tracker's bitmap acknowledgements since the last call (modulo 2^16); the sum
 * starts again from 0. */
OCUTRAX_API int16_t ocutrax_bitmap_ack_count(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ==== Layout checks ========================================================================= */

#ifdef __cplusplus
#define OCUTRAX_STATIC_ASSERT static_assert
#else
#define OCUTRAX_STATIC_ASSERT _Static_assert
#endif
#define OCUTRAX_CHECK_OFFSET(type, field, offset) \
    OCUTRAX_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " offset")

OCUTRAX_STATIC_ASSERT(sizeof(node_address) == 16, "node_address size");
OCUTRAX_CHECK_OFFSET(node_address, port, 4);
OCUTRAX_CHECK_OFFSET(node_address, reserved, 6);
OCUTRAX_STATIC_ASSERT(sizeof(node_info) == 56, "node_info size");
OCUTRAX_CHECK_OFFSET(node_info, name, 16);
OCUTRAX_STATIC_ASSERT(sizeof(micro_time) == 8, "micro_time size");
OCUTRAX_CHECK_OFFSET(micro_time, usec, 4);

OCUTRAX_STATIC_ASSERT(sizeof(sample_record) == 64, "sample_record size");
OCUTRAX_CHECK_OFFSET(sample_record, flags, 6);
OCUTRAX_CHECK_OFFSET(sample_record, raw_x, 8);
OCUTRAX_CHECK_OFFSET(sample_record, ref_x, 16);
OCUTRAX_CHECK_OFFSET(sample_record, pupil_size, 24);
OCUTRAX_CHECK_OFFSET(sample_record, gaze_x, 28);
OCUTRAX_CHECK_OFFSET(sample_record, resolution_x, 36);
OCUTRAX_CHECK_OFFSET(sample_record, status, 40);
OCUTRAX_CHECK_OFFSET(sample_record, extra_type, 46);
OCUTRAX_CHECK_OFFSET(sample_record, extra_data, 48);

OCUTRAX_STATIC_ASSERT(sizeof(event_record) == 68, "event_record size");
OCUTRAX_CHECK_OFFSET(event_record, eye, 8);
OCUTRAX_CHECK_OFFSET(event_record, start_time, 12);
OCUTRAX_CHECK_OFFSET(event_record, start_ref_x, 20);
OCUTRAX_CHECK_OFFSET(event_record, start_pupil, 28);
OCUTRAX_CHECK_OFFSET(event_record, end_pupil, 38);
OCUTRAX_CHECK_OFFSET(event_record, avg_pupil, 48);
OCUTRAX_CHECK_OFFSET(event_record, avg_velocity, 50);
OCUTRAX_CHECK_OFFSET(event_record, start_resolution_x, 58);
OCUTRAX_CHECK_OFFSET(event_record, status, 66);

OCUTRAX_CHECK_OFFSET(message_record, length, 6);
OCUTRAX_CHECK_OFFSET(message_record, text, 8);
OCUTRAX_STATIC_ASSERT(sizeof(value_event_record) == 8, "value_event_record size");

OCUTRAX_STATIC_ASSERT(sizeof(float_sample_record) == 96, "float_sample_record size");
OCUTRAX_CHECK_OFFSET(float_sample_record, raw_x, 8);
OCUTRAX_CHECK_OFFSET(float_sample_record, pupil_size, 40);
OCUTRAX_CHECK_OFFSET(float_sample_record, gaze_x, 48);
OCUTRAX_CHECK_OFFSET(float_sample_record, resolution_x, 64);
OCUTRAX_CHECK_OFFSET(float_sample_record, status, 72);
OCUTRAX_CHECK_OFFSET(float_sample_record, extra_data, 80);

OCUTRAX_STATIC_ASSERT(sizeof(float_event_record) == 112, "float_event_record size");
OCUTRAX_CHECK_OFFSET(float_event_record, start_time, 12);
OCUTRAX_CHECK_OFFSET(float_event_record, start_ref_x, 20);
OCUTRAX_CHECK_OFFSET(float_event_record, start_pupil, 36);
OCUTRAX_CHECK_OFFSET(float_event_record, avg_pupil, 76);
OCUTRAX_CHECK_OFFSET(float_event_record, avg_velocity, 80);
OCUTRAX_CHECK_OFFSET(float_event_record, start_resolution_x, 96);

OCUTRAX_STATIC_ASSERT(sizeof(data_status_record) == 736, "data_status_record size");
OCUTRAX_CHECK_OFFSET(data_status_record, rate_value, 8);
OCUTRAX_CHECK_OFFSET(data_status_record, in_sample_block, 26);
OCUTRAX_CHECK_OFFSET(data_status_record, last_loss_flags, 30);
OCUTRAX_CHECK_OFFSET(data_status_record, last_time, 40);
OCUTRAX_CHECK_OFFSET(data_status_record, current_item, 48);
OCUTRAX_CHECK_OFFSET(data_status_record, block_count, 316);
OCUTRAX_CHECK_OFFSET(data_status_record, last_resolution_x, 328);
OCUTRAX_CHECK_OFFSET(data_status_record, queue_free, 344);
OCUTRAX_CHECK_OFFSET(data_status_record, packet_time, 348);
OCUTRAX_CHECK_OFFSET(data_status_record, eye_word, 354);
OCUTRAX_CHECK_OFFSET(data_status_record, status_word_16, 356);
OCUTRAX_CHECK_OFFSET(data_status_record, block_mode_data, 362);
OCUTRAX_CHECK_OFFSET(data_status_record, self_name, 364);
OCUTRAX_CHECK_OFFSET(data_status_record, self_address, 404);
OCUTRAX_CHECK_OFFSET(data_status_record, tracker_name, 420);
OCUTRAX_CHECK_OFFSET(data_status_record, tracker_address, 460);
OCUTRAX_CHECK_OFFSET(data_status_record, tracker_broadcast_address, 476);
OCUTRAX_CHECK_OFFSET(data_status_record, remote_broadcast_address, 492);
OCUTRAX_CHECK_OFFSET(data_status_record, poll_kind, 508);
OCUTRAX_CHECK_OFFSET(data_status_record, poll_table, 512);

OCUTRAX_STATIC_ASSERT(sizeof(display_information) == 48, "display_information size");
OCUTRAX_CHECK_OFFSET(display_information, refresh_rate, 40);

#endif /* OCUTRAX_OCUTRAX_H */
