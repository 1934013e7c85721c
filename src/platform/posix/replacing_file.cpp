#include "platform/posix/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace ocutrax::platform {

namespace {

// Tells the new files of one process apart; with the process id they are unique on the machine.
std::atomic<unsigned> next_working_number{0};

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

std::string file_name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ReplacingFile::open(const std::string& path) {
    discard();
    path_ = path;
    error_.clear();
    struct stat existing {};
    if (path.empty() || path.back() == '/') {
        error_ = std::strerror(EISDIR);
        return false;
    }
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        error_ = std::strerror(EISDIR);
        return false;
    }
    // A hidden name of its own in the final name's directory: renaming within one directory
    // replaces the final name in one step.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string working = directory_of(path) + "." + file_name_of(path) + ".part-" +
                              std::to_string(::getpid()) + "-" +
                              std::to_string(next_working_number.fetch_add(1));
        const int fd = ::open(working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            working_ = std::move(working);
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error_ = std::strerror(errno);
    return false;
}

bool ReplacingFile::write(std::span<const uint8_t> bytes) {
    if (fd_ < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error_ = std::strerror(n < 0 ? errno : ENOSPC);
            fail();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReplacingFile::commit() {
    if (fd_ < 0) {
        return false;
    }
    // On the disk before it takes the name: a machine that stops just after the rename must
    // not find an empty or partial file under it.
    if (::fsync(fd_) != 0) {
        error_ = std::strerror(errno);
        fail();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(working_.c_str(), path_.c_str()) != 0) {
        error_ = std::strerror(errno);
        ::unlink(working_.c_str());
        working_.clear();
        return false;
    }
    working_.clear();
    return true;
}

void ReplacingFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!working_.empty()) {
        ::unlink(working_.c_str());
        working_.clear();
    }
}

void ReplacingFile::fail() {
    const std::string error = error_;
    discard();
    error_ = error;
}

std::string current_directory() {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        return {};
    }
    std::string dir = buffer;
    if (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

}  // namespace ocutrax::platform
