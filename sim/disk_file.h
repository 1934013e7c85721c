// Files on the tracker's disk: one written from start to end through a buffer, and one read at
// offsets. The data files and a recording's items for its playback live in such files, so that
// what the tracker records goes to disk as it is recorded and never piles up in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ocutrax_sim {

// Written in order through a buffer that goes to disk when it is full and at each flush. After
// a failed write it writes nothing more, and error() says what went wrong.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // A new file at path (one already there is replaced, never written through: a reader of the
    // old one keeps what it had). False, with error(), if it cannot be made.
    bool create(const std::filesystem::path& path);
    // A file with no name in directory, gone once closed (for data only this process reads).
    bool create_unnamed(const std::filesystem::path& directory);
    bool is_open() const { return fd_ >= 0; }

    void write(std::string_view text) { write(std::as_bytes(std::span(text))); }
    void write(std::span<const std::byte> bytes);
    void flush();
    bool dirty() const { return !buffer_.empty(); }
    void close();

    std::uint64_t size() const { return written_ + buffer_.size(); }  // what was written
    int fd() const { return fd_; }
    const std::string& error() const { return error_; }

  private:
    void fail(const std::string& what);

    int fd_ = -1;
    std::vector<std::byte> buffer_;
    std::uint64_t written_ = 0;
    std::string error_;
};

// A regular file read at offsets, as it was when it was opened.
class InputFile {
  public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False, with *error, for a missing file or one that is not a regular file.
    bool open(const std::filesystem::path& path, std::string* error);
    std::uint64_t size() const { return size_; }
    // Up to out.size() bytes from offset; how many were read (0 at the end or on an error).
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // The whole file.
    std::vector<std::uint8_t> contents() const;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Up to out.size() bytes of an open file from offset: how many were read (0 at its end or on an
// error).
std::size_t read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

// The last n lines of a file (without their line ends), oldest first.
std::vector<std::string> last_lines(const std::filesystem::path& path, std::size_t n);

}  // namespace ocutrax_sim
