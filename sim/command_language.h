// The tracker's command language: reading one command text into a command and its arguments.
//
// The words are not fixed here. Each feature registers the commands it runs as CommandWords (a
// name, the form of its arguments and a line for the manual), and a text is read against those
// words, so that a malformed command is answered before anything changes. This file holds the
// scanner and the argument forms that the features' words share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ocutrax_sim {

// Reads a command text left to right. Blanks (spaces and tabs) separate words; '=' and ',' are
// words of their own.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool at_end();
    // Takes c when it comes next.
    bool accept(char c);
    // A word: letters, digits, '_', '.', '-', '+'.
    std::string word();
    // A whole number, decimal or with a 0x prefix; false (and nothing taken) if the next word is
    // not one.
    bool number(long* out);
    // Everything left, without its surrounding blanks.
    std::string_view rest();

  private:
    void skip_blanks();
    std::string_view text_;
    std::size_t pos_ = 0;
};

struct Command {
    std::string_view name;      // the registered word
    std::vector<long> numbers;  // the numeric arguments, in order
    bool flag = false;          // ON/YES, or "break" for start_recording
    std::string text;           // a file name
};

// Reads the arguments that follow a command's name into the command. Returns what was expected
// when they do not fit ("= ON or = OFF"), or an empty text when they do.
using ArgumentForm = std::string (*)(Scanner& in, Command& out);

struct CommandWord {
    std::string_view name;
    std::string_view arguments;  // as the manual shows them ("= X Y"); empty: none
    std::string_view help;       // what it does, for the manual
    ArgumentForm read = nullptr;
};

struct ParsedCommand {
    std::optional<Command> command;
    std::size_t word = 0;    // which of the words it is
    std::uint16_t code = 0;  // the result code when the text is not a valid command
    std::string error;       // what was wrong, for the reply text
};

// Reads a text against the words (their names in any case).
ParsedCommand parse_command(std::string_view text, std::span<const CommandWord> words);

// ---- Pieces of argument forms ---------------------------------------------------------------

bool same_word(std::string_view a, std::string_view b);  // ignoring case
// "= ON" style switches; the '=' may be left out, and 1 and 0 stand for on and off.
bool read_switch(Scanner& in, const char* on, const char* off, bool* value);
// count whole numbers separated by blanks (or by commas when commas is set).
bool read_numbers(Scanner& in, std::size_t count, bool commas, std::vector<long>* out);
inline bool in_range(long value, long low, long high) {
    return value >= low && value <= high;
}
// The last path component of a file name given by the display computer, so that a name can never
// reach outside the tracker's own directory.
std::string last_component(std::string_view name);
// Whether a text has no control characters.
bool plain_text(std::string_view text);

// Names that stand for bits, as "= name,name,..." or "= NONE".
struct NamedBits {
    std::string_view name;
    std::uint16_t bits;
};
bool read_names(Scanner& in, std::span<const NamedBits> table, std::uint16_t* out);
std::string names_of(std::span<const NamedBits> table, std::uint16_t bits);  // "NONE" for none
std::string all_names(std::span<const NamedBits> table);

// Forms several commands share.
namespace form {
std::string none(Scanner& in, Command& out);          // no arguments
std::string on_off(Scanner& in, Command& out);        // = ON | OFF, into flag
std::string yes_no(Scanner& in, Command& out);        // = YES | NO, into flag
std::string milliseconds(Scanner& in, Command& out);  // = 0 to 60000
}  // namespace form

}  // namespace ocutrax_sim
