/*
 * Turns one line of command text into a Command, or into a result code and an error text.
 * parse_command takes the first word with a Scanner, looks it up in the caller's word table and
 * hands the same Scanner to that word's form, which goes on where the name ended. A form answers
 * with an empty text when the arguments fit and otherwise with what it expected. The Scanner's
 * position links the helpers, so they must be called in the order the pieces stand in the text.
 */
#include "command_language.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "tracker_sim.h"

namespace ocutrax_sim {

namespace {

// The base is chosen here, not by strtol, so that a leading zero stays decimal: "010" is 10 and
// "0x10" is 16. *out is written only on success.
bool whole_number(const std::string& w, long* out) {
    if (w.empty()) {
        return false;
    }
    // strtol reports overflow through errno and never clears it, so an older error would make a
    // good number fail.
    errno = 0;
    char* end = nullptr;
    const bool hex = w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X');
    const long value = std::strtol(w.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end == nullptr || *end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

// ---- The scanner --------------------------------------------------------------------------------

void Scanner::skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
        ++pos_;
    }
}

bool Scanner::at_end() {
    skip_blanks();
    return pos_ >= text_.size();
}

bool Scanner::accept(char c) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
        ++pos_;
        return true;
    }
    return false;
}

// '=' and ',' end a word, so "250,500" gives "250" first. The result is empty, and no character
// but blanks is passed, when something else comes next.
std::string Scanner::word() {
    skip_blanks();
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' ||
            c == '+') {
            ++pos_;
        } else {
            break;
        }
    }
    return std::string(text_.substr(start, pos_ - start));
}

bool Scanner::number(long* out) {
    const std::size_t saved = pos_;
    const std::string w = word();
    if (!whole_number(w, out)) {
        pos_ = saved;
        return false;
    }
    return true;
}

std::string_view Scanner::rest() {
    skip_blanks();
    std::string_view r = text_.substr(pos_);
    while (!r.empty() && (r.back() == ' ' || r.back() == '\t')) {
        r.remove_suffix(1);
    }
    pos_ = text_.size();
    return r;
}

// ---- Reading a command --------------------------------------------------------------------------

ParsedCommand parse_command(std::string_view text, std::span<const CommandWord> words) {
    Scanner in(text);
    const std::string name = in.word();
    ParsedCommand out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!same_word(words[i].name, name)) {
            continue;
        }
        // Filled apart from the result and moved in once the form accepts, so half-read arguments
        // do not reach the caller.
        Command c;
        // The registered spelling, not the typed one. It is a view, so the text behind the word
        // table must outlive the command.
        c.name = words[i].name;
        const std::string expected = words[i].read(in, c);
        if (!expected.empty()) {
            out.code = command_malformed;
            // recording_setting in command_line.cpp cuts this text apart at "expected ", so the
            // two must change together.
            out.error = std::string(words[i].name) + ": expected " + expected;
            return out;
        }
        out.command = std::move(c);
        out.word = i;
        return out;
    }
    out.code = command_unknown;
    out.error = "unknown command: " + (name.empty() ? std::string(text.substr(0, 60)) : name);
    return out;
}

// ---- Pieces of argument forms -------------------------------------------------------------------

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// *value may already be set when text after the switch makes this fail, so look at the result
// first.
bool read_switch(Scanner& in, const char* on, const char* off, bool* value) {
    in.accept('=');
    const std::string w = in.word();
    if (same_word(w, on) || same_word(w, "1")) {
        *value = true;
    } else if (same_word(w, off) || same_word(w, "0")) {
        *value = false;
    } else {
        return false;
    }
    return in.at_end();
}

// Numbers are appended: after a failure, out still holds those read before it.
bool read_numbers(Scanner& in, std::size_t count, bool commas, std::vector<long>* out) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && commas && !in.accept(',')) {
            return false;
        }
        long value = 0;
        if (!in.number(&value)) {
            return false;
        }
        out->push_back(value);
    }
    return true;
}

// "C:\data\a.txt" gives "a.txt"; a name that ends in a separator gives an empty text.
std::string last_component(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

bool plain_text(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes from 128 up would be negative and count as control
        // characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            return false;
        }
    }
    return true;
}

bool read_names(Scanner& in, std::span<const NamedBits> table, std::uint16_t* out) {
    if (!in.accept('=')) {
        return false;
    }
    // Gathered here first, so an unknown name leaves *out as it was. Naming a bit twice changes
    // nothing.
    std::uint16_t bits = 0;
    std::string w = in.word();
    if (same_word(w, "NONE")) {
        *out = 0;
        return in.at_end();
    }
    while (true) {
        const NamedBits* found = nullptr;
        for (const NamedBits& n : table) {
            if (same_word(n.name, w)) {
                found = &n;
            }
        }
        if (found == nullptr) {
            return false;
        }
        bits |= found->bits;
        if (in.at_end()) {
            break;
        }
        if (!in.accept(',')) {
            return false;
        }
        w = in.word();
    }
    *out = bits;
    return true;
}

std::string names_of(std::span<const NamedBits> table, std::uint16_t bits) {
    std::string out;
    for (const NamedBits& n : table) {
        // An entry that stands for several bits is listed only when all of them are set.
        if ((bits & n.bits) == n.bits) {
            out += (out.empty() ? "" : ",") + std::string(n.name);
        }
    }
    return out.empty() ? "NONE" : out;
}

std::string all_names(std::span<const NamedBits> table) {
    std::string out;
    for (const NamedBits& n : table) {
        out += (out.empty() ? "" : ",") + std::string(n.name);
    }
    return out;
}

namespace form {

std::string none(Scanner& in, Command&) {
    return in.at_end() ? "" : "no arguments";
}

std::string on_off(Scanner& in, Command& c) {
    return read_switch(in, "ON", "OFF", &c.flag) ? "" : "= ON or = OFF";
}

std::string yes_no(Scanner& in, Command& c) {
    return read_switch(in, "YES", "NO", &c.flag) ? "" : "= YES or = NO";
}

std::string milliseconds(Scanner& in, Command& c) {
    // The order matters: numbers[0] exists only once read_numbers has succeeded.
    if (!in.accept('=') || !read_numbers(in, 1, false, &c.numbers) || !in.at_end() ||
        !in_range(c.numbers[0], 0, 60000)) {
        return "= milliseconds from 0 to 60000";
    }
    return {};
}

}  // namespace form

}  // namespace ocutrax_sim
