#include "disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ocutrax_sim {

namespace {

// What the buffer holds before it goes to disk: a second of samples at 2000 Hz is about 100 kB.
constexpr std::size_t buffer_bytes = 64 * 1024;
// The most of a file's end read for its last lines.
constexpr std::uint64_t max_tail_bytes = 1024 * 1024;

}  // namespace

// ---- OutputFile ---------------------------------------------------------------------------------

bool OutputFile::create(const std::filesystem::path& path) {
    close();
    error_.clear();
    written_ = 0;
    // An old file of the name goes first, so the new one is a file of its own (never written
    // through a link planted in its place, never truncating a file a transfer still reads).
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error_ = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    buffer_.reserve(buffer_bytes);
    return true;
}

bool OutputFile::create_unnamed(const std::filesystem::path& directory) {
    close();
    error_.clear();
    written_ = 0;
    fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without unnamed files: a named one, removed at once.
        std::string name = (directory / ".ocutrax-sim-XXXXXX").string();
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0) {
            ::unlink(name.c_str());
        }
    }
    if (fd_ < 0) {
        error_ = "cannot create a file in " + directory.string() + ": " + std::strerror(errno);
        return false;
    }
    buffer_.reserve(buffer_bytes);
    return true;
}

void OutputFile::write(std::span<const std::byte> bytes) {
    if (fd_ < 0 || !error_.empty()) {
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() >= buffer_bytes) {
        flush();
    }
}

void OutputFile::flush() {
    if (fd_ < 0 || !error_.empty()) {
        buffer_.clear();
        return;
    }
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail(n < 0 ? std::strerror(errno) : "nothing written");
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    written_ += done;
    buffer_.clear();
}

void OutputFile::fail(const std::string& what) {
    error_ = "cannot write: " + what;
}

void OutputFile::close() {
    if (fd_ < 0) {
        return;
    }
    flush();
    if (::close(fd_) != 0 && error_.empty()) {
        fail(std::strerror(errno));
    }
    fd_ = -1;
}

// ---- InputFile ----------------------------------------------------------------------------------

InputFile::~InputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
    }
    return *this;
}

bool InputFile::open(const std::filesystem::path& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error != nullptr) {
            *error = fd < 0 && errno != ENOENT ? std::strerror(errno) : "no such file";
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
}

std::size_t InputFile::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset >= size_) {
        return 0;
    }
    const auto left = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
    return read_at(fd_, offset, out.first(left));
}

std::vector<std::uint8_t> InputFile::contents() const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
    bytes.resize(read(0, bytes));
    return bytes;
}

std::size_t read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (fd >= 0 && done < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::vector<std::string> last_lines(const std::filesystem::path& path, std::size_t n) {
    InputFile file;
    if (n == 0 || !file.open(path, nullptr)) {
        return {};
    }
    // Enough of the end for n lines: read backwards a block at a time until it holds n line
    // breaks before the last line's own.
    std::vector<std::uint8_t> tail;
    std::uint64_t from = file.size();
    std::size_t breaks = 0;
    while (from > 0 && breaks <= n && file.size() - from < max_tail_bytes) {
        const std::uint64_t step = std::min<std::uint64_t>(from, 4096);
        std::vector<std::uint8_t> block(static_cast<std::size_t>(step));
        if (file.read(from - step, block) != block.size()) {
            break;
        }
        from -= step;
        breaks += static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n'));
        tail.insert(tail.begin(), block.begin(), block.end());
    }
    std::vector<std::string> lines;
    std::string current;
    for (const std::uint8_t c : tail) {
        if (c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(c));
        }
    }
    if (!current.empty()) {
        lines.push_back(std::move(current));  // a last line not ended yet
    }
    if (from > 0 && !lines.empty()) {
        lines.erase(lines.begin());  // the first is only the end of a line
    }
    if (lines.size() > n) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    }
    return lines;
}

}  // namespace ocutrax_sim
