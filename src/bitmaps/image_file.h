// Image files written from a working buffer through FreeImage: BMP, PNG, TIFF and JPEG, the
// format chosen by the name's extension.
#pragma once

#include "bitmaps/bitmap_buffer.h"

namespace ocutrax::bitmaps {

enum class ImageFormat { none, bmp, png, tiff, jpeg };

// The format of a file name by its extension: .bmp, .png, .tif (.tiff) or .jp (.jpg, .jpeg),
// each all in lower or all in upper case; none for any other name (.Bmp included).
ImageFormat image_format_for(const char* name);

// Writes an 8- or 24-bit buffer (8 bits with its colour table) to path in the format, with the
// format's default settings: true when the file was written.
bool write_image_file(const BitmapBuffer& buffer, ImageFormat format, const char* path);

}  // namespace ocutrax::bitmaps
