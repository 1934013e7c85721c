// File names and paths: joining a name to a directory, testing whether a file may be written,
// and making the directories a path needs. Paths follow this system's conventions: '/' is the
// separator, a backslash in a name or directory is taken as '/', and a name that begins with '/'
// is a full path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ocutrax::bitmaps {

// A name, directory or path handed in has at most 259 characters; the joined path at most 299.
constexpr size_t path_capacity = 260;
constexpr size_t joined_path_capacity = 300;

// out (joined_path_capacity bytes) receives the joined path, or the empty text when the name is
// null or empty or when a part or the whole does not fit: a name is never cut into another.
void splice_fname(const char* name, const char* directory, char* out);
// 1 exists and may be written, 0 does not exist, -1 any other outcome.
int32_t file_exists(const char* path);
// 1 made, 0 existed already, -1 not made. Turns backslashes in path into '/' first.
int32_t create_path(char* path, bool is_directory);

}  // namespace ocutrax::bitmaps
