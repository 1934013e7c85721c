// A file that takes its name only once it is whole: its bytes go to a new file of its own beside
// the final name (in the same directory, so on the same file system), and only when all of them
// have been written, flushed to the disk and closed is it renamed to the final name, replacing
// any file there at once. A file that is given up, or whose writing fails, is removed, so a
// failed or cancelled copy never leaves a truncated file under the final name nor disturbs the
// file that was there.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ocutrax::platform {

class ReplacingFile {
  public:
    ReplacingFile() = default;
    ~ReplacingFile() { discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the new file beside the path (with the permissions a new file gets from the
    // process's umask). False, with errno's text in error(), when the path is a directory or
    // its directory does not take a new file.
    bool open(const std::string& path);
    // Appends the bytes; false (and the file is then of no use) unless all were written.
    bool write(std::span<const uint8_t> bytes);
    // Flushes, closes and renames the file to its final name; false when any step fails (the
    // new file is removed then).
    bool commit();
    // Closes and removes the new file, if there is one; the final name is left as it was.
    void discard();

    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // The name of the new file while it is open (empty otherwise).
    const std::string& working_path() const { return working_; }
    const std::string& error() const { return error_; }

  private:
    void fail();

    std::string path_;
    std::string working_;
    std::string error_;
    int fd_ = -1;
};

// The current working directory, without a final '/' (empty when it cannot be read).
std::string current_directory();

}  // namespace ocutrax::platform
