/*
 * Turns a numeric result code into a fixed English text. Two constant tables are searched in turn,
 * first the codes of the library and the tracker, then the socket error numbers, and two fallback
 * texts cover a code found in neither. The exported function passes the code to the internal
 * lookup through the C guard. The lookup works only on constant data, so it needs no lock, no
 * setup and no order of calls.
 */
#include "entry/result_text.h"

#include <array>

#include "entry/c_boundary.h"
#include "ocutrax/ocutrax.h"

namespace ocutrax {

namespace {

// One row of a table: a code and the text for it. Both tables use this type, so a single search
// function serves them.
struct CodeText {
    std::int32_t code;
    // Points to a string literal. The pointer is handed out as it is, so a caller must neither
    // free the text nor write to it.
    const char* text;
};

// The library's codes, and the tracker's as a command's result hands them on (negated). Where
// the two share a number the text gives both meanings: the code alone cannot tell them apart.
constexpr std::array result_codes{
    CodeText{OCUTRAX_OK, "done"},
    CodeText{OCUTRAX_NO_RESULT, "no result yet"},
    CodeText{OCUTRAX_BAD_ARGUMENT,
             "bad argument or state, or nothing to return; as a command's result: the tracker "
             "does not know the command"},
    CodeText{OCUTRAX_TRACKER_BAD_ARGUMENTS,
             "as a command's result: the command's arguments are malformed; from "
             "release_window_dc: the graphics environment is not open"},
    CodeText{OCUTRAX_TEXT_TOO_LONG,
             "text too long or buffer missing; as a command's result: not possible in the "
             "tracker's current mode"},
    CodeText{OCUTRAX_TRACKER_NOT_CONNECTED,
             "the tracker takes commands only from the display computer connected to it; from "
             "receive_data_file: the local file could not be written"},
    CodeText{OCUTRAX_TRACKER_UNAVAILABLE, "the tracker does not provide this feature"},
    CodeText{OCUTRAX_NOT_CONNECTED, "not connected to the tracker, or the link is not open"},
    CodeText{OCUTRAX_LINK_NOT_OPEN, "link system not open"},
    CodeText{OCUTRAX_CONNECT_TIMEOUT, "connection attempt timed out"},
    CodeText{OCUTRAX_WRONG_VERSION, "the tracker's protocol version is not 3"},
    CodeText{OCUTRAX_CONNECT_REFUSED, "connection refused by the tracker"},
    CodeText{OCUTRAX_TRANSFER_REFUSED,
             "file transfer: no transfer active, a block request not sent, a first block that "
             "was not the name block, or the copy ended by Escape"},
    CodeText{OCUTRAX_TRANSFER_TIMEOUT, "file transfer: no block arrived within 1000 ms"},
    CodeText{OCUTRAX_TRANSFER_WRONG_BLOCK,
             "file transfer: the block was for another offset, or longer than 512 bytes"},
    CodeText{OCUTRAX_FILE_NAME_REFUSED,
             "a file name was refused: the local file's too long, or the tracker's name for "
             "its file cannot name a file; from open_data_file: the name is missing, longer "
             "than 82 characters, or holds a quote or a control character"},
    CodeText{OCUTRAX_TRANSFER_CANCELLED, "the data file's copy was cancelled by the operator"},
};

// The Windows Sockets error numbers that the library's sockets report (10000 plus the BSD
// error number).
constexpr std::array socket_errors{
    CodeText{10004, "socket error: call interrupted"},
    CodeText{10009, "socket error: bad socket handle"},
    CodeText{10013, "socket error: permission denied"},
    CodeText{10014, "socket error: bad address"},
    CodeText{10022, "socket error: invalid argument"},
    CodeText{10024, "socket error: too many open sockets"},
    CodeText{10035, "socket error: the operation would block"},
    CodeText{10036, "socket error: operation now in progress"},
    CodeText{10037, "socket error: operation already in progress"},
    CodeText{10038, "socket error: not a socket"},
    CodeText{10039, "socket error: destination address required"},
    CodeText{10040, "socket error: message too long"},
    CodeText{10041, "socket error: wrong protocol type for the socket"},
    CodeText{10042, "socket error: bad protocol option"},
    CodeText{10043, "socket error: protocol not supported"},
    CodeText{10044, "socket error: socket type not supported"},
    CodeText{10045, "socket error: operation not supported"},
    CodeText{10046, "socket error: protocol family not supported"},
    CodeText{10047, "socket error: address family not supported"},
    CodeText{10048, "socket error: address already in use"},
    CodeText{10049, "socket error: address not available on this computer"},
    CodeText{10050, "socket error: network is down"},
    CodeText{10051, "socket error: network is unreachable"},
    CodeText{10052, "socket error: network dropped the connection"},
    CodeText{10053, "socket error: connection aborted"},
    CodeText{10054, "socket error: connection reset by the peer"},
    CodeText{10055, "socket error: no buffer space available"},
    CodeText{10056, "socket error: already connected"},
    CodeText{10057, "socket error: not connected"},
    CodeText{10058, "socket error: socket shut down"},
    CodeText{10059, "socket error: too many references"},
    CodeText{10060, "socket error: timed out"},
    CodeText{10061, "socket error: connection refused"},
    CodeText{10062, "socket error: too many levels of symbolic links"},
    CodeText{10063, "socket error: name too long"},
    CodeText{10064, "socket error: host is down"},
    CodeText{10065, "socket error: no route to host"},
};

// Has two uses: the answer for a code that no table or range covers, and the value the exported
// function returns if its body throws.
constexpr const char* unknown_code = "unknown result code";
// Stands in for numbers above 10000 that have no row of their own, so the caller still learns
// which kind of error it was.
constexpr const char* other_socket_error = "socket error (a Windows Sockets error number)";

// The two tables differ in length, so the length is a template parameter deduced from the
// argument.
template <std::size_t N>
const char* find_text(const std::array<CodeText, N>& table, std::int32_t code) noexcept {
    // A linear search in table order: if a code were entered twice, the earlier row would win and
    // the later one would never be reached.
    for (const CodeText& entry : table) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // Null means only that this table lacks the code. It must not leave result_text, which
    // replaces it with another table's text or a fallback.
    return nullptr;
}

}  // namespace

// Each path ends in a literal, so the result is never null. For example, 10061 is not among the
// library's codes, passes the range test and gives the text for a refused connection.
const char* result_text(std::int32_t code) noexcept {
    // The library's own codes first: the cancelled copy's 32767 lies among the socket errors.
    if (const char* text = find_text(result_codes, code)) {
        return text;
    }
    // The bound is exclusive: 10000 itself, like smaller or negative numbers without a row, goes
    // on to the unknown text.
    if (code > 10000) {
        const char* text = find_text(socket_errors, code);
        // The socket table has gaps. 10070, for instance, has no row and gets the general socket
        // text.
        return text != nullptr ? text : other_socket_error;
    }
    return unknown_code;
}

}  // namespace ocutrax

// The guard deduces its result type, const char*, from the fallback text, so even the failure path
// returns a printable string.
OCUTRAX_API const char* ocutrax_result_text(int32_t code) {
    return ocutrax::guarded(ocutrax::unknown_code, [&] { return ocutrax::result_text(code); });
}
