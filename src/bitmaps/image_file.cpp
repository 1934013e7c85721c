/*
 * Turns a picture into a file by copying it whole into a FreeImage bitmap, which the library then
 * encodes to disk. The format is settled from the name alone, so a caller can reject a name before
 * it captures or writes anything. The write takes that format as given and does not look at the
 * path's extension again. The library is initialised at the first write that needs it.
 */
#include "bitmaps/image_file.h"

#include <FreeImage.h>

#include <cstring>
#include <mutex>

namespace ocutrax::bitmaps {

namespace {

// A prefix is enough, which is how ".tif" also takes ".tiff" and ".jp" takes both ".jpg" and
// ".jpeg".
bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

FREE_IMAGE_FORMAT library_format(ImageFormat format) {
    switch (format) {
        case ImageFormat::bmp:
            return FIF_BMP;
        case ImageFormat::png:
            return FIF_PNG;
        case ImageFormat::tiff:
            return FIF_TIFF;
        case ImageFormat::jpeg:
            return FIF_JPEG;
        default:
            return FIF_UNKNOWN;
    }
}

void initialise_once() {
    // Writes that start together on several threads still initialise the library once, and the
    // later ones wait until it is ready.
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

}  // namespace

ImageFormat image_format_for(const char* name) {
    if (name == nullptr) {
        return ImageFormat::none;
    }
    // The extension: from the last dot of the last path component. Looking there only, a name
    // such as shot.bmp.png is written as the PNG that its extension says it is.
    const char* base = std::strrchr(name, '/');
    const char* back = std::strrchr(name, '\\');
    // Either separator may come last, so the later one wins. For "run.1/shot" the search starts at
    // "/shot" and finds no dot, where a search of the whole name would have found ".1/shot".
    if (back != nullptr && (base == nullptr || back > base)) {
        base = back;
    }
    const char* ext = std::strrchr(base != nullptr ? base : name, '.');
    if (ext == nullptr) {
        return ImageFormat::none;
    }
    if (starts_with(ext, ".BMP") || starts_with(ext, ".bmp")) {
        return ImageFormat::bmp;
    }
    if (starts_with(ext, ".PNG") || starts_with(ext, ".png")) {
        return ImageFormat::png;
    }
    if (starts_with(ext, ".TIF") || starts_with(ext, ".tif")) {
        return ImageFormat::tiff;
    }
    if (starts_with(ext, ".JP") || starts_with(ext, ".jp")) {
        return ImageFormat::jpeg;
    }
    return ImageFormat::none;
}

bool write_image_file(const BitmapBuffer& buffer, ImageFormat format, const char* path) {
    const FREE_IMAGE_FORMAT fif = library_format(format);
    if (fif == FIF_UNKNOWN || (buffer.bits_per_pixel != 8 && buffer.bits_per_pixel != 24)) {
        return false;
    }
    initialise_once();
    FIBITMAP* dib = FreeImage_Allocate(buffer.width, buffer.height, buffer.bits_per_pixel, 0, 0, 0);
    if (dib == nullptr) {
        return false;
    }
    // Both keep rows bottom-up, padded to four bytes, in blue-green-red order.
    const size_t row_bytes = static_cast<size_t>(buffer.stride);
    // One copy of the whole block is right only while both sides pad alike: a 24-bit row of 5
    // pixels has 15 bytes and takes 16.
    if (FreeImage_GetPitch(dib) != row_bytes) {
        FreeImage_Unload(dib);
        return false;
    }
    std::memcpy(FreeImage_GetBits(dib), buffer.bits,
                row_bytes * static_cast<size_t>(buffer.height));

    // This points into the bitmap itself, and FreeImage reads the size and depth back from it, so
    // those fields must agree with what was allocated above.
    BITMAPINFOHEADER* info = FreeImage_GetInfoHeader(dib);
    const BitmapHeader& h = buffer.header;
    info->biSize = h.size;
    info->biWidth = h.width;
    info->biHeight = h.height;
    info->biPlanes = h.planes;
    info->biBitCount = h.bits_per_pixel;
    info->biCompression = h.compression;
    info->biSizeImage = h.image_size;
    info->biXPelsPerMeter = h.x_pixels_per_metre;
    info->biYPelsPerMeter = h.y_pixels_per_metre;
    info->biClrUsed = h.colours_used;
    info->biClrImportant = h.colours_important;
    if (buffer.bits_per_pixel == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(dib);
        for (size_t i = 0; i < buffer.colours.size(); ++i) {
            palette[i].rgbBlue = buffer.colours[i].blue;
            palette[i].rgbGreen = buffer.colours[i].green;
            palette[i].rgbRed = buffer.colours[i].red;
            palette[i].rgbReserved = 0;
        }
    }
    // The result is kept so that the bitmap is released whether or not the save worked.
    const bool saved = FreeImage_Save(fif, dib, path, 0) != FALSE;
    FreeImage_Unload(dib);
    return saved;
}

}  // namespace ocutrax::bitmaps
