// Messages: lines of text sent to the tracker (or any node) without an answer, and the text of
// the tracker's last command reply.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "ocutrax/ocutrax.h"

namespace ocutrax::tracker {

// To the connected tracker, or without a connection to the default tracker address: 0 sent
// (and 0 for a null text, or in dummy or quiet mode), -3 text too long, -100 link system closed,
// or a socket error.
int16_t send_message(const char* text);
// Formats into 200 bytes; a message that does not fit is refused whole (-3) rather than sent
// cut, after the same checks as any message.
int16_t message_vprintf(const char* format, va_list args);
// As send_message, to the node.
int16_t node_send_message(const node_address& node, const char* text);
// Copies the last reply's text: its length, or 0 in dummy mode or with the link closed, -3
// without a buffer.
int16_t last_message(char* buffer);

}  // namespace ocutrax::tracker
