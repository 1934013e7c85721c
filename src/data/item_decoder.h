// The item decoders: one queued item, still in its compact wire form (its content without the
// item header), expanded into the fixed-layout record of the current item, or, for block-control
// items, applied to the block state of the data status record. Run with the link lock held.
#pragma once

#include <cstdint>
#include <span>

namespace ocutrax::data {

constexpr int16_t wrong_class = -1;
constexpr int16_t length_mismatch = -2;

// 64, or -1 (not a sample), or -2 (the content does not match its fields).
int16_t decode_sample_item(std::span<const uint8_t> content);
// The record's size (736 for block control, whose record is the data status record), or -1
// (not an event), or -2 (the content does not match its fields).
int16_t decode_event_item(std::span<const uint8_t> content);

// The event type of an event item's content (bits 8 to 13 of its header word), or -1 when the
// content is too short to have one.
int event_type_of(std::span<const uint8_t> content);
bool is_block_control_type(int type);

}  // namespace ocutrax::data
