#include "bitmaps/file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ocutrax::bitmaps {

namespace {

// Copies text into out (path_capacity bytes) with every backslash turned into '/'; false, with
// out left empty, when it has more than 259 characters.
bool copy_converted(const char* text, char (&out)[path_capacity]) {
    const size_t n = strnlen(text, path_capacity);
    out[0] = '\0';
    if (n == path_capacity) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        out[i] = text[i] == '\\' ? '/' : text[i];
    }
    out[n] = '\0';
    return true;
}

}  // namespace

void splice_fname(const char* name, const char* directory, char* out) {
    out[0] = '\0';
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    char file[path_capacity];
    if (!copy_converted(name, file)) {
        return;
    }
    const size_t name_length = std::strlen(file);
    if (file[0] == '/') {
        std::memcpy(out, file, name_length + 1);
        return;
    }
    char folder[path_capacity];
    if (directory != nullptr && directory[0] != '\0') {
        if (!copy_converted(directory, folder)) {
            return;
        }
    } else if (getcwd(folder, sizeof folder) == nullptr) {
        return;  // a working directory longer than 259 characters does not fit either
    }
    const size_t folder_length = std::strlen(folder);
    const bool separator = folder[folder_length - 1] != '/';
    if (folder_length + (separator ? 1 : 0) + name_length >= joined_path_capacity) {
        return;
    }
    std::memcpy(out, folder, folder_length);
    size_t at = folder_length;
    if (separator) {
        out[at++] = '/';
    }
    std::memcpy(out + at, file, name_length + 1);
}

int32_t file_exists(const char* path) {
    char converted[path_capacity];
    if (path == nullptr || !copy_converted(path, converted)) {
        return -1;
    }
    if (access(converted, W_OK) == 0) {
        return 1;
    }
    return errno == ENOENT ? 0 : -1;
}

int32_t create_path(char* path, bool is_directory) {
    if (path == nullptr || strnlen(path, path_capacity) == path_capacity) {
        return -1;
    }
    for (char* c = path; *c != '\0'; ++c) {
        if (*c == '\\') {
            *c = '/';
        }
    }
    char working[path_capacity];
    std::strcpy(working, path);
    if (!is_directory) {
        // A file's path: its directory part, up to and including the last separator.
        char* last = std::strrchr(working, '/');
        if (last == nullptr) {
            return 0;  // a bare file name lives in the working directory, which exists
        }
        last[1] = '\0';
    }
    if (mkdir(working, 0777) == 0) {
        return 1;
    }
    if (errno == EEXIST) {
        return 0;
    }
    if (errno != ENOENT) {
        return -1;
    }
    // A directory on the way is missing: make each prefix that ends with a separator, from the
    // left; those that exist already simply fail.
    for (size_t i = 0; working[i] != '\0'; ++i) {
        if (working[i] == '/' && i > 0) {
            const char kept = working[i + 1];
            working[i + 1] = '\0';
            mkdir(working, 0777);
            working[i + 1] = kept;
        }
    }
    return file_exists(working) != 0 ? 1 : -1;
}

}  // namespace ocutrax::bitmaps
