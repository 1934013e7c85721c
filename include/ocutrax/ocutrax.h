/**
 * @file ocutrax.h
 * @brief Ocutrax: the display-side library of a network eye tracker.
 *
 * One header for C and C++, and the library's reference: every exported function, record,
 * constant and handle type is declared here, grouped by family, and each call's comment says
 * what its arguments are, what it returns and which codes it can return. Records cross the
 * interface as raw bytes in the host's byte order, every field at an offset that is a multiple
 * of its width; their sizes and offsets are checked at compile time at the end of this header
 * and are part of the interface.
 *
 * Results are signed 16-bit unless a function says otherwise. Common values (named in
 * @ref constants; ocutrax_result_text gives a short text for each):
 * - 0: done, or nothing to do (also every refusal because of dummy or quiet mode);
 * - 1000: no result or no data yet;
 * - -1: bad argument or state, or nothing to return;
 * - -3: text too long (over 219 characters) or missing buffer;
 * - -100: link not connected (or not open), or a packet over 580 bytes;
 * - -200: link system not open;
 * - -201: connection attempt timed out;
 * - -202: tracker protocol version is not 3;
 * - -203: connection refused by the tracker;
 * - above 10000: the Windows Sockets error number of a failed send.
 *
 * A command's negative result is the tracker's own code, negated (OCUTRAX_TRACKER_UNKNOWN_COMMAND
 * and the four after it).
 *
 * Modes that change what the link calls do:
 * - dummy mode (ocutrax_dummy_open, open_ocutrax_connection with a positive mode): the library
 *   runs without a tracker; every link call succeeds without sending and returns its neutral
 *   value, and the tracker's mode is faked, so an experiment runs unchanged;
 * - quiet mode (ocutrax_quiet_mode): level 1 keeps commands from being sent, level 2 and above
 *   keeps everything from being sent; a refused send returns 0.
 *
 * One link, one tracker connection, one clock, one experiment window and one key queue per
 * process. The keyboard, message pump and display calls belong to the thread that owns the
 * experiment window. Opening the link system with a data queue resets the library's clock
 * (@ref clock).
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

/** @defgroup constants Shared constants
 * Result codes, limits, item types and flag bits that several families of calls share.
 * @{ */

/** Missing-value code of 16-bit sample and event fields. */
#define OCUTRAX_MISSING_DATA ((int16_t)-32768)
/** Missing-value code of the floating-point records' fields. */
#define OCUTRAX_MISSING_FLOAT (-32768.0f)

/** Done, or nothing to do (also a refusal because of dummy or quiet mode). */
#define OCUTRAX_OK 0
#define OCUTRAX_NO_RESULT 1000 /**< No result or no data yet (pending, or timed out). */
/** Bad argument or index, no such node, not allowed in this state, or nothing to return. */
#define OCUTRAX_BAD_ARGUMENT (-1)
/** Text longer than 219 characters (OCUTRAX_MAX_TEXT), or a missing output buffer. */
#define OCUTRAX_TEXT_TOO_LONG (-3)
/** Link not connected (or not open) for a call that needs the tracker; also a packet over 580
 * bytes. */
#define OCUTRAX_NOT_CONNECTED (-100)
#define OCUTRAX_LINK_NOT_OPEN (-200) /**< Link system not open (open_ocutrax_system). */
/** Connection attempt timed out: no answer within the 2-second handshake. */
#define OCUTRAX_CONNECT_TIMEOUT (-201)
/** The tracker's protocol version is not 3: it accepted, but speaks another protocol. */
#define OCUTRAX_WRONG_VERSION (-202)
#define OCUTRAX_CONNECT_REFUSED (-203) /**< Connection refused by the tracker. */

/* The tracker's own result codes, as a command's result gives them (ocutrax_command_result,
 * ocutrax_timed_command, eyecmd_printf, ocutrax_wait_for_mode_ready): the tracker answers with
 * a positive code and the library hands it on negated. -1 and -3 are also the library's own
 * codes above; a command's result is the tracker's unless the call's text says otherwise. */
/** The tracker's result: no such command. Also the library's OCUTRAX_BAD_ARGUMENT. */
#define OCUTRAX_TRACKER_UNKNOWN_COMMAND (-1)
/** The tracker's result: the command is known but its arguments are malformed. */
#define OCUTRAX_TRACKER_BAD_ARGUMENTS (-2)
/** The tracker's result: not possible in the tracker's current mode (a recording setting while
 * recording, for one). Also the library's OCUTRAX_TEXT_TOO_LONG. */
#define OCUTRAX_TRACKER_WRONG_MODE (-3)
/** The tracker's result: the command did not come from the display computer connected to it. */
#define OCUTRAX_TRACKER_NOT_CONNECTED (-4)
/** The tracker's result: a feature this tracker does not provide. */
#define OCUTRAX_TRACKER_UNAVAILABLE (-5)

/** The longest text sent to the tracker (command, read request, message), in characters. */
#define OCUTRAX_MAX_TEXT 219
#define OCUTRAX_MAX_PACKET 580 /**< The largest datagram of the link, in bytes. */
/** The most data bytes of one node data packet (ocutrax_node_send, ocutrax_node_receive). */
#define OCUTRAX_MAX_NODE_DATA 420

/** Return value of open_ocutrax_system on success: all 16 bits set. */
#define OCUTRAX_OPEN_SUCCESS ((int16_t)-1)

/* Item types of the real-time data stream (ocutrax_get_next_data). Eye events are 1 to 10. */
#define OCUTRAX_START_PARSE 1     /**< Eye event: the tracker starts parsing eye movements. */
#define OCUTRAX_END_PARSE 2       /**< Eye event: the tracker stops parsing eye movements. */
#define OCUTRAX_START_BLINK 3     /**< Eye event: a blink starts (event_record). */
#define OCUTRAX_END_BLINK 4       /**< Eye event: a blink ends, with its start and end times. */
#define OCUTRAX_START_SACCADE 5   /**< Eye event: a saccade starts. */
#define OCUTRAX_END_SACCADE 6     /**< Eye event: a saccade ends, with its velocities. */
#define OCUTRAX_START_FIXATION 7  /**< Eye event: a fixation starts. */
#define OCUTRAX_END_FIXATION 8    /**< Eye event: a fixation ends, with its average position. */
#define OCUTRAX_FIXATION_UPDATE 9 /**< Eye event: the average so far of a fixation going on. */
#define OCUTRAX_BREAK_PARSE 10    /**< Eye event: a break in the parsing of eye movements. */
#define OCUTRAX_MESSAGE_EVENT 24  /**< A message received by the tracker (message_record). */
#define OCUTRAX_BUTTON_EVENT 25   /**< A button pressed or released (value_event_record). */
#define OCUTRAX_INPUT_EVENT 28    /**< The tracker's input port changed (value_event_record). */
/** Data lost: the queue dropped entries (no record) or data packets went missing (an 8-byte
 * value_event_record); reported before the next item. */
#define OCUTRAX_LOST_DATA_EVENT 63
#define OCUTRAX_SAMPLE_TYPE 200 /**< A sample (sample_record). */

/* Bits of a sample's flags word: which eyes and which groups of values it carries. */
#define OCUTRAX_SAMPLE_EYE0 0x8000       /**< The sample carries eye 0 (index 0 of its arrays). */
#define OCUTRAX_SAMPLE_EYE1 0x4000       /**< The sample carries eye 1 (index 1). */
#define OCUTRAX_SAMPLE_FULL_TIME 0x2000  /**< Its time was sent whole, not as a step. */
#define OCUTRAX_SAMPLE_RAW 0x1000        /**< raw_x, raw_y were sent. */
#define OCUTRAX_SAMPLE_REF 0x0800        /**< ref_x, ref_y were sent. */
#define OCUTRAX_SAMPLE_GAZE 0x0400       /**< gaze_x, gaze_y were sent. */
#define OCUTRAX_SAMPLE_RESOLUTION 0x0200 /**< resolution_x, resolution_y were sent. */
#define OCUTRAX_SAMPLE_PUPIL 0x0100      /**< pupil_size was sent. */
#define OCUTRAX_SAMPLE_STATUS 0x0080     /**< status was sent. */
#define OCUTRAX_SAMPLE_INPUT 0x0040      /**< input was sent. */
#define OCUTRAX_SAMPLE_BUTTONS 0x0020    /**< buttons was sent. */
#define OCUTRAX_SAMPLE_EXTRA 0x0010      /**< extra_type and extra_data were sent. */

/* Data selection flags of ocutrax_data_start and ocutrax_data_switch. */
#define OCUTRAX_FILE_SAMPLES 0x0001 /**< The tracker writes samples to its data file. */
#define OCUTRAX_FILE_EVENTS 0x0002  /**< The tracker writes events to its data file. */
#define OCUTRAX_LINK_SAMPLES 0x0004 /**< Samples come over the link and are queued. */
#define OCUTRAX_LINK_EVENTS 0x0008  /**< Events come over the link and are queued. */

/** The data buffer that open_ocutrax_connection asks for, in bytes. */
#define OCUTRAX_STANDARD_QUEUE_SIZE 30000

/** @} */

/* ==== Shared records ======================================================================== */

/** @defgroup records Shared records
 * The records that cross the interface: addresses, times, samples and events, and the data
 * status. Positions and resolutions in the integer records are multiplied by the position
 * prescaler (ocutrax_position_prescaler, 10 unless the tracker says otherwise), velocities by
 * the velocity prescaler; OCUTRAX_MISSING_DATA marks absent values.
 * @{ */

/** One UDP endpoint: IPv4 address (network order), port (network byte order), reserved zero.
 * Two addresses name the same node when address and port are equal. */
typedef struct node_address {
    uint8_t address[4];   /**< IPv4 address, first octet first; 255.255.255.255 broadcasts. */
    uint8_t port[2];      /**< UDP port, most significant byte first. */
    uint8_t reserved[10]; /**< Zero in every address the library builds; never compared. */
} node_address;

/** A node found by a poll: its address and a NUL-terminated name of at most 39 characters. */
typedef struct node_info {
    node_address address; /**< Where the node answers. */
    char name[40];        /**< Its name, NUL-terminated, trailing blanks removed. */
} node_info;

/** Milliseconds since the clock's zero point and microseconds within that millisecond. */
typedef struct micro_time {
    uint32_t msec; /**< Milliseconds since the zero point (as current_time). */
    uint16_t usec; /**< Microseconds within that millisecond, 0 to 999. */
} micro_time;

/** A sample of the real-time stream (type OCUTRAX_SAMPLE_TYPE). Positions and resolutions are
 * multiplied by the position prescaler; OCUTRAX_MISSING_DATA marks absent values. Index 0 is
 * eye 0, index 1 eye 1. */
typedef struct sample_record {
    uint32_t time;          /**< The tracker's time of the sample, in milliseconds. */
    int16_t type;           /**< 200 (OCUTRAX_SAMPLE_TYPE). */
    uint16_t flags;         /**< The eyes and groups it carries: the OCUTRAX_SAMPLE_ bits. */
    int16_t raw_x[2];       /**< Raw position (the tracker's camera units), per eye. */
    int16_t raw_y[2];       /**< Raw position, y, per eye. */
    int16_t ref_x[2];       /**< Reference position (the tracker's own units), per eye. */
    int16_t ref_y[2];       /**< Reference position, y, per eye. */
    uint16_t pupil_size[2]; /**< Pupil size (the tracker's units), per eye. */
    int16_t gaze_x[2];      /**< Gaze on the display, x, in pixels times the prescaler. */
    int16_t gaze_y[2];      /**< Gaze on the display, y, in pixels times the prescaler. */
    int16_t resolution_x;   /**< Pixels per degree at the gaze, x, times the prescaler. */
    int16_t resolution_y;   /**< Pixels per degree at the gaze, y, times the prescaler. */
    uint16_t status;        /**< The tracker's status bits of the sample. */
    uint16_t input;         /**< The tracker's input port. */
    uint16_t buttons;       /**< The button state word: bit n-1 while button n is held. */
    uint16_t extra_type;    /**< Kind of the extra data; its low 4 bits count extra_data. */
    int16_t extra_data[8];  /**< Extra values (as many as extra_type's low 4 bits say). */
} sample_record;

/** An eye-movement event (types 1 to 10). `read` tells which fields the tracker sent; the
 * others hold OCUTRAX_MISSING_DATA (times 0). */
typedef struct event_record {
    uint32_t time;              /**< The event's time: its start, or its end for an end. */
    int16_t type;               /**< OCUTRAX_START_PARSE to OCUTRAX_BREAK_PARSE. */
    uint16_t read;              /**< Bits of the fields the tracker sent. */
    int16_t eye;                /**< 0 or 1; -1 when the tracker named no eye. */
    uint32_t start_time;        /**< When the movement began, tracker milliseconds. */
    uint32_t end_time;          /**< When it ended (ends and updates), tracker milliseconds. */
    int16_t start_ref_x;        /**< Reference position at the start, x. */
    int16_t start_ref_y;        /**< Reference position at the start, y. */
    int16_t start_gaze_x;       /**< Gaze at the start, x (pixels times the prescaler). */
    int16_t start_gaze_y;       /**< Gaze at the start, y. */
    uint16_t start_pupil;       /**< Pupil size at the start. */
    int16_t end_ref_x;          /**< Reference position at the end, x. */
    int16_t end_ref_y;          /**< Reference position at the end, y. */
    int16_t end_gaze_x;         /**< Gaze at the end, x. */
    int16_t end_gaze_y;         /**< Gaze at the end, y. */
    uint16_t end_pupil;         /**< Pupil size at the end. */
    int16_t avg_ref_x;          /**< Average reference position, x. */
    int16_t avg_ref_y;          /**< Average reference position, y. */
    int16_t avg_gaze_x;         /**< Average gaze, x. */
    int16_t avg_gaze_y;         /**< Average gaze, y. */
    uint16_t avg_pupil;         /**< Average pupil size. */
    int16_t avg_velocity;       /**< Average velocity, times the velocity prescaler. */
    int16_t peak_velocity;      /**< Peak velocity, times the velocity prescaler. */
    int16_t start_velocity;     /**< Velocity at the start. */
    int16_t end_velocity;       /**< Velocity at the end. */
    int16_t start_resolution_x; /**< Pixels per degree at the start, x, times the prescaler. */
    int16_t end_resolution_x;   /**< Pixels per degree at the end, x. */
    int16_t start_resolution_y; /**< Pixels per degree at the start, y. */
    int16_t end_resolution_y;   /**< Pixels per degree at the end, y. */
    uint16_t status;            /**< The tracker's status bits of the event. */
} event_record;

/** A message from the data stream (type 24): `length` characters and a NUL. Its size is
 * 8 + length + 1 bytes. */
typedef struct message_record {
    uint32_t time;   /**< When the tracker received the message, tracker milliseconds. */
    int16_t type;    /**< 24 (OCUTRAX_MESSAGE_EVENT). */
    uint16_t length; /**< Characters of text, at most 255. */
    char text[256];  /**< The text and a NUL. */
} message_record;

/** A button, input, data-lost or other event: its time, type and one value. */
typedef struct value_event_record {
    uint32_t time;  /**< The tracker's time of the event (0 for a data-lost report). */
    int16_t type;   /**< OCUTRAX_BUTTON_EVENT, OCUTRAX_INPUT_EVENT, OCUTRAX_LOST_DATA_EVENT, ... */
    uint16_t value; /**< Buttons: the button state word; input: the port; otherwise 0. */
} value_event_record;

/** The floating-point form of a sample; gaze and resolution divided by the position prescaler,
 * so gaze is in display pixels. OCUTRAX_MISSING_FLOAT marks absent values. */
typedef struct float_sample_record {
    uint32_t time;         /**< As sample_record. */
    int16_t type;          /**< 200. */
    uint16_t flags;        /**< As sample_record. */
    float raw_x[2];        /**< Raw position, x, per eye. */
    float raw_y[2];        /**< Raw position, y, per eye. */
    float ref_x[2];        /**< Reference position, x, per eye. */
    float ref_y[2];        /**< Reference position, y, per eye. */
    float pupil_size[2];   /**< Pupil size, per eye. */
    float gaze_x[2];       /**< Gaze, x, in display pixels, per eye. */
    float gaze_y[2];       /**< Gaze, y, in display pixels, per eye. */
    float resolution_x;    /**< Pixels per degree, x. */
    float resolution_y;    /**< Pixels per degree, y. */
    uint16_t status;       /**< As sample_record. */
    uint16_t input;        /**< As sample_record. */
    uint16_t buttons;      /**< As sample_record. */
    uint16_t extra_type;   /**< As sample_record. */
    int16_t extra_data[8]; /**< As sample_record. */
} float_sample_record;

/** The floating-point form of an eye-movement event: positions and resolutions divided by the
 * position prescaler (gaze sent in whole pixels is taken as it is), velocities by the velocity
 * prescaler. */
typedef struct float_event_record {
    uint32_t time;            /**< As event_record. */
    int16_t type;             /**< As event_record. */
    uint16_t read;            /**< As event_record. */
    int16_t eye;              /**< As event_record. */
    uint32_t start_time;      /**< As event_record. */
    uint32_t end_time;        /**< As event_record. */
    float start_ref_x;        /**< Reference position at the start, x. */
    float start_ref_y;        /**< Reference position at the start, y. */
    float start_gaze_x;       /**< Gaze at the start, x, in display pixels. */
    float start_gaze_y;       /**< Gaze at the start, y. */
    float start_pupil;        /**< Pupil size at the start. */
    float end_ref_x;          /**< Reference position at the end, x. */
    float end_ref_y;          /**< Reference position at the end, y. */
    float end_gaze_x;         /**< Gaze at the end, x. */
    float end_gaze_y;         /**< Gaze at the end, y. */
    float end_pupil;          /**< Pupil size at the end. */
    float avg_ref_x;          /**< Average reference position, x. */
    float avg_ref_y;          /**< Average reference position, y. */
    float avg_gaze_x;         /**< Average gaze, x. */
    float avg_gaze_y;         /**< Average gaze, y. */
    float avg_pupil;          /**< Average pupil size. */
    float avg_velocity;       /**< Average velocity. */
    float peak_velocity;      /**< Peak velocity. */
    float start_velocity;     /**< Velocity at the start. */
    float end_velocity;       /**< Velocity at the end. */
    float start_resolution_x; /**< Pixels per degree at the start, x. */
    float end_resolution_x;   /**< Pixels per degree at the end, x. */
    float start_resolution_y; /**< Pixels per degree at the start, y. */
    float end_resolution_y;   /**< Pixels per degree at the end, y. */
} float_event_record;

/** The process-wide status of the data stream and of the link, returned by pointer from
 * ocutrax_data_status. Cleared whole when the link system opens. The record is written by the
 * library's receive thread: read it right after ocutrax_data_status, and change nothing in it. */
typedef struct data_status_record {
    uint32_t block_time;            /**< Time of the last block start or end. */
    int32_t format_marker;          /**< Always 2 once refreshed. */
    uint16_t rate_value;            /**< The tracker's sample rate value of the last block start. */
    uint16_t block_param;           /**< A value of the last sample-block start. */
    uint16_t position_prescaler;    /**< Divisor of integer positions and resolutions. */
    uint16_t velocity_prescaler;    /**< Divisor of integer velocities. */
    uint16_t aux_value_1;           /**< A value the tracker sends with its data. */
    uint16_t aux_value_2;           /**< A value of the block starts, 1 to 10000. */
    uint16_t sample_data_flags;     /**< Data flags of the last sample-block start. */
    uint16_t event_data_flags;      /**< Data flags of the last event-block start. */
    uint16_t event_type_flags;      /**< Event types of the last event-block start. */
    uint8_t in_sample_block;        /**< 1 while a sample block is open. */
    uint8_t in_event_block;         /**< 1 while an event block is open. */
    uint8_t block_eye0;             /**< 1 when the last block start named eye 0. */
    uint8_t block_eye1;             /**< 1 when the last block start named eye 1. */
    uint16_t last_loss_flags;       /**< Kinds of queue entries lost before the last item read. */
    uint16_t last_kind;             /**< Kind code of the last item read. */
    uint16_t last_size;             /**< Size in bytes of the last item read. */
    uint16_t control_decode_failed; /**< 1 when the last read met a block item it could not read. */
    uint16_t new_block;             /**< 1 when the last block item read opened a new block. */
    uint32_t last_time;             /**< Time of the last item read. */
    uint16_t last_type;             /**< Type of the last item read, 0 for none. */
    uint16_t last_flags; /**< flags, read or length of the last sample, event or message. */
    /** The record of the last item decoded (a sample, event, message or value event). */
    union {
        uint8_t bytes[268]; /**< The record's bytes. */
        uint32_t align;     /**< Aligns the record. */
    } current_item;
    uint32_t block_count;        /**< Sample blocks started since the last data reset. */
    uint32_t block_samples;      /**< Samples decoded since the block started. */
    uint32_t block_events;       /**< Events decoded since the block started. */
    uint16_t last_resolution_x;  /**< The last resolution sent in a sample, x. */
    uint16_t last_resolution_y;  /**< The last resolution sent in a sample, y. */
    uint16_t last_pupil_size[2]; /**< The last pupil sizes sent, per eye. */
    uint16_t last_status;        /**< The last status sent in a sample or eye event. */
    uint16_t queued_samples;     /**< Samples in the queue (0 while samples are off). */
    uint16_t queued_events;      /**< Events in the queue (0 while events are off). */
    uint16_t queue_size;         /**< Size of the queue in bytes (1000 before any). */
    uint16_t queue_free;         /**< Free bytes in the queue. */
    uint32_t packet_time;        /**< The tracker's time of the last data packet. */
    uint8_t samples_enabled;     /**< 1 while samples are queued and delivered. */
    uint8_t events_enabled;      /**< 1 while events are queued and delivered. */
    uint16_t eye_word;           /**< Bit 15: eye 0's data available; bit 14: eye 1's. */
    /* Link fields, from the header of the last tracker packet and the connection. */
    uint16_t status_word_16;      /**< Status word at offset 16 of the tracker's last packet. */
    uint16_t status_word_14;      /**< Status word at offset 14 (the tracker's state bits). */
    uint8_t status_flags;         /**< The tracker's status flags; 0x02 while it plays back. */
    uint8_t status_byte_19;       /**< The tracker's status byte of its last packet. */
    uint16_t block_mode_data;     /**< Mode data of the last block start, bit 15 when valid. */
    char self_name[40];           /**< This node's name. */
    node_address self_address;    /**< This node's address. */
    char tracker_name[40];        /**< The tracker's name, from its acceptance. */
    node_address tracker_address; /**< The tracker last connected to. */
    node_address tracker_broadcast_address; /**< Where tracker polls go. */
    node_address remote_broadcast_address;  /**< Where remote polls go. */
    uint16_t poll_kind;      /**< 0 while collecting tracker answers, 1 remote answers. */
    uint16_t poll_count;     /**< Poll answers collected, 0 to 4. */
    node_info poll_table[4]; /**< The answers, in order of arrival. */
} data_status_record;

/** @} */

/* ==== Address and transport ================================================================= */

/** @defgroup address Address and transport
 * The text form of a node address, and the tracker's address.
 * @{ */

/** Parses dotted text ("10.1.1.2") into *address, with port 589, or 4000 when remote is non-zero.
 * Each of the four parts may be decimal, octal (leading 0) or hexadecimal (leading 0x), 0 to
 * 255; one trailing "." is allowed.
 * @param text     the address text, NUL-terminated
 * @param address  receives the address; left untouched on failure (the reserved bytes are never
 *                 written)
 * @param remote   0 for a tracker's port (589), non-zero for a display computer's (4000)
 * @return 0, or -1 for malformed text, or a NULL text or address. */
OCUTRAX_API int16_t text_to_otraxaddr(const char* text, node_address* address, int16_t remote);

/** Sets the tracker address that ocutrax_open connects to, and where messages and time requests
 * go without a connection; port 589. The default is 127.0.0.2, where the simulated tracker
 * listens. Call it before connecting.
 * @param text  the address in dotted form, as text_to_otraxaddr reads it
 * @return 0, or -1 for malformed text (the address stays as it was). */
OCUTRAX_API int16_t set_ocutrax_address(const char* text);

/** @} */

/* ==== Link system and connection ============================================================ */

/** @defgroup connection Link system and connection
 * Opening and closing the link system, connecting to a tracker (or running without one),
 * finding trackers and other display computers, and passing data between nodes.
 * @{ */

/** Opens the link system: binds the UDP socket (port 4000 unless the options say otherwise),
 * starts the receive thread and sets up the data queue. With a non-zero buffer_size it also
 * resets the library's clock (current_time and its kin count from 0 again). Opening an open
 * system applies neither argument again and only resets the connection state.
 * @param buffer_size  bytes of the data queue, 1000 to 60000 (more counts as 60000); 0, or a
 *                     size below 1000, for none (then no samples or events can be read)
 * @param options      an option string such as "remport=4000 eyeport=589 hiprio=15 loprio=1"
 *                     (the local port, the tracker port, the receive thread's active and idle
 *                     priority), or NULL; its settings stay for later opens
 * @return OCUTRAX_OPEN_SUCCESS (all bits set) on success, 0 on failure: a bad option string, no
 *         socket, the port in use, no host name or address, no thread. */
OCUTRAX_API int16_t open_ocutrax_system(uint16_t buffer_size, const char* options);
/** Closes the connection (without telling the tracker), releases the data queue and closes the
 * link system. Does nothing when the system is closed. */
OCUTRAX_API void close_ocutrax_system(void);

/** Connects to the tracker at its address (set_ocutrax_address; 127.0.0.2 by default) as its
 * controlling display computer. A connection already made is closed first. The handshake waits
 * up to 2 seconds. The clock is not reset here (open_ocutrax_system does that).
 * @return 0 connected, -200 link system not open, -201 no answer within 2 seconds, -202 the
 *         tracker's protocol version is not 3, -203 refused, or a socket error number (above
 *         10000) when the request could not be sent. */
OCUTRAX_API int16_t ocutrax_open(void);
/** Connects to the given node as its controlling display computer, as ocutrax_open does.
 * @param node  the tracker's address; the tracker broadcast node (ocutrax_get_node (-1))
 *              connects to whichever tracker accepts first
 * @param busy  non-zero asks the tracker to refuse when another display computer is connected
 * @return as ocutrax_open; -1 for a NULL node. */
OCUTRAX_API int16_t ocutrax_open_node(const node_address* node, int16_t busy);
/** Connects to the tracker at its address as a broadcast listener: this display computer
 * receives the tracker's data and replies while another display computer controls it.
 * @return as ocutrax_open. */
OCUTRAX_API int16_t ocutrax_broadcast_open(void);
/** Runs without a tracker (dummy mode): every link call then succeeds without sending and the
 * tracker's mode is faked. The link system need not be open. Any open or close call ends it.
 * @return 0, or -1 while connected (nothing changes). */
OCUTRAX_API int16_t ocutrax_dummy_open(void);
/** Ends the connection and leaves dummy mode; the key and button queue is emptied.
 * @param send  non-zero tells the tracker (when connected as its controlling display computer
 *              and not in quiet mode)
 * @return 0. */
OCUTRAX_API int16_t ocutrax_close(int16_t send);
/** The state of the connection.
 * @return -1 in dummy mode, 0 closed or not connected (also after the tracker ended the
 *         connection), 1 connected, 2 broadcast listener. */
OCUTRAX_API int16_t ocutrax_is_connected(void);
/** Restricts what is sent, for a program that must not disturb a tracker another one controls.
 * @param level  0 everything is sent; 1 no commands (nor file, playback or image requests);
 *               2 or more nothing at all; negative: as 1, and the level can no longer change
 * @return the previous level. Once a negative level is set every call only reports it. */
OCUTRAX_API int16_t ocutrax_quiet_mode(int16_t level);

/** Broadcasts a poll for trackers on every local network; answers (at most 4) are collected as
 * they arrive, for as long as the program waits: read them with ocutrax_poll_responses and
 * ocutrax_get_node. The table of answers starts again from the first.
 * @return 0 sent, -200 link system not open, or a socket error number. */
OCUTRAX_API int16_t ocutrax_poll_trackers(void);
/** Broadcasts a poll for other display computers running the library, as
 * ocutrax_poll_trackers does for trackers. Every library answers such polls by itself.
 * @return 0 sent, -200 link system not open, or a socket error number. */
OCUTRAX_API int16_t ocutrax_poll_remotes(void);
/** The number of answers to the last poll collected so far.
 * @return 0 to 4; 0 with the link system closed. */
OCUTRAX_API int16_t ocutrax_poll_responses(void);
/** A node by index.
 * @param index  0 this node; -1 the tracker broadcast node ("eye broadcast"); -2 the remote
 *               broadcast node ("rem broadcast"); 1 to ocutrax_poll_responses the answers to
 *               the last poll, in order of arrival
 * @param info   receives the node's address and name; may be NULL
 * @return 0, or -1 for an index with no node (nothing written); 0 with nothing written while
 *         the link system is closed. */
OCUTRAX_API int16_t ocutrax_get_node(int16_t index, node_info* info);
/** Sets this node's name, sent in every connection-control packet from now on; the next open
 * of the link system sets it back to the host's name.
 * @param name  at most 39 characters are kept, trailing blanks removed; NULL empties it */
OCUTRAX_API void ocutrax_set_name(const char* name);
/** The tracker's version, from its last connection acceptance (kept after disconnecting).
 * @param text  receives the version text and its NUL (a buffer of 40 bytes), such as
 *              "OCUTRAX 4.2.0 (simulated)"; may be NULL
 * @return 0 no tracker has accepted yet (text empty); 1 a first-generation tracker (text
 *         "OCUTRAX I"); 2 any later tracker, whose version the text gives. */
OCUTRAX_API int16_t ocutrax_get_tracker_version(char* text);
/** Sends a node data packet to any node, tracker or display computer, connected or not.
 * @param node    the destination (a broadcast node reaches every local network)
 * @param data    the bytes to send
 * @param length  1 to 420 (OCUTRAX_MAX_NODE_DATA)
 * @return 0 sent, -1 for a NULL node or data or a length of 0 or over 420, or a socket error
 *         number; -200 with the link system closed. */
OCUTRAX_API int16_t ocutrax_node_send(const node_address* node, const void* data, uint16_t length);
/** Takes the last node data packet received. Each packet is delivered once; a packet that
 * arrives before the previous one was taken replaces it.
 * @param sender  receives the sender's address; may be NULL
 * @param data    receives the bytes (a buffer of 420 bytes); may be NULL
 * @return the number of bytes taken, or 0 if none is waiting. */
OCUTRAX_API int16_t ocutrax_node_receive(node_address* sender, void* data);

/** @} */

/* ==== Commands, messages and replies ======================================================== */

/** @defgroup commands Commands, messages and replies
 * Commands are lines of the tracker's command language, answered with a result code; messages
 * are lines of text the tracker logs without an answer; read requests ask for a value and time
 * requests for the tracker's clock. Texts are at most 219 characters (OCUTRAX_MAX_TEXT); reply
 * texts at most 199, so reply buffers hold 200 bytes. One command, one read request and one
 * time request are outstanding at a time: a new one replaces the old.
 * @{ */

/** Sends a command to the tracker without waiting for its result; ocutrax_command_result then
 * gives the result (1000 until the tracker answers).
 * @param text  the command, at most 219 characters ("heuristic_filter = ON")
 * @return 0 sent (also in dummy or quiet mode, and for NULL, which sends nothing), -3 longer
 *         than 219 characters, -100 not connected or link system closed, or a socket error
 *         number. */
OCUTRAX_API int16_t ocutrax_send_command(const char* text);
/** The last command's result. Reading does not consume it: it stays until the next command.
 * @return 1000 pending, 0 accepted, negative the tracker's code (OCUTRAX_TRACKER_UNKNOWN_COMMAND
 *         and the four after it); 0 in dummy mode; -100 with the link system closed. */
OCUTRAX_API int16_t ocutrax_command_result(void);
/** Sends a command and waits for its result.
 * @param timeout_ms  how long to wait for the result, in milliseconds
 * @param text        the command, at most 219 characters
 * @return the command's result as ocutrax_command_result gives it, or 1000 when none arrived in
 *         time (a late result still reaches ocutrax_command_result); -1 at once for a NULL
 *         text, in every mode; errors as ocutrax_send_command; 0 at once in dummy or quiet
 *         mode, -100 with the link system closed. */
OCUTRAX_API int16_t ocutrax_timed_command(uint32_t timeout_ms, const char* text);
/** Formats a command (printf conventions), sends it and waits up to 1000 ms for its result.
 * @param format  the printf format of the command, then its arguments
 * @return as ocutrax_timed_command: 0 accepted, negative the tracker's code, 1000 no answer in
 *         time, -3 longer than 219 characters, -100 not connected, a socket error number; -1
 *         at once for a NULL format or one that cannot be formatted. */
OCUTRAX_API int16_t eyecmd_printf(const char* format, ...);
/** Sends a message to the tracker, which logs it (in its data file while one is open, and in
 * the data stream while recording). Without a connection the message still goes to the
 * tracker's address (set_ocutrax_address).
 * @param text  the message, at most 219 characters
 * @return 0 sent (also in dummy mode, at quiet level 2 or more, and for NULL), -3 longer than
 *         219 characters, -100 with the link system closed, or a socket error number. */
OCUTRAX_API int16_t ocutrax_send_message(const char* text);
/** Formats a message (printf conventions) and sends it as ocutrax_send_message does.
 * @param format  the printf format of the message, then its arguments
 * @return as ocutrax_send_message; -3 when the formatted text is longer than 199 characters
 *         (nothing is sent), -1 when the format cannot be formatted. */
OCUTRAX_API int16_t eyemsg_printf(const char* format, ...);
/** Sends a message to any node, tracker or display computer.
 * @param node  the destination
 * @param text  the message, at most 219 characters
 * @return as ocutrax_send_message; -100 with the link system closed, -1 for a NULL node. */
OCUTRAX_API int16_t ocutrax_node_send_message(const node_address* node, const char* text);
/** Asks the tracker for a value ("display_coords", "sample_rate", ...); ocutrax_read_reply
 * gives the answer once it arrives.
 * @param text  the name of the value, at most 219 characters
 * @return 0 sent (also in dummy mode, at quiet level 2 or more, and for NULL), -3 too long,
 *         -100 not connected, or a socket error number. */
OCUTRAX_API int16_t ocutrax_read_request(const char* text);
/** Copies the answer to the last read request. The answer stays until the next read request.
 * @param buffer  receives the answer's text and its NUL (a buffer of 200 bytes); untouched while
 *                no answer has arrived
 * @return 0 copied, 1000 not yet (also in dummy mode and with the link system closed), -3 for a
 *         NULL buffer. */
OCUTRAX_API int16_t ocutrax_read_reply(char* buffer);
/** Asks the connected tracker (without a connection: the tracker's address) for its clock;
 * ocutrax_read_time gives the answer once it arrives.
 * @return 0 sent (also in dummy mode and at quiet level 2 or more), -100 with the link system
 *         closed, or a socket error number. */
OCUTRAX_API int16_t ocutrax_request_time(void);
/** Asks any node for its clock, as ocutrax_request_time does.
 * @param node  the node to ask
 * @return as ocutrax_request_time; -1 for a NULL node. */
OCUTRAX_API int16_t ocutrax_node_request_time(const node_address* node);
/** The tracker's clock from the answer to the last time request.
 * @return the tracker's time in milliseconds (unsigned 32-bit); 0 while no answer has arrived,
 *         in dummy mode and with the link system closed. */
OCUTRAX_API uint32_t ocutrax_read_time(void);
/** Copies the text of the tracker's last command reply (whether or not it answered the last
 * command): the tracker says there what was wrong with a refused command.
 * @param buffer  receives the text and its NUL (a buffer of 200 bytes)
 * @return the text's length; 0 in dummy mode or with the link system closed (nothing written);
 *         -3 for a NULL buffer. */
OCUTRAX_API int16_t ocutrax_last_message(char* buffer);

/** @} */

/* ==== Tracker modes and setup control ======================================================= */

/** @defgroup modes Tracker modes and setup control
 * The tracker's mode, the wait for a commanded mode change, and the calls that start setup,
 * return to idle, accept targets and run a drift correction. The calls that send a command
 * return when it is sent, with ocutrax_send_command's codes (0 sent, also in dummy or quiet
 * mode; -100 not connected; a socket error number); ocutrax_wait_for_mode_ready then waits for
 * the tracker to take it. In dummy mode the library fakes the tracker's mode: idle after
 * ocutrax_abort, setup menu after ocutrax_start_setup, recording after ocutrax_data_start.
 * @{ */

/** The tracker's mode as a word of bits: 0x0001 idle, 0x0002 in setup, 0x0004 recording, 0x0008
 * calibration target shown, 0x0010 drift correction, 0x0020 camera image, 0x0040 user menu,
 * 0x0100 playback, 0x4000 not connected. Calibration and validation give 0x000A, drift
 * correction 0x001A, the camera image 0x0022.
 * @return the mode word; 0x4000 when neither connected nor in dummy mode. */
OCUTRAX_API int16_t ocutrax_current_mode(void);
/** The tracker's mode number, from the header of its last packet. The simulated tracker uses
 * 1 idle, 2 camera image, 3 setup menu, 4 file transfer, 5 to 7 user menus, 9 playback,
 * 10 recording to its file only, 11 calibration, 12 validation, 13 drift correction,
 * 14 recording with link data.
 * @return the mode number; -1 after the tracker ended the connection; 0 with the link system
 *         closed. */
OCUTRAX_API int16_t ocutrax_tracker_mode(void);
/** Whether the tracker is in setup (its setup menu, camera image or a calibration).
 * @return 2 while in setup, else 0 (also with the link system closed). */
OCUTRAX_API int16_t ocutrax_in_setup(void);
/** Waits for the tracker to accept the last command and complete the mode change it caused (the
 * mode-change flag of the tracker's packets falls).
 * @param max_wait_ms  the longest wait in milliseconds; 0 returns the ready flag at once without
 *                     consuming it
 * @return 1 ready, 0 timed out, -1 the connection was lost after the command was accepted, -100
 *         not connected (also when the connection is lost before), or the command's negative
 *         result (the tracker refused it); 1 in dummy mode. */
OCUTRAX_API int16_t ocutrax_wait_for_mode_ready(uint32_t max_wait_ms);
/** Returns the tracker to idle by sending "set_idle_mode".
 * @return as ocutrax_send_command; 0 in quiet mode. */
OCUTRAX_API int16_t ocutrax_abort(void);
/** Leaves real-time priority (end_realtime_mode), returns the tracker to idle and waits up to
 * 500 ms for it.
 * @return as ocutrax_wait_for_mode_ready (500): 1 idle, 0 timed out, -100 not connected, .... */
OCUTRAX_API int16_t set_offline_mode(void);
/** Puts the tracker into its setup menu by sending "setup_menu_mode".
 * @return as ocutrax_send_command. */
OCUTRAX_API int16_t ocutrax_start_setup(void);
/** Accepts the calibration or drift-correction target shown, by sending
 * "accept_target_fixation".
 * @return as ocutrax_send_command. */
OCUTRAX_API int16_t ocutrax_accept_trigger(void);
/** Starts a drift correction: sends the target's position ("drift_correction_targets = x y"),
 * then "start_drift_correction data=0,0,0,0". Any pending calibration result is dropped; the
 * outcome arrives as the calibration result (ocutrax_cal_result).
 * @param x  the target's x in display coordinates
 * @param y  the target's y in display coordinates
 * @return as ocutrax_send_command, for the start command. */
OCUTRAX_API int16_t ocutrax_driftcorr_start(int16_t x, int16_t y);
/** Applies the last drift correction, by sending "apply_last_drift_correction 1.0".
 * @return as ocutrax_send_command. */
OCUTRAX_API int16_t ocutrax_apply_driftcorr(void);
/** The pending result of a calibration, validation or drift correction, delivered once.
 * @return the tracker's result code (0 done; the simulated tracker gives 27 for an abort by
 *         Escape), then 1000 until the next; 1000 in dummy mode; 27 with the link system
 *         closed. */
OCUTRAX_API int16_t ocutrax_cal_result(void);
/** Copies the text that came with the last calibration result.
 * @param buffer  receives the text and its NUL (a buffer of 100 bytes); may be NULL
 * @return the text's length. */
OCUTRAX_API int16_t ocutrax_cal_message(char* buffer);
/** The calibration target the tracker shows.
 * @param x  receives the target's x in display coordinates; may be NULL
 * @param y  receives its y; may be NULL
 * @return 1 while a target is shown, else 0; 0 with nothing written while the link system is
 *         closed. */
OCUTRAX_API int16_t ocutrax_target_check(int16_t* x, int16_t* y);
/** The operator's latest selection in the tracker's user menu.
 * @return the selection if one arrived since the last call (of several, only the latest), else
 *         0; 0 in dummy mode and with the link system closed. */
OCUTRAX_API int16_t ocutrax_user_menu_selection(void);
/** The divisor of the tracker's integer positions and resolutions (the records' gaze is pixels
 * times this).
 * @return the prescaler, 10 unless the tracker sent another; 10 in dummy mode or with the link
 *         system closed. */
OCUTRAX_API int16_t ocutrax_position_prescaler(void);

/** @} */

/* ==== Real-time data ======================================================================== */

/** @defgroup data Real-time data
 * Switching the tracker's samples and events on and off, and reading them. While the tracker
 * records with link data on, the library's receive thread queues every sample and event in
 * arrival order; the program takes them one by one (ocutrax_get_next_data) or reads only the
 * newest sample (ocutrax_newest_sample). A full queue drops its oldest items, and one
 * OCUTRAX_LOST_DATA_EVENT says so before the next item. With the link system closed the
 * readers return 0 (or -1 where the call says so) and read nothing.
 * @{ */

/** Switches link data on and starts recording: sends "lock_record_exit = YES" (lock non-zero) or
 * "= NO", empties the queue, enables samples and events by flag bits 2 and 3 and sends
 * "start_recording break data = a,b,c,d" with the four flag bits as digits. Returns when the
 * command is sent; ocutrax_wait_for_mode_ready waits for the tracker to record.
 * @param flags  OCUTRAX_FILE_SAMPLES, OCUTRAX_FILE_EVENTS, OCUTRAX_LINK_SAMPLES and
 *               OCUTRAX_LINK_EVENTS, or-ed
 * @param lock   non-zero: an operator abort at the tracker shows its user menu instead of ending
 *               the recording
 * @return as ocutrax_send_command for the start command: 0 sent (also in dummy or quiet mode),
 *         -100 not connected or link system closed, or a socket error number. */
OCUTRAX_API int16_t ocutrax_data_start(uint16_t flags, int16_t lock);
/** Disables samples and events and stops the tracker (ocutrax_abort).
 * @return as ocutrax_abort. */
OCUTRAX_API int16_t ocutrax_data_stop(void);
/** Plays the last recording back over the link: returns the tracker to idle, empties the queue,
 * enables samples and events and sends "start_playback". The items then arrive as in a
 * recording; the readers ask the tracker for more as the queue runs low.
 * @return -100 when not connected as the controlling display computer (also as a broadcast
 *         listener or in quiet mode; nothing changes), else as ocutrax_send_command. */
OCUTRAX_API int16_t ocutrax_playback_start(void);
/** Ends playback: disables samples and events, empties the queue and sends "abort_playback".
 * @return as ocutrax_playback_start. */
OCUTRAX_API int16_t ocutrax_playback_stop(void);
/** Resets the data stream's state: the block state, the newest sample, the loss report and the
 * prescalers (10). Does nothing with the link system closed.
 * @param clear  non-zero also empties the queue
 * @return 0. */
OCUTRAX_API int16_t ocutrax_reset_data(int16_t clear);
/** Changes which kinds are queued and delivered, keeping what is queued.
 * @param flags  OCUTRAX_LINK_SAMPLES and OCUTRAX_LINK_EVENTS, or-ed (the other bits are not
 *               read)
 * @return 0. */
OCUTRAX_API int16_t ocutrax_data_switch(uint16_t flags);
/** The data status record, refreshed. It is one process-wide record that the receive thread
 * updates; read it at once.
 * @return a pointer to the record, never NULL. */
OCUTRAX_API data_status_record* ocutrax_data_status(void);
/** How many items are queued.
 * @param samples  non-zero counts the queued samples
 * @param events   non-zero counts the queued events
 * @return the count asked for; 0 in dummy mode or with the link system closed. */
OCUTRAX_API int16_t ocutrax_data_count(int16_t samples, int16_t events);
/** Takes the oldest queued item.
 * @param buffer  receives the item's record (a buffer of 268 bytes: sample_record,
 *                event_record, message_record or value_event_record by the type); may be NULL,
 *                and the item is still taken
 * @return its type: OCUTRAX_SAMPLE_TYPE (200), an eye event (1 to 10), 24, 25, 28, or
 *         OCUTRAX_LOST_DATA_EVENT (63; without a record when the queue dropped items); 0 when
 *         none is queued, in dummy mode or with the link system closed. */
OCUTRAX_API int16_t ocutrax_get_next_data(void* buffer);
/** Copies the item last taken again.
 * @param buffer  receives its record (268 bytes); may be NULL
 * @return its type, 0 if none; 1000 in dummy mode, -1 with the link system closed. */
OCUTRAX_API int16_t ocutrax_get_last_data(void* buffer);
/** The newest sample, independent of the queue: for gaze-contingent displays.
 * @param buffer  receives the sample; may be NULL (the newest flag is still cleared)
 * @return 1 new since the last call, 0 not new, -1 none yet (also in dummy mode and with the
 *         link system closed). */
OCUTRAX_API int16_t ocutrax_newest_sample(sample_record* buffer);
/** Takes queued items until a sample; the events taken on the way are dropped.
 * @param buffer  receives the sample; may be NULL
 * @return 1 with the sample copied, 0 when no sample is queued (also in dummy mode and with the
 *         link system closed). */
OCUTRAX_API int16_t ocutrax_get_sample(sample_record* buffer);
/** The eyes in the data, from the last data packet.
 * @return 0 eye 0 only, 1 eye 1 only, 2 both, -1 not known yet (the last known answer while a
 *         packet names none); 2 in dummy mode, -1 with the link system closed. */
OCUTRAX_API int16_t ocutrax_eye_available(void);
/** The data flags of the last sample-block start: the eyes and groups the samples carry.
 * @return the flags (OCUTRAX_SAMPLE_ bits); -1 in dummy mode, 0 with the link system closed. */
OCUTRAX_API int16_t ocutrax_sample_data_flags(void);
/** The data flags of the last event-block start.
 * @return the flags; -1 in dummy mode, 0 with the link system closed. */
OCUTRAX_API int16_t ocutrax_event_data_flags(void);
/** The event types sent, from the last event-block start.
 * @return the type flags; -1 in dummy mode, 0 with the link system closed. */
OCUTRAX_API int16_t ocutrax_event_type_flags(void);
/** Whether a data block is open (the blocks open as the items are read).
 * @param samples  non-zero asks about the sample block
 * @param events   non-zero asks about the event block
 * @return 1 when a block asked about is open, else 0; 1 in dummy mode, 0 with the link system
 *         closed. */
OCUTRAX_API int16_t ocutrax_in_data_block(int16_t samples, int16_t events);
/** Reads (and drops) queued items until the blocks asked for are open.
 * @param max_wait  the longest wait in milliseconds
 * @param samples   non-zero waits for the sample block
 * @param events    non-zero waits for the event block
 * @return 1 open (at once when neither is asked for), 0 on time-out (at once for a wait of 0,
 *         and with the link system closed), -100 not connected; 1 in dummy mode. */
OCUTRAX_API int16_t ocutrax_wait_for_block_start(uint32_t max_wait, int16_t samples,
                                                 int16_t events);
/** Waits until data of a kind asked for is queued; nothing is taken.
 * @param max_wait  the longest wait in milliseconds
 * @param samples   non-zero waits for samples
 * @param events    non-zero waits for events
 * @return 1 queued, 0 on time-out (at once for a wait of 0), -100 not connected; 1 in dummy
 *         mode. */
OCUTRAX_API int16_t ocutrax_wait_for_data(uint32_t max_wait, int16_t samples, int16_t events);
/** The item last taken, as a float record for samples and eye events; other items (messages of
 * up to 264 bytes included) are copied unchanged.
 * @param buffer  receives a float_sample_record, a float_event_record or the item's record (a
 *                buffer of 268 bytes); may be NULL
 * @return its type, or 0 when none has been taken. */
OCUTRAX_API int16_t ocutrax_get_float_data(void* buffer);
/** The newest sample as a float record, as ocutrax_newest_sample gives it.
 * @param buffer  receives the sample; may be NULL
 * @return 1 new since the last call, 0 not new, -1 none. */
OCUTRAX_API int16_t ocutrax_newest_float_sample(float_sample_record* buffer);
/** The tracker's mode data of the last block start. What the values mean is the tracker's: the
 * simulated tracker sends tracking mode 1, its heuristic filter (1 on) and its eyes (1 eye 0,
 * 2 eye 1, 3 both).
 * @param sample_rate  receives the block's rate value divided by 10; may be NULL
 * @param crmode       receives bits 8 to 11 of the mode data; may be NULL
 * @param file_filter  receives bits 4 to 7; may be NULL
 * @param link_filter  receives bits 0 to 3; may be NULL
 * @return 0, or -1 when the block start carried none (nothing written). */
OCUTRAX_API int16_t ocutrax2_mode_data(int16_t* sample_rate, int16_t* crmode, int16_t* file_filter,
                                       int16_t* link_filter);

/** @} */

/* ==== Priority ============================================================================== */

/** @defgroup priority Priority
 * The process's priority class and the calling thread's priority, in Windows levels. A level
 * the system refuses (a user without the right to real-time scheduling, say) leaves the
 * previous one in force, silently.
 * @{ */

/** Sets the calling thread's priority.
 * @param priority  a Windows level: -15 idle, -2 lowest, -1 below normal, 0 normal, 1 above
 *                  normal, 2 highest, 15 time-critical; -7 to 6 also in the real-time class
 * @return 1 when the level is a valid one (it is then in force where the system allows it),
 *         0 for any other level. */
OCUTRAX_API int16_t set_application_priority(int32_t priority);
/** Leaves real-time mode (begin_realtime_mode): high priority class with the calling thread
 * above normal. The same call as set_high_priority; it does not return to normal priority. */
OCUTRAX_API void end_realtime_mode(void);
/** High priority class with the calling thread above normal; the same call as
 * end_realtime_mode. */
OCUTRAX_API void set_high_priority(void);
/** Normal priority class with the calling thread at normal priority. */
OCUTRAX_API void set_normal_priority(void);

/** @} */

/* ==== Clock ================================================================================= */

/** @defgroup clock Clock
 * The library's one clock, in milliseconds and microseconds from a zero point, from a monotonic
 * high-resolution counter. Opening the link system with a data queue moves the zero point to
 * that moment: open_ocutrax_system with a non-zero buffer size, and so open_ocutrax_connection,
 * reset the clock, and times read before are not comparable with times read after. Opening an
 * open link system, ocutrax_open and the other connection calls leave it alone;
 * ocutrax_reset_clock moves it on request. The clock may be read from any thread.
 * @{ */

/** Moves the clock's zero point to now.
 * @param enable  non-zero resets the clock; 0 does nothing
 * @return 0. */
OCUTRAX_API int16_t ocutrax_reset_clock(int16_t enable);
/** Milliseconds since the clock's zero point (the last reset; see the clock's notes: opening
 * the link system resets it).
 * @return the milliseconds, unsigned 32-bit; they wrap after 2^32 (49.7 days). */
OCUTRAX_API uint32_t current_time(void);
/** Microseconds since the clock's zero point (opening the link system resets it).
 * @return the microseconds, unsigned 32-bit; they wrap after 2^32 (about 71.6 minutes). */
OCUTRAX_API uint32_t current_usec(void);
/** Milliseconds since the clock's zero point, with the microseconds within that millisecond,
 * both from one reading of the counter.
 * @param time  receives the milliseconds and the microseconds within them; may be NULL
 * @return the milliseconds, as current_time would give them at the same instant. */
OCUTRAX_API uint32_t current_micro(micro_time* time);
/** Waits for at least the given milliseconds, polling the clock without sleeping; no window
 * messages are processed meanwhile (pump_delay does that).
 * @param milliseconds  how long to wait
 * @return the milliseconds waited: the count asked for, or slightly more. */
OCUTRAX_API uint32_t msec_delay(uint32_t milliseconds);

/** @} */

/* ==== Connection routines and real-time mode ================================================ */

/** @defgroup routines Connection routines and real-time mode
 * The one-call wrappers with which an experiment starts and ends its use of the tracker, the
 * library's error box and version, and real-time mode.
 * @{ */

/** Opens the link system with the standard queue (OCUTRAX_STANDARD_QUEUE_SIZE, 30000 bytes),
 * which resets the library's clock, raises the calling thread above normal priority, and
 * connects. A failure is shown in an error box (alert_printf: "Connection timed out",
 * "Cannot initialize link", ...) and the link system stays open: call
 * close_ocutrax_connection in any case.
 * @param mode  0 connects to the tracker (ocutrax_open); positive runs without a tracker
 *              (ocutrax_dummy_open); negative only opens the link system
 * @return 0, or -1 after showing the error box. */
OCUTRAX_API int16_t open_ocutrax_connection(int16_t mode);
/** Takes the tracker offline (set_offline_mode), closes its data file ("close_data_file"),
 * waits 400 ms while pumping window messages, disconnects telling the tracker, closes the link
 * system and returns the calling thread to normal priority. In dummy mode or without a
 * connection the tracker's steps are skipped; without an open_ocutrax_connection before, it
 * does nothing. */
OCUTRAX_API void close_ocutrax_connection(void);
/** Shows a formatted error in a blocking box captioned "Error", with the alert sound; the text
 * also goes to standard error. Without a display (the headless backend) the box is acknowledged
 * at once.
 * @param format  the printf format of the text (at most 151 characters are shown), then its
 *                arguments
 * @return 1 once the user acknowledged the box, 0 when none could be shown. */
OCUTRAX_API int32_t alert_printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
/** Copies the library's version text.
 * @param buffer  receives "Version 2.10" and its NUL (13 bytes); may be NULL */
OCUTRAX_API void ocutrax_dll_version(char* buffer);
/** Raises the process to real-time priority and settles for delay milliseconds: pending drawing
 * is flushed and the application's windows are serviced during all but the last 20 ms.
 * end_realtime_mode leaves the mode.
 * @param delay  the milliseconds from the call's start to its return (at least about 40 ms
 *               pass whatever is asked)
 * @return the milliseconds since the call began. */
OCUTRAX_API uint32_t begin_realtime_mode(uint32_t delay);

/** @} */

/* ==== Recording routines ==================================================================== */

/** @defgroup recording Recording routines
 * The routines around each trial: the tracker's data file opened once per experiment and closed
 * at its end, and for each trial start_recording, then check_recording (or check_record_exit)
 * polled during the trial, then stop_recording. Every exit from recording leaves real-time
 * priority (end_realtime_mode) before it waits for the tracker.
 *
 * start_recording, check_recording, check_record_exit and the record-abort menu share their
 * codes:
 * - 0 (OCUTRAX_RECORDING_OK): recording goes on (also dummy mode, where nothing is sent);
 * - 1 and 2 (OCUTRAX_RECORD_SELECTION_2, _3): the operator chose selection 2 or 3 of the
 *   tracker's user menu;
 * - 3 (OCUTRAX_RECORD_ENDED): no connection, the terminate key, or selection 4 (the tracker is
 *   then returned to idle);
 * - -1 (OCUTRAX_RECORDING_STOPPED): the tracker stopped recording without its user menu, or the
 *   recording did not start in time;
 * - any other value: a command error of ocutrax_data_start, passed on.
 *
 * The record-abort menu: when the operator interrupts a recording at the tracker, the tracker
 * shows its user menu and check_recording (or check_record_exit) sends "heuristic_filter = ON"
 * and the message "TRIAL ABORTED" and runs the menu: the experiment window is hidden
 * (record_abort_hide), every key typed on the display computer goes to the tracker, the
 * calibration targets are shown while the tracker shows them (target_mode_display) and the camera
 * image while it is in its camera image mode (image_mode_display); when the tracker is neither
 * in a menu nor in setup, "display_user_menu 1" brings its menu back. The menu has no time
 * limit: it ends with the operator's selection 2, 3 or 4, the terminate key, or the lost
 * connection.
 * @{ */

#define OCUTRAX_RECORDING_OK 0         /**< Recording goes on (or dummy mode). */
#define OCUTRAX_RECORD_SELECTION_2 1   /**< The operator chose selection 2 of the user menu. */
#define OCUTRAX_RECORD_SELECTION_3 2   /**< The operator chose selection 3 of the user menu. */
/** No connection, the terminate key, or the operator's selection 4 of the user menu. */
#define OCUTRAX_RECORD_ENDED 3
/** Recording stopped without the user menu, or it did not start in time. */
#define OCUTRAX_RECORDING_STOPPED (-1)
/** The longest data file name that open_data_file takes, in characters. */
#define OCUTRAX_MAX_DATA_FILE_NAME 82

/** Opens the tracker's data file, into which it writes the messages it receives and what it
 * records until the file is closed, by the command "open_data_file 'NAME'", waiting up to 10 s
 * for its answer. The name travels between single quotes in the command, so a name that holds a
 * quote (' or ") or a control character, or is longer than OCUTRAX_MAX_DATA_FILE_NAME, is refused
 * and nothing is sent.
 * @param name  the file's name on the tracker (the simulated tracker keeps its last path
 *              component)
 * @return 0 done (also in dummy mode), 1000 no answer within 10 s, the tracker's negated code
 *         (OCUTRAX_TRACKER_WRONG_MODE while recording, ...), -100 not connected, or
 *         OCUTRAX_FILE_NAME_REFUSED for a missing name or one the command cannot carry. */
OCUTRAX_API int16_t open_data_file(const char* name);
/** Closes the tracker's data file ("close_data_file"), waiting up to 10 s for the answer.
 * @return 0 done (also in dummy mode, and when no file was open), 1000 no answer within 10 s,
 *         the tracker's negated code, or -100 not connected. */
OCUTRAX_API int16_t close_data_file(void);
/** Starts recording and waits until it really runs: the data start (ocutrax_data_start with the
 * four flags and the record exit locked, so that an operator's abort shows the user menu), up
 * to 500 ms for the tracker to enter its recording mode, then, when link data is asked for, up
 * to 300 ms for the first samples and events to be queued; a recording whose data does not come
 * is stopped.
 * @param file_samples  non-zero: the tracker writes samples to its data file
 * @param file_events   non-zero: the tracker writes events to its data file
 * @param link_samples  non-zero: samples come over the link, are queued, and are waited for
 * @param link_events   non-zero: events come over the link, are queued, and are waited for
 * @return 0 recording (at once in dummy mode, without sending anything), 3 not connected, -1 the
 *         tracker did not record within 500 ms or the data did not come within 300 ms, a code of
 *         the record-abort menu, or the data start's error (-100, a socket error number). */
OCUTRAX_API int16_t start_recording(int16_t file_samples, int16_t file_events,
                                    int16_t link_samples, int16_t link_events);
/** Checks that the tracker still records. When it shows its user menu (the operator aborted the
 * recording), runs the record-abort menu; when it stopped otherwise, returns it to idle.
 * @return 0 recording (also in dummy mode), the record-abort menu's code (1, 2 or 3), 3 not
 *         connected, or -1 the tracker stopped recording without its user menu. */
OCUTRAX_API int16_t check_recording(void);
/** Leaves real-time priority and, when the tracker shows its user menu, runs the record-abort
 * menu; for the end of a trial whose recording has stopped.
 * @return 0, or the record-abort menu's code (1, 2 or 3). */
OCUTRAX_API int16_t check_record_exit(void);
/** Stops recording: leaves real-time priority, sends "heuristic_filter = ON", returns the
 * tracker to idle and waits up to 500 ms for it.
 * @return as ocutrax_wait_for_mode_ready (500): 1 idle, 0 timed out, -100 not connected, ...;
 *         1 in dummy mode. */
OCUTRAX_API int16_t stop_recording(void);
/** Hides what the experiment window shows, as the record-abort menu does when it begins: the
 * record-abort hide hook (set_record_abort_hide_hook) when it is set and does the step, else the
 * window brought forward and cleared to the calibration background colour.
 * @return the hook's result when it did the step, else 0. */
OCUTRAX_API int16_t record_abort_hide(void);

/** @} */

/* ==== Platform: windows, bitmaps and pictures =============================================== */

/** @defgroup platform Platform: windows, bitmaps and pictures
 * The windows, message queues, keyboard, screen and bitmaps of the library's platform layer,
 * through which an experiment program makes its window and stimuli on Linux. The display
 * backend is chosen by the environment variable OCUTRAX_DISPLAY: "sdl" (a real window),
 * "headless" (an in-memory screen) or "auto" (the default: sdl when a display is reachable).
 * @{ */

/** A window of the platform layer; NULL is no window. Opaque: a stale or made-up handle is
 * refused, never followed. */
typedef struct ocutrax_window_handle* ocutrax_window;
/** A device context: something to draw into (a window, the screen or a bitmap). */
typedef struct ocutrax_dc_handle* ocutrax_dc;
/** A bitmap of the platform layer. */
typedef struct ocutrax_bitmap_handle* ocutrax_bitmap;
/** A palette of the platform layer (8-bit screens). */
typedef struct ocutrax_palette_handle* ocutrax_palette;

/** A window procedure: receives the messages dispatched to its window and returns its result
 * for the message. */
typedef intptr_t (*ocutrax_window_proc)(ocutrax_window window, uint32_t message, uintptr_t wparam,
                                        intptr_t lparam);

/** One message of the calling thread's queue. */
typedef struct ocutrax_message {
    ocutrax_window window; /**< The window it is for; NULL for a message to the thread. */
    uint32_t message;      /**< The message number (WM_KEYDOWN, ...). */
    uintptr_t wparam;      /**< Its first parameter (the virtual key, the character, ...). */
    intptr_t lparam;       /**< Its second parameter (bit 30: the key was already down). */
    uint32_t time;         /**< When it was posted, in milliseconds. */
} ocutrax_message;

/* Message numbers. */
#define WM_DESTROY 0x0002    /**< The window is being destroyed. */
#define WM_CLOSE 0x0010      /**< The user asks to close the window. */
#define WM_QUIT 0x0012       /**< The thread's message loop should end. */
#define WM_KEYFIRST 0x0100   /**< The first keyboard message number. */
#define WM_KEYDOWN 0x0100    /**< A key went down (wparam: its virtual key). */
#define WM_KEYUP 0x0101      /**< A key went up. */
#define WM_CHAR 0x0102       /**< A character was typed (wparam: the character). */
#define WM_SYSKEYDOWN 0x0104 /**< A key went down with Alt held. */
#define WM_SYSKEYUP 0x0105   /**< A key went up with Alt held. */
#define WM_KEYLAST 0x0108    /**< The last keyboard message number. */
#define WM_COMMAND 0x0111    /**< A command from a control or a menu. */
#define WM_MOUSEMOVE 0x0200  /**< The mouse moved. */
#define WM_USER 0x0400       /**< The first message number free for the application. */

/* Virtual keys ('0'-'9' and 'A'-'Z' are their characters). */
#define VK_BACK 0x08    /**< Backspace. */
#define VK_TAB 0x09     /**< Tab. */
#define VK_RETURN 0x0D  /**< Enter. */
#define VK_SHIFT 0x10   /**< Shift. */
#define VK_CONTROL 0x11 /**< Ctrl. */
#define VK_MENU 0x12    /**< Alt. */
#define VK_ESCAPE 0x1B  /**< Escape. */
#define VK_SPACE 0x20   /**< Space. */
#define VK_PRIOR 0x21   /**< Page Up. */
#define VK_NEXT 0x22    /**< Page Down. */
#define VK_END 0x23     /**< End. */
#define VK_HOME 0x24    /**< Home. */
#define VK_LEFT 0x25    /**< Cursor left. */
#define VK_UP 0x26      /**< Cursor up. */
#define VK_RIGHT 0x27   /**< Cursor right. */
#define VK_DOWN 0x28    /**< Cursor down. */
#define VK_INSERT 0x2D  /**< Insert. */
#define VK_DELETE 0x2E  /**< Delete. */
#define VK_F1 0x70      /**< F1 (F2 to F12 follow in order). */
#define VK_F10 0x79     /**< F10. */
#define VK_F12 0x7B     /**< F12. */

/** Creates a visible, enabled window of the calling thread at the given screen rectangle; it
 * becomes the foreground window.
 * @param title   the window's title; may be NULL
 * @param left    the left edge on the screen
 * @param top     the top edge
 * @param width   the width in pixels, above 0
 * @param height  the height in pixels, above 0
 * @param proc    the procedure that receives its messages; may be NULL
 * @return the window, or NULL for a size of 0 or less, or for a rectangle whose right or
 *         bottom edge would lie beyond the 32-bit coordinates. */
OCUTRAX_API ocutrax_window platform_create_window(const char* title, int32_t left, int32_t top,
                                                  int32_t width, int32_t height,
                                                  ocutrax_window_proc proc);
/** Destroys a window and the windows it owns.
 * @param window  the window
 * @return 0, or -1 for a handle that is not a window. */
OCUTRAX_API int16_t platform_destroy_window(ocutrax_window window);
/** Posts a message to a window's thread.
 * @param window   the window; NULL posts to the calling thread
 * @param message  the message number
 * @param wparam   its first parameter
 * @param lparam   its second parameter
 * @return 0, or -1 for a handle that is not a window. */
OCUTRAX_API int16_t platform_post_message(ocutrax_window window, uint32_t message, uintptr_t wparam,
                                          intptr_t lparam);
/** Takes or looks at the oldest message of the calling thread without waiting.
 * @param message  receives the message
 * @param first    the lowest message number wanted (0 and 0: any)
 * @param last     the highest message number wanted
 * @param remove   non-zero takes the message off the queue
 * @return 1 when one was found, else 0 (also for a NULL message). */
OCUTRAX_API int16_t platform_peek_message(ocutrax_message* message, uint32_t first, uint32_t last,
                                          int16_t remove);
/** Posts the character message (WM_CHAR) of a key-down, as the keyboard's state makes it.
 * @param message  a message taken with platform_peek_message
 * @return 1 if a character was posted, else 0. */
OCUTRAX_API int16_t platform_translate_message(const ocutrax_message* message);
/** Hands a message to its window's procedure.
 * @param message  the message
 * @return the procedure's result (0 if there is none). */
OCUTRAX_API intptr_t platform_dispatch_message(const ocutrax_message* message);

/** Presses a key as a user would (for tests and demos): a key-down message for the foreground
 * window; pressed again while down, an auto-repeat.
 * @param virtual_key  the key (VK_ codes, '0' to '9', 'A' to 'Z') */
OCUTRAX_API void platform_press_key(uint32_t virtual_key);
/** Releases a key as a user would: a key-up message.
 * @param virtual_key  the key */
OCUTRAX_API void platform_release_key(uint32_t virtual_key);
/** Holds a key down or lets it go without any message (what escape_pressed and break_pressed
 * read).
 * @param virtual_key  the key
 * @param down         non-zero holds it, 0 lets it go */
OCUTRAX_API void platform_hold_key(uint32_t virtual_key, int16_t down);

/** Sets the screen's mode; the screen is cleared.
 * @param width       pixels across
 * @param height      pixels down
 * @param bits        8, 16, 24 or 32 bits per pixel; 8 is a palette device
 * @param refresh_hz  the refresh rate, above 0 and at most 1000
 * @return 0, or -1 for a mode that cannot be made. */
OCUTRAX_API int16_t platform_set_screen_mode(int32_t width, int32_t height, int16_t bits,
                                             double refresh_hz);
/** A device context on a window, to be released with platform_release_dc.
 * @param window  the window; NULL for the whole screen
 * @return the context, or NULL for a handle that is not a window. */
OCUTRAX_API ocutrax_dc platform_get_dc(ocutrax_window window);
/** Releases a context taken with platform_get_dc.
 * @param window  the window it was taken on
 * @param dc      the context
 * @return 0, or -1 for a bad window or context. */
OCUTRAX_API int16_t platform_release_dc(ocutrax_window window, ocutrax_dc dc);
/** Fills left..right-1, top..bottom-1 with a colour.
 * @param dc      the context
 * @param left    the left edge
 * @param top     the top edge
 * @param right   one past the right edge
 * @param bottom  one past the bottom edge
 * @param colour  a colour value: red in bits 0 to 7, green 8 to 15, blue 16 to 23
 * @return 0, or -1 for a bad context. */
OCUTRAX_API int16_t platform_fill_rect(ocutrax_dc dc, int32_t left, int32_t top, int32_t right,
                                       int32_t bottom, uint32_t colour);
/** The colour of one pixel.
 * @param dc  the context
 * @param x   the pixel's x
 * @param y   the pixel's y
 * @return its colour value, or 0xFFFFFFFF outside the context or for a bad context. */
OCUTRAX_API uint32_t platform_get_pixel(ocutrax_dc dc, int32_t x, int32_t y);

/** A bottom-up bitmap, cleared to black. Its rows are padded to 4 bytes; platform_bitmap_bits
 * gives them.
 * @param width   pixels across
 * @param height  pixels down, above 0
 * @param bits    8, 16, 24 or 32 bits per pixel
 * @return the bitmap, or NULL if it cannot be made. */
OCUTRAX_API ocutrax_bitmap platform_create_bitmap(int32_t width, int32_t height, int16_t bits);
/** The pixels of a bitmap, bottom row first.
 * @param bitmap  the bitmap
 * @return its pixel rows, or NULL for a bad handle. */
OCUTRAX_API void* platform_bitmap_bits(ocutrax_bitmap bitmap);
/** A device context that draws into the bitmap; delete it with platform_delete_bitmap_dc.
 * @param bitmap  the bitmap
 * @return the context, or NULL for a bad handle. */
OCUTRAX_API ocutrax_dc platform_bitmap_dc(ocutrax_bitmap bitmap);
/** Deletes a context made by platform_bitmap_dc.
 * @param dc  the context
 * @return 0, or -1 for a bad context. */
OCUTRAX_API int16_t platform_delete_bitmap_dc(ocutrax_dc dc);
/** Deletes a bitmap.
 * @param bitmap  the bitmap
 * @return 0, or -1 for a bad handle. */
OCUTRAX_API int16_t platform_delete_bitmap(ocutrax_bitmap bitmap);
/** Copies the whole bitmap to (x, y) of a context.
 * @param dc      the context drawn into
 * @param x       the left edge of the copy
 * @param y       the top edge of the copy
 * @param bitmap  the bitmap
 * @return 0 (also when none of it is visible), or -1 for an unknown bitmap or context, or a
 *         context whose window was destroyed. */
OCUTRAX_API int16_t platform_draw_bitmap(ocutrax_dc dc, int32_t x, int32_t y,
                                         ocutrax_bitmap bitmap);

/** Saves a PNG picture of the window's rectangle of the screen; no file is left behind on
 * failure.
 * @param window    the window; NULL for the whole screen
 * @param png_path  the file to write
 * @return 0, or -1 when the window is unknown, the path is empty or the file cannot be written. */
OCUTRAX_API int16_t platform_save_picture(ocutrax_window window, const char* png_path);

/** @} */

/* ==== Keys and buttons ====================================================================== */

/** @defgroup keys Keys and buttons
 * Key events in both directions between the display computer and the tracker, and the response
 * buttons wired to the tracker. Received events wait in a queue of 16 (the oldest is dropped
 * when it is full); opening, connecting and closing empty it.
 * @{ */

/** Key code of a button event in ocutrax_read_keybutton and ocutrax_send_keybutton. */
#define OCUTRAX_BUTTON_CODE 0xFF00
/** Key code of the flush request and report (ocutrax_flush_keybuttons). */
#define OCUTRAX_KEYBUTTON_FLUSH 0xFFF0

/** Sends a key or button event to the tracker, as if typed or pressed there.
 * @param code      the key code (see @ref keyboard), or OCUTRAX_BUTTON_CODE for a button
 * @param modifier  the key's modifier state, or the button's number (1 to 15)
 * @param state     10 pressed, -1 released, 1 a repeated key
 * @return 0 sent (also in dummy mode and at quiet level 2 or more), -100 not connected, or a
 *         socket error number. */
OCUTRAX_API int16_t ocutrax_send_keybutton(uint16_t code, uint16_t modifier, int8_t state);
/** Asks the tracker to flush its key events (its answer resets the button states), empties the
 * queue, forgets the last button press and says whether button events are queued from now on.
 * @param queue_buttons  non-zero queues button events as well as keys
 * @return the send's result (0 sent, or a socket error number); 0 in dummy mode; -100 when not
 *         connected (the queue is emptied and the choice applies all the same). */
OCUTRAX_API int16_t ocutrax_flush_keybuttons(int16_t queue_buttons);
/** Takes the oldest key or button event from the tracker. When none is waiting the outputs
 * repeat the previous event's details.
 * @param modifier  receives the key's modifier state, or the button's number; may be NULL
 * @param state     receives 10 pressed or -1 released (1 a repeated key); may be NULL
 * @param extra     receives the tracker's extra key word; may be NULL
 * @param time      receives the event's time on the tracker's clock; may be NULL
 * @return the event's key code (OCUTRAX_BUTTON_CODE for a button), or 0 when none is waiting
 *         or the link system is closed (then nothing is written). */
OCUTRAX_API uint16_t ocutrax_read_keybutton(uint16_t* modifier, int16_t* state, uint16_t* extra,
                                            uint32_t* time);
/** The buttons held down on the tracker.
 * @return bit n-1 set while button n is held (buttons 1 to 15); 0 with the link system
 *         closed. */
OCUTRAX_API uint16_t ocutrax_button_states(void);
/** The last button pressed and not yet reported; each press is reported once, and of several
 * presses between two calls only the last.
 * @param time  receives the press's time on the tracker's clock when there is one; may be NULL
 * @return the button's number, or 0 if none (also with the link system closed). */
OCUTRAX_API uint16_t ocutrax_last_button_press(uint32_t* time);

/** @} */

/* ==== Data file transfer ==================================================================== */

/** @defgroup file_transfer Data file transfer
 * Copying a data file from the tracker, block by block: a start command, a name block that gives
 * the file's size and its name on the tracker, then blocks of at most 512 bytes asked for by
 * their offset, each answered with one file-transfer packet. One block is held at a time (a
 * block that arrives before the last was taken replaces it). A block shorter than 512 bytes is
 * the last; an empty block cannot be told from no answer (ocutrax_get_file_block goes on
 * returning 1000). Opening, connecting and closing end a transfer in progress. receive_data_file
 * runs the whole copy.
 * @{ */

/** ocutrax_get_file_block: the name block was taken. */
#define OCUTRAX_NAME_BLOCK 999
/** The most bytes of one data block. */
#define OCUTRAX_FILE_BLOCK_SIZE 512
/** The room ocutrax_get_file_block needs for the name block's text and its NUL. */
#define OCUTRAX_NAME_BLOCK_SIZE 552
/** The longest file name that ocutrax_request_file_read and receive_data_file take. */
#define OCUTRAX_MAX_TRANSFER_NAME 120
/** No transfer is active, a block request could not be sent, or the first block was not the
 * name block; also receive_data_file ended by the Escape key. */
#define OCUTRAX_TRANSFER_REFUSED (-110)
/** No block (or no name block) arrived within 1000 ms of the request. */
#define OCUTRAX_TRANSFER_TIMEOUT (-112)
/** The block that arrived was for another offset than the one asked for, or longer than 512
 * bytes; the request is to be repeated. */
#define OCUTRAX_TRANSFER_WRONG_BLOCK (-113)

/** Asks the tracker to start sending a file ("start_file_transfer " and the name), ending a
 * transfer in progress first (with "abort_file_transfer"). The name block follows
 * (ocutrax_get_file_block gives 999).
 * @param name  the file's name on the tracker, at most 120 characters; NULL or empty lets the
 *              tracker choose (its last data file)
 * @return 0 started (also in dummy mode), -100 in quiet mode, while listening to broadcasts, or
 *         not connected, -3 a name over 120 characters (nothing sent), or a socket error
 *         number. */
OCUTRAX_API int16_t ocutrax_request_file_read(const char* name);
/** Takes the block held, if one has arrived since the last request.
 * @param buffer  receives the block's bytes (512 bytes of room), or for the name block the
 *                file's path on the tracker and its NUL (552 bytes of room,
 *                OCUTRAX_NAME_BLOCK_SIZE); without one the block stays for a later call
 * @param offset  receives the last block's offset field (the file's size in the name block),
 *                whatever the result; may be NULL
 * @return 1000 no block yet (also in dummy mode and with the link system closed), 999 the name
 *         block, 0 to 512 a data block of that many bytes, -110 no transfer active, -3 no
 *         buffer, or the tracker's own negative code, by which it ended the transfer (given
 *         again until the next request). */
OCUTRAX_API int16_t ocutrax_get_file_block(void* buffer, uint32_t* offset);
/** Asks for the block at an offset; ocutrax_get_file_block then gives it.
 * @param offset  the position in the file of the block's first byte
 * @return 0 asked (also in dummy and quiet mode and while listening to broadcasts, when
 *         nothing is sent), -110 when the request could not be sent (not connected, a socket
 *         error): the transfer is then ended. */
OCUTRAX_API int16_t ocutrax_request_file_block(uint32_t offset);
/** Ends the transfer in progress, sending "abort_file_transfer" unless in quiet mode or while
 * listening to broadcasts. A transfer that ended with its short last block stays active until
 * this call, the next start or a connection call.
 * @return 0 (also when no transfer was active, and nothing is sent), or the command's send
 *         result. */
OCUTRAX_API int16_t ocutrax_end_file_transfer(void);

/** @} */

/* ==== Keyboard and message pump ============================================================= */

/** @defgroup keyboard Keyboard and message pump
 * The library's key queue (16 keys, the oldest dropped when full), its key codes, the message
 * pumps that keep the application's windows alive while the library waits, and the break
 * state that tells every loop of the library to give up. Key codes are unsigned 16-bit: 0 no
 * key, printable characters (32 to 126) as typed, 8 Backspace, 9 Tab, 13 Enter, 27 Escape, and
 * the extended keys below; no modifier bits. The queue is filled only by process_key_messages
 * and key_message_pump, so a window procedure passes its key messages to process_key_messages,
 * or the program calls key_message_pump before it reads keys. These calls belong to the thread
 * that owns the experiment window.
 * @{ */

/* Key codes: printable characters as typed, 8, 9, 13, 27, and these extended keys. */
#define OCUTRAX_KEY_F1 0x3B00        /**< F1; F2 to F9 follow in steps of 0x100. */
#define OCUTRAX_KEY_F10 0x4400       /**< F10. */
#define OCUTRAX_KEY_UP 0x4800        /**< Cursor up. */
#define OCUTRAX_KEY_DOWN 0x5000      /**< Cursor down. */
#define OCUTRAX_KEY_LEFT 0x4B00      /**< Cursor left. */
#define OCUTRAX_KEY_RIGHT 0x4D00     /**< Cursor right. */
#define OCUTRAX_KEY_PAGE_UP 0x4900   /**< Page Up. */
#define OCUTRAX_KEY_PAGE_DOWN 0x5100 /**< Page Down. */
/** "Terminate": what the key reads give while the break state is set; never a key press. */
#define OCUTRAX_KEY_TERMINATE 0x7FFF

/** The key code of a keyboard message.
 * @param message  the message number: WM_KEYDOWN (Backspace, Tab, Enter, Escape and the
 *                 extended keys) or WM_CHAR (printable characters)
 * @param wparam   the message's first parameter: the virtual key or the character
 * @param lparam   its second parameter (not read)
 * @return the key code, or 0 when the message gives none. */
OCUTRAX_API uint16_t translate_key_message(uint32_t message, uintptr_t wparam, intptr_t lparam);
/** Queues the key of a keyboard message. Window procedures pass their key messages here.
 * @param window   the window (not read)
 * @param message  the message number
 * @param wparam   its first parameter
 * @param lparam   its second parameter (bit 30 marks an auto-repeat)
 * @return 0 when the message is neither WM_KEYDOWN nor WM_CHAR, 1 when it gives no key code,
 *         else the code, which has been queued. */
OCUTRAX_API uint16_t process_key_messages(ocutrax_window window, uint32_t message, uintptr_t wparam,
                                          intptr_t lparam);
/** Takes the calling thread's keyboard messages (only those) into the key queue, without
 * waiting.
 * @return break_pressed () after the pass. */
OCUTRAX_API int16_t key_message_pump(void);
/** Handles every waiting message of the calling thread, without waiting. A WM_QUIT for the
 * experiment window starts the break state.
 * @param dialog  a dialog window whose messages it routes (the pass ends at the first it
 *                takes); may be NULL
 * @return break_pressed () after the pass. */
OCUTRAX_API int16_t message_pump(ocutrax_window dialog);
/** Waits, pumping the calling thread's messages except in the last 20 ms, so the wait is
 * accurate to the millisecond.
 * @param milliseconds  how long to wait */
OCUTRAX_API void pump_delay(uint32_t milliseconds);
/** Empties the key queue; the break state stays. */
OCUTRAX_API void flush_getkey_queue(void);
/** The next queued key, without pumping messages.
 * @return the key code, 0 if none; during a break OCUTRAX_KEY_TERMINATE three reads in four and
 *         0 the fourth (the queue is not touched). */
OCUTRAX_API uint16_t read_getkey_queue(void);
/** Pumps the calling thread's messages (message_pump (NULL)), then reads the key queue.
 * @return as read_getkey_queue. */
OCUTRAX_API uint16_t getkey(void);
/** As getkey, and each key is also sent to the tracker (ocutrax_send_keybutton, state 10, or 1
 * for an auto-repeat), so the tracker's menus can be worked from this keyboard.
 * @return as read_getkey_queue. */
OCUTRAX_API uint16_t echo_key(void);
/** Whether Escape is held down (the key itself, not the queue).
 * @return 1 while Escape is down, else 0. */
OCUTRAX_API int16_t escape_pressed(void);
/** Whether the library's loops should give up.
 * @return 1 while the break state is set (terminal_break, a WM_QUIT for the experiment window,
 *         close_expt_graphics) or Ctrl+C is held down, else 0. */
OCUTRAX_API int16_t break_pressed(void);
/** Asks the library's loops to end (exit_calibration) and sets or clears the break state.
 * @param assert_break  non-zero sets the break state, 0 clears it */
OCUTRAX_API void terminal_break(int16_t assert_break);
/** Asks the calibration, setup and drift-correction loops to end. */
OCUTRAX_API void exit_calibration(void);

/** @} */

/* ==== Graphics environment ================================================================== */

/** @defgroup graphics Graphics environment
 * The experiment window the library draws its targets and camera images into, the display's
 * description and the synchronisation with its refresh.
 * @{ */

/** The display: screen rectangle and size, depth, palette size and reserved entries (0 without a
 * palette), 1, the refresh rate in Hz and the system version (0, 1, or minor version + 2).
 * Before the first measurement: 0, 0, 639, 479, 640, 480, 8, 256, 20, 1, 60.0, 0. */
typedef struct display_information {
    int32_t left;             /**< Left edge of the screen, 0. */
    int32_t top;              /**< Top edge of the screen, 0. */
    int32_t right;            /**< width - 1. */
    int32_t bottom;           /**< height - 1. */
    int32_t width;            /**< Screen width in pixels. */
    int32_t height;           /**< Screen height in pixels. */
    int32_t bits_per_pixel;   /**< Colour depth: 8, 16, 24 or 32. */
    int32_t palette_size;     /**< Palette entries of a palette device (8 bits), else 0. */
    int32_t palette_reserved; /**< Static palette entries of a palette device, else 0. */
    int32_t reserved_one;     /**< Always 1. */
    float refresh_rate;       /**< Vertical refresh rate in Hz, measured when it can be. */
    int32_t windows_version;  /**< The system version: 2 here (reported as NT 10.0). */
} display_information;

/** Adopts a window as the experiment window (brought forward, shown and enabled), measures the
 * display, clears the break state and asks any running calibration loop to end.
 * @param window       the window; NULL takes the foreground window
 * @param information  receives the display's description; may be NULL
 * @return 0, or -1 when it is not a window (the earlier environment stays). */
OCUTRAX_API int16_t init_expt_graphics(ocutrax_window window, display_information* information);
/** Releases the experiment window and the screen context; the break state is set from now on,
 * so the key reads give OCUTRAX_KEY_TERMINATE until the next init_expt_graphics or
 * terminal_break (0). */
OCUTRAX_API void close_expt_graphics(void);
/** Measures the display (its refresh rate too, which can take a moment) and keeps the figures.
 * @param information  receives the display's description; may be NULL */
OCUTRAX_API void get_display_information(display_information* information);
/** Returns at the start of the next vertical retrace, never inside one already running; at once
 * when the display's retrace cannot be followed, and after at most about 100 ms. */
OCUTRAX_API void wait_for_video_refresh(void);
/** Whether the display is in its vertical retrace.
 * @return 1 during the vertical retrace, else 0 (always 0 when it cannot be followed). */
OCUTRAX_API int16_t in_vertical_retrace(void);
/** Returns when the drawing queued on the window has reached the screen.
 * @param window  the window; NULL for the screen */
OCUTRAX_API void wait_for_drawing(ocutrax_window window);
/** Fills the window with a colour.
 * @param window  the window; NULL (or a handle that is not a window) for the whole screen
 * @param colour  a colour value: red in bits 0 to 7, green 8 to 15, blue 16 to 23 */
OCUTRAX_API void clear_window(ocutrax_window window, uint32_t colour);
/** The screen context of the graphics environment (made by init_expt_graphics).
 * @return the context, or NULL while the environment is closed. */
OCUTRAX_API ocutrax_dc get_window_dc(void);
/** Releases nothing: the screen context lives until close_expt_graphics.
 * @param dc  the context (not read)
 * @return 0 while the environment is open, else -2 (signed 32-bit). */
OCUTRAX_API int32_t release_window_dc(ocutrax_dc dc);

/** @} */

/* ==== File names, bitmaps and backdrops ===================================================== */

/** @defgroup bitmaps File names, bitmaps and backdrops
 * A stimulus drawn into a bitmap can be written to an image file on the display computer and
 * sent, reduced, to the tracker as the backdrop of its operator screen, behind the gaze cursor.
 * Paths use '/' as the separator; a backslash in a name or directory is taken as '/', and a
 * name that begins with '/' is a full path. Names, directories and paths handed in have at
 * most 259 characters, a joined path at most 299; one that is longer is refused, never cut.
 * @{ */

#define OCUTRAX_MAX_PATH 260        /**< Bytes of a name, directory or path handed in. */
#define OCUTRAX_MAX_JOINED_PATH 300 /**< Bytes of the path splice_fname writes. */

/** Joins a file name to a directory.
 * @param name       the file name; one that begins with '/' is a full path; may be NULL
 * @param directory  the directory; NULL or empty for the current directory
 * @param out        receives the joined path (OCUTRAX_MAX_JOINED_PATH bytes): empty when the
 *                   name is NULL or empty, or when the name, the directory or the joined path
 *                   does not fit */
OCUTRAX_API void splice_fname(const char* name, const char* directory, char* out);
/** Whether a file or directory exists and may be written.
 * @param path  the path
 * @return 1 it exists and may be written, 0 it does not exist, -1 any other outcome (it exists
 *         but is read-only, a part of the path is not a directory, the path is too long or
 *         NULL); signed 32-bit. */
OCUTRAX_API int32_t file_exists(const char* path);
/** Makes the directories a path needs. The last name of a directory path is made only when its
 * parent exists or the path ends with '/'.
 * @param path          the path; its backslashes are changed to '/' in place
 * @param create        not read: missing directories are always made
 * @param is_directory  0: the path names a file, whose directory part is made; else the path
 *                      itself
 * @return 1 made, 0 it existed already, -1 not made (signed 32-bit). */
OCUTRAX_API int32_t create_path(char* path, int16_t create, int16_t is_directory);

/** save_options: do not replace an existing file. */
#define OCUTRAX_SAVE_KEEP_EXISTING 0x0001
/** save_options: make missing directories (they are made in any case). */
#define OCUTRAX_SAVE_MAKE_PATH 0x0002

/* transfer_options of the backdrop calls (only the low 16 bits count). */
#define OCUTRAX_BACKDROP_MEAN 0x0000       /**< Scale down by the mean of each block of pixels. */
#define OCUTRAX_BACKDROP_MINIMUM 0x0001    /**< ... by the smallest value of each block. */
#define OCUTRAX_BACKDROP_MAXIMUM 0x0002    /**< ... by the largest value of each block. */
#define OCUTRAX_BACKDROP_NO_SCALING 0x0003 /**< Send the bottom-left part as it is. */
/** The darkest and brightest values of the picture become 0 and 255. */
#define OCUTRAX_BACKDROP_STRETCH_CONTRAST 0x0004
/** Errors smaller than two level steps are not diffused (flatter, coarser pictures). */
#define OCUTRAX_BACKDROP_COARSE_DITHER 0x0008
#define OCUTRAX_BACKDROP_GREY 0x0010     /**< Send the picture in grey. */
#define OCUTRAX_BACKDROP_TRANSFER 0x0100 /**< Set by the backdrop calls themselves. */

/** Writes a region of a bitmap to an image file: BMP, PNG, TIFF or JPEG by the name's extension
 * (.bmp, .png, .tif, .jp..., each all in lower or all in upper case). An 8-bit bitmap is written
 * with its colour table (as 24 bits in JPEG), the others as 24 bits. The file is silently not
 * written when it exists and OCUTRAX_SAVE_KEEP_EXISTING is set, or when its directory cannot be
 * made.
 * @param bitmap        a bitmap of 8, 16 (5-5-5), 24 or 32 bits per pixel
 * @param x, y          the region's top-left corner in the bitmap
 * @param width, height the region's size; 0 (either) takes the bitmap from (x, y) to its right
 *                      and bottom edges, and a region is cut at those edges
 * @param name          the file name (may carry its own directory); NULL or empty saves nothing
 * @param directory     where it goes; NULL or empty for the current directory
 * @param save_options  OCUTRAX_SAVE_KEEP_EXISTING, OCUTRAX_SAVE_MAKE_PATH
 * @return 0 done (or nothing to do), -1 the bitmap or region is not one that can be captured,
 *         the name has no such extension or does not fit, or the file could not be written
 *         (signed 32-bit). */
OCUTRAX_API int32_t bitmap_save(ocutrax_bitmap bitmap, int16_t x, int16_t y, int16_t width,
                                int16_t height, const char* name, const char* directory,
                                int16_t save_options);
/** Sends a region of a bitmap to the tracker as the backdrop of its operator screen, reduced to
 * the size, rows and levels the tracker asks for, and returns when the transfer has ended. The
 * transfer ends early on the break state (which close_expt_graphics sets) and when the
 * connection goes.
 * @param bitmap, x, y, width, height  the region, as for bitmap_save
 * @param backdrop_x, backdrop_y       where it goes on the tracker's display
 * @param transfer_options             the OCUTRAX_BACKDROP_ bits
 * @return 0 done, -1 the region could not be captured, -2 the tracker refused the backdrop
 *         (also in dummy mode, where no tracker answers), asked for what cannot be sent, or the
 *         transfer failed (signed 32-bit). */
OCUTRAX_API int32_t bitmap_to_backdrop(ocutrax_bitmap bitmap, int16_t x, int16_t y, int16_t width,
                                       int16_t height, int16_t backdrop_x, int16_t backdrop_y,
                                       uint32_t transfer_options);
/** Both: writes the region to an image file, as bitmap_save does, and sends it as the backdrop,
 * as bitmap_to_backdrop does. The file is written (when it may be) even when the tracker refuses
 * the backdrop.
 * @param bitmap, x, y, width, height  the region, as for bitmap_save
 * @param name, directory, save_options  the file, as for bitmap_save
 * @param backdrop_x, backdrop_y       where it goes on the tracker's display
 * @param transfer_options             the OCUTRAX_BACKDROP_ bits
 * @return 0 done, -1 the region could not be captured or the file not written, -2 the backdrop
 *         was refused or its transfer failed (signed 32-bit). */
OCUTRAX_API int32_t bitmap_save_and_backdrop(ocutrax_bitmap bitmap, int16_t x, int16_t y,
                                             int16_t width, int16_t height, const char* name,
                                             const char* directory, int16_t save_options,
                                             int16_t backdrop_x, int16_t backdrop_y,
                                             uint32_t transfer_options);

/** Sends one bitmap packet to the tracker.
 * @param data           the packet's data bytes
 * @param length         how many, at most 512
 * @param packet_number  the packet's number, from 1
 * @return 0 sent (also in dummy mode and at quiet level 2 or more), -100 not connected, -1 more
 *         than 512 bytes (or no data), or a socket error number. */
OCUTRAX_API int16_t ocutrax_bitmap_packet(const void* data, uint16_t length,
                                          uint16_t packet_number);
/** The sum of the tracker's bitmap acknowledgements since the last call (modulo 2^16); the sum
 * then starts again from 0.
 * @return the sum: above 0 further packets granted, -32000 or -32001 the transfer is stopped,
 *         another negative value -m a request to send again from packet m. */
OCUTRAX_API int16_t ocutrax_bitmap_ack_count(void);

/** @} */

/* ==== Setup, calibration and drift correction ============================================== */

/** @defgroup setup_loops Setup, calibration and drift correction
 * The loops that keep the subject's display in step with the tracker while its operator sets it
 * up. Each clears the exit request (exit_calibration) on entry and ends when it sees it, reads
 * the display computer's keyboard (getkey; the window must pass its key messages to
 * process_key_messages, or the program call key_message_pump) and forwards keys to the tracker,
 * draws through the calibration display (@ref calibration, with its hooks) and plays its
 * feedback sounds, and returns when the tracker leaves the state it serves. The break state
 * (break_pressed) ends every loop, and the terminate key (OCUTRAX_KEY_TERMINATE) returns it from
 * every loop. Without an experiment window the calibration display's warning is shown and the
 * loops run on without drawing. They run on the thread that owns the experiment window.
 * @{ */

/** Follows the tracker through its setup: sends "heuristic_filter = ON", puts the tracker into
 * its setup menu, sets the calibration display up, and then, while the tracker is in setup,
 * shows its calibration, validation and drift-correction targets (target_mode_display) whenever
 * it shows them and its camera image (image_mode_display) whenever it is in its camera image
 * mode, and forwards every key typed. It ends when the tracker leaves setup (its operator, or an
 * Escape forwarded from here, ends it); in dummy mode, where no tracker can end it, Escape ends
 * it.
 * @return 0 setup ended (the calibration display ended too); 27 a break, an exit request or the
 *         lost connection stopped it (the tracker is put offline); OCUTRAX_KEY_TERMINATE the
 *         terminate key was read (the calibration display stays set up); -1 not connected. */
OCUTRAX_API int16_t do_tracker_setup(void);
/** Shows the targets of the tracker's target mode (calibration, validation or drift correction)
 * until the tracker leaves it: each target drawn where the tracker shows it, with the target
 * sound, and erased when it moves or vanishes; the success or error sound for each result, and
 * again when the run ends (the error sound when no result came; after a drift correction only
 * then). Space accepts the target shown (ocutrax_accept_trigger); the other keys go to the
 * tracker (Escape too; in dummy mode Escape ends the loop). The display is cleared at the end.
 * do_tracker_setup and the record-abort menu call it.
 * @return the last calibration result read (1000 when none came); OCUTRAX_KEY_TERMINATE the
 *         terminate key (the display cleared); -1 the link was lost, or the break state ended it
 *         (the display left as it is). */
OCUTRAX_API int16_t target_mode_display(void);
/** Runs one drift correction at a point of the display: sends "heuristic_filter = ON", draws the
 * target (when draw is set), plays the drift-correction target sound and starts the drift
 * correction (ocutrax_driftcorr_start), then waits for the tracker's result. Space accepts the
 * target; Escape (not forwarded) aborts unless a result comes within 100 ms; the other keys go
 * to the tracker. A result is answered with the success sound and the correction applied
 * (ocutrax_apply_driftcorr); an abort with the error sound and then, when allow_setup is set,
 * do_tracker_setup, so that the operator can calibrate again, else the tracker put offline. In
 * dummy mode the tracker never enters its drift correction, so the call returns -1 after
 * 100 ms.
 * @param x            the target's x in display coordinates
 * @param y            the target's y in display coordinates
 * @param draw         non-zero: the library sets the calibration display up and draws the target
 *                     (and erases it and ends the display at the end)
 * @param allow_setup  non-zero: an Escape leads into the tracker's setup (do_tracker_setup)
 * @return the tracker's drift-correction result (0 done; the simulated tracker gives 2 for a
 *         poor one); 27 aborted with Escape (after the setup, when allowed); -1 the tracker did
 *         not start the drift correction within 100 ms (the target stays drawn), or a break or
 *         exit request ended it; OCUTRAX_KEY_TERMINATE the terminate key (nothing erased); 0 not
 *         connected. */
OCUTRAX_API int16_t do_drift_correct(int16_t x, int16_t y, int16_t draw, int16_t allow_setup);

/** @} */

/* ==== Calibration display ================================================================== */

/** @defgroup calibration Calibration display
 * What the subject sees while the tracker calibrates, validates or corrects drift: targets drawn
 * in the experiment window (init_expt_graphics) on a background, and a feedback sound for each
 * target, success and error. Colours, target size and sounds keep their values for the life of
 * the process. Each drawing or sound step can be taken over by a hook of the experiment program:
 * every hook is unset when the library is loaded, is called on the thread that runs the step,
 * and returns 0 to let the library do the step, any other value when it has done the step
 * itself.
 * @{ */

/* Sound codes, as a sound hook receives them. */
#define OCUTRAX_SOUND_CAL_TARGET 1     /**< A calibration or validation target appeared. */
#define OCUTRAX_SOUND_CAL_SUCCESS 0    /**< A calibration or validation succeeded. */
#define OCUTRAX_SOUND_CAL_ERROR (-1)   /**< A calibration or validation failed. */
#define OCUTRAX_SOUND_DRIFT_TARGET 3   /**< A drift-correction target appeared. */
#define OCUTRAX_SOUND_DRIFT_SUCCESS 2  /**< A drift correction succeeded. */
#define OCUTRAX_SOUND_DRIFT_ERROR (-2) /**< A drift correction failed. */

/** A hook that receives nothing: the setup, exit and record-abort hiding steps. The setup hook
 * returns -1 for an error, 0 to let the library draw the display, any other value to draw the
 * whole display itself (the library then draws nothing until the next setup). */
typedef int16_t (*ocutrax_cal_hook)(void);
/** A hook that receives the experiment window's device context: the clearing and erasing
 * steps. */
typedef int16_t (*ocutrax_cal_dc_hook)(ocutrax_dc dc);
/** The target-drawing hook: receives the experiment window's device context and the target's
 * screen position, which it may change; when it returns 0 the library draws the target where
 * the hook left it. */
typedef int16_t (*ocutrax_draw_target_hook)(ocutrax_dc dc, int16_t* x, int16_t* y);
/** The sound hook: receives the sound code (OCUTRAX_SOUND_...), which it may change; when it
 * returns 0 the library plays the sound of the code the hook left. */
typedef int16_t (*ocutrax_cal_sound_hook)(int16_t* code);

/** Sets the hook of the display's setup (NULL: none).
 * @param hook    the hook, or NULL
 * @param unused  not read
 * @return 0. */
OCUTRAX_API int16_t set_setup_cal_display_hook(ocutrax_cal_hook hook, int32_t unused);
/** Sets the hook that clears the display (NULL: none). While a setup hook has taken the display
 * over, it is called and its result does not matter.
 * @param hook    the hook, or NULL
 * @param unused  not read
 * @return 0. */
OCUTRAX_API int16_t set_clear_cal_display_hook(ocutrax_cal_dc_hook hook, int32_t unused);
/** Sets the hook that erases the target (NULL: none).
 * @param hook    the hook, or NULL
 * @param unused  not read
 * @return 0. */
OCUTRAX_API int16_t set_erase_cal_target_hook(ocutrax_cal_dc_hook hook, int32_t unused);
/** Sets the hook that draws the target (NULL: none).
 * @param hook    the hook, or NULL
 * @param unused  not read
 * @return 0. */
OCUTRAX_API int16_t set_draw_cal_target_hook(ocutrax_draw_target_hook hook, int32_t unused);
/** Sets the hook of the display's end (NULL: none).
 * @param hook    the hook, or NULL
 * @param unused  not read
 * @return 0. */
OCUTRAX_API int16_t set_exit_cal_display_hook(ocutrax_cal_hook hook, int32_t unused);
/** Sets the hook that plays the feedback sounds (NULL: none).
 * @param hook    the hook, or NULL
 * @param unused  not read
 * @return 0. */
OCUTRAX_API int16_t set_cal_sound_hook(ocutrax_cal_sound_hook hook, int32_t unused);
/** Sets the hook that hides the experiment window's contents when the operator aborts a
 * recording (NULL: none); without it, or when it returns 0, the window is cleared to the
 * background colour.
 * @param hook    the hook, or NULL
 * @param unused  not read
 * @return 0. */
OCUTRAX_API int16_t set_record_abort_hide_hook(ocutrax_cal_hook hook, int32_t unused);

/** Sets the target's colour and the background's (which is also the colour of the target's
 * hole), from the next drawing and the next layout of the display palette on. Each is a colour
 * value in one of these forms:
 * - red in bits 0 to 7, green 8 to 15, blue 16 to 23 (bit 25 may be set: palette-relative);
 * - bit 31 set: the system colour whose number is in bits 0 to 7, as it is at this call;
 * - bit 24 set: the palette entry whose number is in bits 0 to 7, drawn as that entry and left
 *   out of the entries the camera image takes (the colour given before stays for the window's
 *   clearing when a recording is aborted).
 * Other bits (26 to 30, and 8 to 23 of the last two forms) are ignored. Initially a target of
 * red, green and blue 250 on a background of 90.
 * @param target      the target's colour
 * @param background  the background's colour */
OCUTRAX_API void set_calibration_colors(uint32_t target, uint32_t background);
/** Sets the target's size: its radius becomes (diameter + 1) / 2 and its hole's (hole + 1) / 2
 * pixels (initially 8 and 2). A diameter of 0 or above 32767, or a hole whose radius is as large
 * as the target's (it would cover the target), is refused: the size stays as it was.
 * @param diameter  the target's diameter in pixels
 * @param hole      the hole's diameter in pixels (0: a target without a hole) */
OCUTRAX_API void set_target_size(uint16_t diameter, uint16_t hole);
/** Sets the sounds of calibration and validation: each text is the path of a WAVE file to play,
 * "" for the library's own sound, or "off" or "OFF" (these two spellings only) for silence. A
 * sound that cannot be played (no sound device, a missing or unreadable file) gives the system
 * beep instead: once for a target, twice for a success, three times for an error. The number of
 * sound devices is counted at this call. The three texts are taken together: when one is NULL
 * or longer than 199 characters, none of them changes.
 * @param target   the target's sound
 * @param success  the success sound
 * @param error    the error sound */
OCUTRAX_API void set_cal_sounds(const char* target, const char* success, const char* error);
/** Sets the sounds of drift correction, as set_cal_sounds does those of calibration.
 * @param target   the target's sound
 * @param success  the success sound
 * @param error    the error sound */
OCUTRAX_API void set_dcorr_sounds(const char* target, const char* success, const char* error);

/** @} */

/* ==== Camera image ========================================================================== */

/** @defgroup camera Camera image
 * One picture from the tracker's eye camera at a time: asked for with ocutrax_request_image,
 * received in camera image packets that the library acknowledges one by one (the tracker sends
 * the next when the decoder has taken the last), and read line by line. The order for one
 * image: ocutrax_request_image; ocutrax_image_status until it gives 1 (or give up);
 * ocutrax_image_data for its size and type; ocutrax_get_palette for its colours; then
 * ocutrax_get_line until it returns the number of the last line or -1. A packet out of order
 * aborts the image; a packet carrying more than 500 data bytes, or an image whose lines are
 * longer than 252 bytes, aborts it too, so no image is ever decoded past the library's buffers.
 * @{ */

/** camera_index of image_palette_block: the left eye camera. */
#define OCUTRAX_CAMERA_LEFT 1
/** camera_index of image_palette_block: the head camera. */
#define OCUTRAX_CAMERA_HEAD 2
/** camera_index of image_palette_block: the right eye camera. */
#define OCUTRAX_CAMERA_RIGHT 3
/** palette_flags of image_palette_block: cr_threshold is valid. */
#define OCUTRAX_PALETTE_CR_VALID 0x0001
/** palette_flags of image_palette_block: the first colour gradient is present. */
#define OCUTRAX_PALETTE_GRADIENT_1 0x0002
/** palette_flags of image_palette_block: the second colour gradient is present. */
#define OCUTRAX_PALETTE_GRADIENT_2 0x0004
/** The longest line of a camera image the library decodes, in bytes. */
#define OCUTRAX_MAX_IMAGE_LINE 252

/** The colour entries of an image's palette block: up to six extra colours, of which the third
 * to the sixth lie in the bytes of the two colour gradients. */
typedef union image_palette_colors {
    /** Extra colour k: index, red, green, blue; extra_color_count says how many are valid. */
    uint8_t extra_colors[6][4];
    /** The same bytes read as two extra colours and the two colour gradients. */
    struct {
        uint8_t extra_colors[2][4]; /**< Extra colours 1 and 2 (as extra_colors[0], [1]). */
        /** Gradient g: start index, start red, start green, start blue, end index, red rise,
         * green rise, blue rise. Present when OCUTRAX_PALETTE_GRADIENT_1 (g 0) or
         * OCUTRAX_PALETTE_GRADIENT_2 (g 1) is set in palette_flags. */
        uint8_t color_gradient[2][8];
    } gradients;
} image_palette_colors;

/** The palette block that comes with each camera image (48 bytes), its 16-bit fields in this
 * computer's byte order. How it becomes the image's colours: a grey ramp from the ramp's first
 * to its last index, the gradients present, then the extra colours, each later step
 * overwriting the earlier. */
typedef struct image_palette_block {
    /** Identifies the colour set: a change from one image to the next means the colours must
     * be rebuilt. */
    uint8_t palette_id;
    uint8_t reserved_1;      /**< Not used by the library. */
    uint8_t camera_index;    /**< 0 none, or OCUTRAX_CAMERA_LEFT, _HEAD or _RIGHT. */
    uint8_t pupil_threshold; /**< The pupil detection threshold. */
    uint16_t palette_flags;  /**< The OCUTRAX_PALETTE_ bits. */
    uint16_t reserved_6;     /**< Not used by the library. */
    /** The corneal reflection threshold, valid with OCUTRAX_PALETTE_CR_VALID. */
    uint8_t cr_threshold;
    uint8_t reserved_9[9]; /**< Not used by the library. */
    /** The grey ramp: first index, grey at the first index, last index, grey at the last. */
    uint8_t grey_ramp[4];
    int16_t extra_color_count;   /**< How many extra colours follow (at most 6 fit). */
    image_palette_colors colors; /**< The extra colours and the gradients. */
} image_palette_block;

/** Asks the tracker for one camera image: sends the command "send_camera_image 0x1T W H"
 * (T the type's digit). Lines of an image requested before are no longer returned.
 * @param type    the image type, 0 to 9 (1: 4-bit pixels, two to a byte; 2: lines four times
 *                as long as the tracker's line length; the others one byte per pixel)
 * @param width   the width asked for, in pixels
 * @param height  the height asked for, in lines
 * @return -1 for a type outside 0 to 9 (nothing sent); 0 in dummy or quiet mode (nothing sent,
 *         nothing changed); otherwise as ocutrax_send_command (0 sent, -100 not connected, a
 *         socket error number). */
OCUTRAX_API int16_t ocutrax_request_image(int16_t type, int16_t width, int16_t height);
/** Abandons the image being requested or received; its palette is no longer valid. */
OCUTRAX_API void ocutrax_abort_image(void);
/** Whether an image is being received.
 * @return 1 from the image's first packet until its last line is read, else 0 (also with the
 *         link system closed). */
OCUTRAX_API int16_t ocutrax_image_status(void);
/** The size and type of the image being received (or, when none is, of the last one).
 * @param width  receives its width in pixels; may be NULL
 * @param lines  receives its number of lines; may be NULL
 * @param type   receives its type; may be NULL
 * @return 1 if its palette differs from the image's before (palette_id changed), 0 if not; -1
 *         when no image is being received (the values are written all the same) or the link
 *         system is closed (nothing written). */
OCUTRAX_API int16_t ocutrax_image_data(int16_t* width, int16_t* lines, int16_t* type);
/** Copies the current image's palette block.
 * @param block  receives the block
 * @return 1 if it differs from the image's before (palette_id changed), 0 if not; -1 when no
 *         palette block is held (nothing copied); -3 for a NULL block. */
OCUTRAX_API int16_t ocutrax_get_palette(image_palette_block* block);
/** The next complete line of the image being received. Call it repeatedly: each call decodes
 * what has arrived (and acknowledges it to the tracker, which then sends more).
 * @param buffer  receives the line's bytes (at most OCUTRAX_MAX_IMAGE_LINE)
 * @return the line's number (1 to the image's lines), its bytes copied; 0 while no complete line
 *         has arrived; -1 when no image is being received (the image ended, was aborted or never
 *         came); -3 for a NULL buffer. */
OCUTRAX_API int16_t ocutrax_get_line(uint8_t* buffer);

/** @} */

/* ==== Camera image display ================================================================== */

/** @defgroup camera_display Camera image display
 * The camera image shown in the experiment window while the tracker is in its camera image
 * mode: enlarged (1 to 4 times, by the display's height), framed in the target colour on the
 * background colour, with a title line naming the camera and the thresholds below it, and the
 * keyboard forwarded to the tracker. Each drawing step can be taken over by a hook of the
 * program; a hook's result other than 0 says it has done the step. The hooks and the position
 * keep their values for the life of the process (none and 0 at load). Images wider than 384
 * pixels are shown 384 wide; pixel values above 131 have no colour (black).
 * @{ */

/** Takes over the set-up of the camera display.
 * @param width  the image's width in pixels
 * @param lines  its number of lines
 * @return -1 to fail the display (image_mode_display ends); another non-zero value: the program
 *         draws the whole display (the library draws nothing, calls neither the title nor the
 *         exit hook, and still calls the line and palette hooks); 0: the library draws too. */
typedef int16_t (*ocutrax_setup_image_display_hook)(int16_t width, int16_t lines);
/** Takes over the title line.
 * @param threshold  the pupil threshold
 * @param camera     the camera's name (" LEFT  ", " HEAD  ", " RIGHT " or "")
 * @return non-zero: the library draws no title. */
typedef int16_t (*ocutrax_image_title_hook)(int16_t threshold, const char* camera);
/** Takes over the drawing of one image line.
 * @param width   the line's pixels
 * @param line    its number, 1 for the top line
 * @param lines   the image's number of lines
 * @param pixels  its pixel values, one byte each (colour indices 0 to 131)
 * @return non-zero: the library does not draw the line. */
typedef int16_t (*ocutrax_draw_image_line_hook)(int16_t width, int16_t line, int16_t lines,
                                                const uint8_t* pixels);
/** Takes over the setting of the image's colours.
 * @param count  the number of colours (0 to 132)
 * @param red    red of colour k, for pixel value k (132 entries)
 * @param green  green of colour k
 * @param blue   blue of colour k
 * @return non-zero: the library does not set the colours. */
typedef int16_t (*ocutrax_set_image_palette_hook)(int16_t count, const uint8_t* red,
                                                  const uint8_t* green, const uint8_t* blue);
/** Takes over the end of the camera display.
 * @return non-zero: the library does nothing more to end the display. */
typedef int16_t (*ocutrax_exit_image_display_hook)(void);

/** Shows the tracker's camera images while the tracker is in its camera image mode (mode word
 * bit 0x0020): asks for one image after another, draws each and forwards the keys to the
 * tracker (echo_key), until the tracker leaves the mode. The setup loops call it; a program may
 * too, once the tracker is in that mode. Without an experiment window it beeps and shows "No
 * valid calibration window." ("Calibration Error").
 * @return 0 when the tracker left the camera image mode or the display could not be set up;
 *         OCUTRAX_KEY_TERMINATE when the break state ended it. */
OCUTRAX_API int16_t image_mode_display(void);
/** Where the camera image is centred: in the middle of this rectangle (screen coordinates).
 * With left equal to right (as at load) the image is centred a twentieth of the display's
 * height above the display's middle.
 * @param left    the rectangle's left edge
 * @param top     its top edge
 * @param right   its right edge
 * @param bottom  its bottom edge
 * @return 0. */
OCUTRAX_API int16_t set_camera_image_position(int16_t left, int16_t top, int16_t right,
                                              int16_t bottom);
/** Installs the set-up hook of the camera display.
 * @param hook      the hook; NULL removes it
 * @param not_used  not read
 * @return 0. */
OCUTRAX_API int16_t set_setup_image_display_hook(ocutrax_setup_image_display_hook hook,
                                                 int32_t not_used);
/** Installs the title hook of the camera display.
 * @param hook      the hook; NULL removes it
 * @param not_used  not read
 * @return 0. */
OCUTRAX_API int16_t set_image_title_hook(ocutrax_image_title_hook hook, int32_t not_used);
/** Installs the line hook of the camera display.
 * @param hook      the hook; NULL removes it
 * @param not_used  not read
 * @return 0. */
OCUTRAX_API int16_t set_draw_image_line_hook(ocutrax_draw_image_line_hook hook,
                                             int32_t not_used);
/** Installs the colour hook of the camera display.
 * @param hook      the hook; NULL removes it
 * @param not_used  not read
 * @return 0. */
OCUTRAX_API int16_t set_set_image_palette_hook(ocutrax_set_image_palette_hook hook,
                                               int32_t not_used);
/** Installs the exit hook of the camera display.
 * @param hook      the hook; NULL removes it
 * @param not_used  not read
 * @return 0. */
OCUTRAX_API int16_t set_exit_image_display_hook(ocutrax_exit_image_display_hook hook,
                                                int32_t not_used);

/** @} */

/* ==== Receiving the data file ============================================================== */

/** @defgroup receive_file Receiving the data file
 * Copying the tracker's data file to this computer with one call, and the small dialog with
 * which a program asks the operator for a short text (the data file's name). The dialogs belong
 * to the thread that owns the experiment window; without a display they are the headless
 * backend's (answered from a test's script), and the error box also writes its text to standard
 * error.
 * @{ */

/** receive_data_file: the local file could not be created, written or put in place (the box
 * says "Error writing file"). Also the tracker's code OCUTRAX_TRACKER_NOT_CONNECTED as a
 * command's result. */
#define OCUTRAX_FILE_WRITE_ERROR (-4)
/** receive_data_file: the name of the local file was refused: the local name is over 135
 * characters or its file's part over 59, a path chosen in the save-as dialog is over 259, the
 * tracker's name for its file is over 51 characters, or (with the directory flag) that name
 * cannot name a file ("", "." or ".."). Nothing is written. Also open_data_file's refusal of a
 * name that its command cannot carry (missing, over OCUTRAX_MAX_DATA_FILE_NAME characters, or
 * with a quote or a control character); nothing is sent. */
#define OCUTRAX_FILE_NAME_REFUSED (-114)
/** receive_data_file: cancelled by the operator (the progress dialog's Cancel or its closing,
 * or the terminate key of the break state). */
#define OCUTRAX_TRANSFER_CANCELLED 0x7FFF

/** Copies a data file from the tracker. The tracker is taken offline, the transfer started
 * (1000 ms for the name block), the local file chosen, and a progress dialog ("File Transfer":
 * "Transferring NAME to FILE (SIZE bytes)", a bar and Cancel) shown while the blocks are fetched
 * and written; Escape ends the copy. The tracker's name for its file is reduced to its last
 * component ('/', '\\' or ':' separate), so it never names a file outside the directory it is
 * saved in. The copy is written to a new file beside the local name and takes that name, replacing
 * a file there, only once it is whole: a copy that fails or is cancelled leaves nothing under the
 * name, nor changes the file that was there. A block that fails is asked for again, up to seven
 * times in a row. Failures after the start are shown in the error box ("Cannot transfer NAME",
 * "Error writing file", "File transfer cancelled", "Error: transfer aborted").
 * @param tracker_name  the file's name on the tracker, at most 120 characters; NULL or empty for
 *                      the tracker's last data file
 * @param local_name    the local file's path (a backslash is taken as '/'; at most 135
 *                      characters); NULL or empty: the operator chooses in the save-as dialog
 *                      ("Transfer file as..."), which proposes the tracker's name for the file in
 *                      the directory used last (at first the current one)
 * @param is_directory  non-zero: local_name is a directory, and the file is saved in it under the
 *                      tracker's name for it
 * @return the number of bytes copied (>= 0), signed 32-bit; -1 not connected or in the break
 *         state (nothing done); 0 also when the operator cancelled the save-as dialog; -3 a
 *         tracker name over 120 characters; OCUTRAX_FILE_NAME_REFUSED; -112 or -110 the
 *         transfer did not start ("Cannot transfer"); OCUTRAX_FILE_WRITE_ERROR;
 *         OCUTRAX_TRANSFER_CANCELLED; -110 Escape, or a block request that could not be sent;
 *         -112, -113 or the tracker's own negative code after seven failed attempts at one block
 *         ("Error: transfer aborted"). In dummy mode no name block comes: -112. */
OCUTRAX_API int32_t receive_data_file(const char* tracker_name, const char* local_name,
                                      int16_t is_directory);
/** Asks the operator for a short text in a modal dialog ("Create TRK file": a prompt, an edit
 * box that turns letters to capitals, OK and Cancel), centred on the screen, its owner disabled
 * while it runs. The box starts with the text given, all of it selected.
 * @param owner   the window that owns the dialog (brought forward first); may be NULL
 * @param title   the dialog's title; NULL keeps "Create TRK file"
 * @param prompt  the text above the box; NULL keeps "Enter an 8-character name for the TRK file:"
 * @param text    the text shown at first, and on OK the text typed (room for limit characters
 *                and a NUL)
 * @param limit   the most characters the box takes and OK hands back (0 or less: the box takes
 *                any, and OK hands back only the NUL)
 * @return 0 OK, 1 Cancel (text unchanged), -1 closed from its frame, not shown, or no text. */
OCUTRAX_API int16_t edit_dialog(ocutrax_window owner, const char* title, const char* prompt,
                                char* text, int16_t limit);

/** @} */

/* ==== Gaze-contingent window ================================================================ */

/** @defgroup gaze_window Gaze-contingent window
 * One picture shown inside a window that follows the subject's gaze, another everywhere else.
 * The program draws both pictures as bitmaps that cover the target window (the library copies
 * from them at the target window's own coordinates), calls initialize_gc_window once and then
 * redraw_gc_window with each new gaze position. Each move copies only the strips that change:
 * what the old window covered and the new one does not from the background picture, the new
 * window from the window picture. Nothing is drawn outside the part of the target window that
 * lies on the screen, whatever the sizes and positions. Call both from the thread that draws the
 * experiment.
 * @{ */

/** A gaze coordinate that hides the window (redraw_gc_window). */
#define OCUTRAX_GC_HIDE (-32768)

/** Sets up the gaze-contingent window and starts afresh; draws nothing. Before the first call the
 * window is 90 by 75 pixels, erased before it is drawn, without pictures or target window.
 * @param width              the window's width in pixels; negative: it spans the full rectangle
 *                           across (a band from left to right)
 * @param height             the window's height in pixels; negative: it spans the full
 *                           rectangle down
 * @param window_bitmap      the picture shown inside the window; NULL copies nothing there
 * @param background_bitmap  the picture shown outside it; NULL copies nothing there
 * @param window             the target window, drawn into in its own coordinates; NULL draws
 *                           nothing
 * @param left               the full rectangle's left edge (included): the area taken to show
 *                           the window picture already when drawing starts, so that the first
 *                           redraw copies the background outside the window and the window
 *                           picture only where the window leaves the rectangle
 * @param top                its top edge (included)
 * @param right              its right edge (included)
 * @param bottom             its bottom edge (included)
 * @param draw_order         0: the old window is erased before the new one is drawn; any other
 *                           value: the new one is drawn first
 * @param dead_band          how far, in pixels, the gaze may move from the window's centre before
 *                           the window follows it (at that distance); a negative band is 0 */
OCUTRAX_API void initialize_gc_window(int32_t width, int32_t height, ocutrax_bitmap window_bitmap,
                                      ocutrax_bitmap background_bitmap, ocutrax_window window,
                                      int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      int32_t draw_order, int32_t dead_band);
/** Moves the window to a gaze position, or hides it, and returns once the change is on the
 * screen. The window's centre is the gaze position unless the dead band keeps it still; a
 * window of odd size has its extra pixel right of and below the centre. A hidden window keeps
 * its centre, so the dead band starts from it when the gaze comes back.
 * @param x  the gaze position in the target window's coordinates; OCUTRAX_GC_HIDE hides the
 *           window (its place is copied from the background picture)
 * @param y  the same down; OCUTRAX_GC_HIDE hides it too */
OCUTRAX_API void redraw_gc_window(int32_t x, int32_t y);

/** @} */

/* ==== Extensions ============================================================================ */

/** @defgroup extensions Extensions
 * Calls beyond the tracker's own interface: they add to it and change nothing that the calls
 * above do or return.
 * @{ */

/** A short English text for a result code of any call of the library, for a program that
 * reports a failure to a person: the library's own codes (0, 1000, -1, -3, -100, -200 to -203),
 * the tracker's codes of a command's result (-1 to -5), and Windows Sockets error numbers above
 * 10000. Where a code means one thing from the library and another as a command's result (-1,
 * -2, -3), the text gives both. It may be called from any thread, with the link open or not.
 * @param code  the result of a call
 * @return the text: never NULL, static (it must not be freed or changed); "unknown result
 *         code" for a value that is not a result code (a count, a length, a key code). */
OCUTRAX_API const char* ocutrax_result_text(int32_t code);

/** A program's function told of a data file copy's progress (see
 * ocutrax_set_transfer_progress_hook).
 * @param received  the bytes copied so far
 * @param size      the file's size as the tracker gave it (0 when it gave none) */
typedef void (*ocutrax_transfer_progress)(uint32_t received, int32_t size);
/** Installs a function that receive_data_file calls, on its own thread, once the copy begins
 * (0 bytes) and after each block written, so that a program can show the progress where no
 * dialog can be seen (without a display). It changes nothing that the copy does.
 * @param hook  the function, or NULL for none
 * @return 0. */
OCUTRAX_API int16_t ocutrax_set_transfer_progress_hook(ocutrax_transfer_progress hook);
/** Sets up the calibration display, for a program that shows targets by its own loop: brings
 * the experiment window forward and, unless the setup hook takes the display over, lays out the
 * display palette and clears the window to the background colour. Without an experiment window
 * it shows the warning "No valid calibration window." (caption "Calibration Error").
 * @return 0, or -1 when there is no experiment window or the setup hook returned -1. */
OCUTRAX_API int16_t ocutrax_setup_cal_display(void);
/** Clears the calibration display to the background colour (or calls the clear hook). */
OCUTRAX_API void ocutrax_clear_cal_display(void);
/** Draws the calibration target (or calls the draw hook), a disc of the target's colour with a
 * hole of the background's.
 * @param x  the target's centre on the screen; -32768 draws nothing
 * @param y  the target's centre on the screen; -32768 draws nothing */
OCUTRAX_API void ocutrax_draw_cal_target(int16_t x, int16_t y);
/** Erases the target last drawn, where it was drawn (or calls the erase hook). */
OCUTRAX_API void ocutrax_erase_cal_target(void);
/** Ends the calibration display (or calls the exit hook): clears it and gives the system its
 * palette back. */
OCUTRAX_API void ocutrax_exit_cal_display(void);
/** Plays a feedback sound (or calls the sound hook) and returns when it has ended.
 * @param code  the sound's code (OCUTRAX_SOUND_...); any other value plays nothing */
OCUTRAX_API void ocutrax_cal_sound(int16_t code);

/* ---- Clock alignment ---- */

/* The tracker dates every sample, event and message on its own clock; the experiment program
 * changes its display on the library's (current_time, current_micro). Clock alignment estimates
 * one against the other from time requests of its own: on request (ocutrax_align_clocks) or in
 * the background while connected (ocutrax_start_clock_alignment). The estimate is the offset
 * between the two clocks with its uncertainty, and the drift, how much faster the tracker's
 * clock runs; ocutrax_tracker_time_of and ocutrax_display_time_of convert times with it.
 *
 * A time reply carries the tracker's clock in whole milliseconds, read somewhere between the
 * request leaving and its answer arriving: each round trip bounds the offset, whatever the
 * delays on the way. An alignment aims its requests so that the tracker reads its clock as it
 * passes a whole millisecond, and those with the shortest ways there and back then bound the
 * offset from above and below to about a round trip; a line through the alignments of the last
 * minutes gives the drift.
 * An alignment far from that line means the tracker's clock was set: the estimate starts again
 * from it (OCUTRAX_CLOCK_JUMPED).
 *
 * The service's requests never disturb the application's: ocutrax_request_time and
 * ocutrax_read_time, commands and read requests work as before while it runs. Display times
 * here are the library's clock in milliseconds as current_micro gives them (msec + usec /
 * 1000.0); tracker times are the tracker's clock in milliseconds with their fraction, modulo
 * 2^32 as its samples and events carry them. The estimate is kept on the clock's own time
 * source, so a reset of the library's clock (ocutrax_reset_clock, opening the link system) does
 * not spoil it. It outlives its connection, so that times taken during a session can still be
 * converted after ocutrax_close (OCUTRAX_CLOCK_CONNECTION_ENDED); the first alignment of the next
 * connection replaces it. In dummy mode there is no tracker: its time is taken to be the
 * library's (offset 0, OCUTRAX_CLOCK_DUMMY), so an experiment runs unchanged. */

#define OCUTRAX_MAX_CLOCK_EXCHANGES 64 /**< The most time requests of one clock alignment. */

/* Bits of ocutrax_clock_estimate's flags. */
/** An estimate is held: its offset, uncertainty and drift mean something. */
#define OCUTRAX_CLOCK_ALIGNED 0x0001
/** The drift was measured, over alignments a second or more apart (or before the tracker's
 * clock last jumped); without it the drift is taken as 0 and the uncertainty grows by 100 ppm of
 * the estimate's age. */
#define OCUTRAX_CLOCK_DRIFT_MEASURED 0x0002
/** Dummy mode: no tracker; tracker time is the library's time. */
#define OCUTRAX_CLOCK_DUMMY 0x0004
/** The last alignment got no answer from the tracker: the estimate is the last good one, its
 * uncertainty growing with its age. */
#define OCUTRAX_CLOCK_NO_ANSWER 0x0008
/** The last alignment found the tracker's clock set forward or back: the estimate starts again
 * from it, with the drift measured before. */
#define OCUTRAX_CLOCK_JUMPED 0x0010
/** The estimate belongs to a connection that has ended; the next connection's first alignment
 * replaces it. */
#define OCUTRAX_CLOCK_CONNECTION_ENDED 0x0020
/** The background alignment is running (ocutrax_start_clock_alignment). */
#define OCUTRAX_CLOCK_BACKGROUND 0x0040

/** The estimate of the tracker's clock against the library's, as it stands when read. */
typedef struct ocutrax_clock_estimate {
    /** The tracker's clock minus the library's (current_micro's msec × 1000 + usec), now, in
     * microseconds: tracker time = display time + offset. */
    double offset_usec;
    /** The offset is within this many microseconds of offset_usec, as far as the exchanges
     * show: the bound of the best alignment, widened by the drift's uncertainty since then. */
    double uncertainty_usec;
    /** How much faster the tracker's clock runs than the library's, in parts per million
     * (negative: slower). */
    double drift_ppm;
    /** The drift's uncertainty (one standard deviation), in parts per million. */
    double drift_uncertainty_ppm;
    /** The shortest round trip of the last answered alignment, in microseconds. */
    double round_trip_usec;
    /** Milliseconds since the last answered alignment. */
    uint32_t age_msec;
    /** The answered time requests of the last alignment (0 when it got no answer). */
    uint16_t exchanges;
    /** OCUTRAX_CLOCK_ALIGNED and the other OCUTRAX_CLOCK_ bits. */
    uint16_t flags;
} ocutrax_clock_estimate;

/** Aligns the clocks now: sends up to the given number of time requests to the connected
 * tracker, one at a time (each aimed within a millisecond of the last answer, so an alignment
 * of 16 takes about 15 ms), and updates the estimate. A request unanswered within 100 ms is
 * given up, and the alignment with it after two in a row. May be called while the background
 * alignment runs (it then waits for the background's alignment in progress).
 * @param exchanges  how many time requests, 1 to OCUTRAX_MAX_CLOCK_EXCHANGES (16 bound the
 *                   offset to about a round trip)
 * @param result     receives the estimate after the alignment (with the last good estimate
 *                   when the tracker did not answer); may be NULL
 * @return 0 aligned (also in dummy mode, with the identity, and at quiet level 2 or more, which
 *         sends nothing and leaves the estimate as it was); 1000 the tracker did not answer (the
 *         last good estimate is kept and flagged OCUTRAX_CLOCK_NO_ANSWER); -1 for a count of 0 or
 *         above OCUTRAX_MAX_CLOCK_EXCHANGES; -100 not connected, link system closed, or the
 *         connection changed during the alignment; or a socket error number. */
OCUTRAX_API int16_t ocutrax_align_clocks(uint16_t exchanges, ocutrax_clock_estimate* result);
/** The estimate as it stands now: its offset carried to this moment by the drift, and its age.
 * @param estimate  receives the estimate (all zero but the flags when none is held)
 * @return 0 an estimate is held (also in dummy mode: the identity), 1000 none yet (no
 *         alignment has been answered), -3 for a NULL estimate. */
OCUTRAX_API int16_t ocutrax_read_clock_estimate(ocutrax_clock_estimate* estimate);
/** The tracker's time at a moment of the library's clock: dates a display change on the
 * tracker's clock.
 * @param display_msec  the library's time in milliseconds (current_micro: msec + usec / 1000.0)
 * @param tracker_msec  receives the tracker's time in milliseconds with its fraction, 0 to
 *                      2^32, as the tracker's samples and events date things
 * @return 0 converted (also in dummy mode: the same time), 1000 no estimate yet, -1 for a
 *         display time that is not a finite number, -3 for a NULL tracker_msec. */
OCUTRAX_API int16_t ocutrax_tracker_time_of(double display_msec, double* tracker_msec);
/** The library's time at a moment of the tracker's clock: when, on the display computer, a
 * sample or event was taken.
 * @param tracker_msec  the tracker's time in milliseconds (a sample's or event's time; modulo
 *                      2^32, taken as the one nearest the tracker's clock now)
 * @param display_msec  receives the library's time in milliseconds (as current_micro's
 *                      msec + usec / 1000.0; negative before the clock's zero point)
 * @return 0 converted (also in dummy mode: the same time), 1000 no estimate yet, -1 for a
 *         tracker time that is not a finite number, -3 for a NULL display_msec. */
OCUTRAX_API int16_t ocutrax_display_time_of(double tracker_msec, double* display_msec);
/** The tracker's time now, from the estimate and one reading of the library's clock.
 * @param tracker_msec  receives the tracker's time in milliseconds with its fraction
 * @return 0 (also in dummy mode: the library's time), 1000 no estimate yet, -3 for a NULL
 *         tracker_msec. */
OCUTRAX_API int16_t ocutrax_tracker_time_now(double* tracker_msec);
/** Starts aligning the clocks in the background, on a thread of the library's own: one
 * alignment of the given number of time requests at once and then every interval, while a
 * tracker is connected (and the quiet level is below 2). Called while it runs, it changes the
 * interval and count from the next alignment. Closing the link system stops it.
 * @param interval_msec  milliseconds from one alignment's end to the next one's start, 10 to
 *                       3600000 (1000 keeps the drift measured with little traffic)
 * @param exchanges      time requests of each alignment, 1 to OCUTRAX_MAX_CLOCK_EXCHANGES
 * @return 0 started or changed (in dummy mode nothing runs: there is nothing to align); -1 for
 *         an interval or count out of range; -100 with the link system closed. */
OCUTRAX_API int16_t ocutrax_start_clock_alignment(uint32_t interval_msec, uint16_t exchanges);
/** Stops the background alignment, after the alignment it may be in the middle of; the
 * estimate stays.
 * @return 0 (also when it was not running). */
OCUTRAX_API int16_t ocutrax_stop_clock_alignment(void);

/* ---- A tracker that stops answering ---- */

/** How long ago the connected tracker was last heard from: the milliseconds since the library
 * last took a packet from it (data, replies, key and button events, the connection's
 * acceptance). A tracker that dies, freezes or loses its network leaves the connection as it
 * was for every other call (ocutrax_is_connected stays 1, the mode stays the last one the
 * tracker sent, waits end by their limits), so a program that wants to notice reads this: while
 * the tracker records it stays within a few milliseconds, and a second or more means the
 * tracker is gone. An idle tracker sends nothing unasked; to tell a quiet tracker from a lost
 * one, ask it something (ocutrax_request_time) and read this again a little later. Any thread
 * may call it at any time; it sends nothing.
 * @return the milliseconds since the connected tracker was last heard from (0 to INT32_MAX;
 *         it was heard at least once, at the connection's acceptance); 0 in dummy mode, which
 *         has no tracker to lose; -100 when not connected (no connection, or the link system
 *         closed). */
OCUTRAX_API int32_t ocutrax_tracker_silence_msec(void);

/** @} */

#ifdef __cplusplus
} /* extern "C" */
#endif

/** @cond */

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

OCUTRAX_STATIC_ASSERT(sizeof(image_palette_block) == 48, "image_palette_block size");
OCUTRAX_CHECK_OFFSET(image_palette_block, palette_flags, 4);
OCUTRAX_CHECK_OFFSET(image_palette_block, cr_threshold, 8);
OCUTRAX_CHECK_OFFSET(image_palette_block, grey_ramp, 18);
OCUTRAX_CHECK_OFFSET(image_palette_block, extra_color_count, 22);
OCUTRAX_CHECK_OFFSET(image_palette_block, colors, 24);
OCUTRAX_STATIC_ASSERT(sizeof(image_palette_colors) == 24, "image_palette_colors size");
OCUTRAX_STATIC_ASSERT(sizeof(ocutrax_clock_estimate) == 48, "ocutrax_clock_estimate size");
OCUTRAX_CHECK_OFFSET(ocutrax_clock_estimate, round_trip_usec, 32);
OCUTRAX_CHECK_OFFSET(ocutrax_clock_estimate, age_msec, 40);
OCUTRAX_CHECK_OFFSET(ocutrax_clock_estimate, exchanges, 44);
OCUTRAX_CHECK_OFFSET(ocutrax_clock_estimate, flags, 46);

/** @endcond */

#endif /* OCUTRAX_OCUTRAX_H */
