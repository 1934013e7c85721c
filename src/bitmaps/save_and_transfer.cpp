#include "bitmaps/save_and_transfer.h"

#include <optional>

#include "bitmaps/bitmap_buffer.h"
#include "bitmaps/file_names.h"
#include "bitmaps/image_file.h"
#include "bitmaps/transfer.h"

namespace ocutrax::bitmaps {

namespace {

constexpr int16_t keep_existing = 0x1;

// The tracker waits for the data of a transfer it accepted: one that ends without it is stopped.
int32_t abandon(bool transfer, int32_t result) {
    if (transfer) {
        stop_backdrop_transfer();
    }
    return result;
}

}  // namespace

int encode_and_send_bitmap(Picture& picture, const BackdropReply& reply, uint32_t options) {
    EncoderTables tables;
    const int64_t length = encode_bitmap(tables, picture, reply, options);
    if (length < 0) {
        stop_backdrop_transfer();
        return -1;
    }
    return send_bitmap_data(picture.bits, static_cast<size_t>(length),
                            packet_size_for(reply.levels));
}

int32_t save_and_transfer_bitmap(platform::ObjectId bitmap, Region region, const char* name,
                                 const char* directory, int16_t save_options, int16_t backdrop_x,
                                 int16_t backdrop_y, uint32_t transfer_options) {
    int32_t result = 0;
    bool save = name != nullptr && name[0] != '\0';
    char path[joined_path_capacity];
    splice_fname(name, directory, path);
    ImageFormat format = ImageFormat::none;
    if (save) {
        // A name that does not fit, or that names no format, is a failed save, found before
        // anything is sent or written.
        format = image_format_for(name);
        if (path[0] == '\0') {
            return -1;
        }
        if (file_exists(path) != 0 && (save_options & keep_existing) != 0) {
            save = false;
        } else if (create_path(path, false) == -1) {
            save = false;
        }
        if (save && format == ImageFormat::none) {
            return -1;
        }
    }

    SourceBitmap source;
    if (!describe_bitmap(bitmap, source)) {
        return -1;
    }
    if (region.width == 0 || region.height == 0) {
        region.width = source.width;
        region.height = source.height;
    }
    // The region as it will be captured: the size announced is the size sent.
    if (!clip_region(source, region)) {
        return -1;
    }

    bool transfer = (transfer_options & 0xFFFF) != 0;
    std::optional<BackdropReply> reply;
    if (transfer) {
        const bool grey = (transfer_options & transfer_option::grey) != 0;
        reply = start_backdrop_transfer(grey, backdrop_x, backdrop_y, region.width, region.height);
        if (!reply) {
            result = -2;
            transfer = false;
        }
    }
    if (!save && !transfer) {
        return result;
    }

    HeldBuffer buffer;
    if (capture_bitmap_region(source, region, buffer.get()) != 0) {
        return abandon(transfer, -1);
    }
    if (buffer->bits_per_pixel != 8 && convert_to_24_bits(buffer.get()) != 0) {
        return abandon(transfer, -1);
    }
    if (save) {
        // JPEG files hold no colour table.
        if (format == ImageFormat::jpeg && convert_to_24_bits(buffer.get()) != 0) {
            return abandon(transfer, -1);
        }
        if (!write_image_file(buffer.get(), format, path)) {
            return abandon(transfer, -1);
        }
    }
    if (!transfer) {
        return result;
    }

    // The encoder only shrinks a picture: one smaller than the tracker's size is stretched to it.
    const bool smaller = reply->width > buffer->width || reply->height > buffer->height;
    const int prepared = smaller ? (convert_to_24_bits(buffer.get()) == 0
                                        ? stretch_to(buffer.get(), reply->width, reply->height)
                                        : -1)
                                 : convert_to_24_bits(buffer.get());
    if (prepared != 0) {
        return abandon(true, -2);
    }
    Picture picture{buffer->bits, buffer->width, buffer->height, buffer->stride};
    return encode_and_send_bitmap(picture, *reply, transfer_options) == 0 ? 0 : -2;
}

}  // namespace ocutrax::bitmaps
