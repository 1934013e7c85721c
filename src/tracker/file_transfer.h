// Copying a data file from the tracker: the start command, the name block that answers it with
// the file's size and name, the blocks of at most 512 bytes asked for by their offset, and the
// end of the transfer. The file-block packets from the connected tracker come here (one block is
// held at a time); the connection calls end a transfer in progress. No file is opened here: the
// caller writes what the blocks carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ocutrax::tracker {

// The most bytes of one data block, and the length field that marks the name block.
constexpr int16_t max_file_block = 512;
constexpr int16_t name_block_length = 999;
// Room for a block's data or the name block's text with its NUL: all that a 580-byte datagram
// can carry from offset 28.
constexpr size_t file_block_buffer_size = 552;
// The longest file name the start command takes.
constexpr size_t max_transfer_name = 120;

// The transfer's own results.
constexpr int16_t transfer_refused = -110;      // no transfer, a refused request, a bad first block
constexpr int16_t transfer_timed_out = -112;    // no answer within a second
constexpr int16_t transfer_wrong_block = -113;  // a block for another offset, or too long
constexpr uint32_t transfer_wait_ms = 1000;

// Starts a transfer of the named file (null or empty: the tracker's choice), ending one in
// progress first: 0 started, -100 in quiet or broadcast mode, -3 for a name over 120
// characters, or the send's error.
int16_t request_file_read(const char* name);
// Takes the block held: 1000 none (also in dummy mode and with the link closed), 999 the name
// block (its text and NUL copied, cut to the capacity), 0 to 512 a data block of that many
// bytes, a tracker's negative code (kept until the next request), -110 with no transfer active,
// -3 without a buffer. The offset, if asked for, always receives the last block's offset.
int16_t get_file_block(uint8_t* buffer, size_t capacity, uint32_t* offset);
// Asks for the block at the offset: 0, or -110 when the request could not be sent (the
// transfer is then ended).
int16_t request_file_block(uint32_t offset);
// Ends a transfer in progress, telling the tracker unless in quiet or broadcast mode: 0, or the
// send's result.
int16_t end_file_transfer();

// The part of a tracker's path after its last separator ('/', '\' or ':'): the whole text if it
// has none.
std::string_view base_name_of(std::string_view path);

// What starting a transfer and waiting for its name block gave.
struct TransferStart {
    // The file's size (>= 0); 0 also when the start could not be sent; -112 no name block in
    // time, -110 a first block that was not the name block (the transfer is then ended).
    int32_t result = 0;
    bool announced = false;  // the name block arrived: result is the file's size
    std::string name;        // its name: the whole path, or only its base name
};
TransferStart start_transfer_and_wait(const char* name, bool keep_path);

// Asks for the block at the offset and waits up to a second for it: its length (0 to 512) with
// its bytes in the buffer, -110, -112, -113, or the tracker's negative code.
int16_t fetch_file_block(uint32_t offset, std::span<uint8_t, file_block_buffer_size> buffer);

}  // namespace ocutrax::tracker
