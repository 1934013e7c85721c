// A WAVE file is a RIFF file: "RIFF", its size, "WAVE", then chunks of a four-letter name, a
// little-endian 32-bit size and the data (padded to an even length). The "fmt " chunk says how
// the samples are stored, the "data" chunk holds them.
#include "platform/core/wave_file.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/sound.h"

namespace ocutrax::platform::detail {

namespace {

// Little-endian fields of the header, each read only where the bytes are there.
class HeaderReader {
  public:
    explicit HeaderReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool has(size_t at, size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
    uint32_t u16(size_t at) const { return uint32_t{bytes_[at]} | (uint32_t{bytes_[at + 1]} << 8); }
    uint32_t u32(size_t at) const { return u16(at) | (u16(at + 2) << 16); }
    bool name(size_t at, const char* four) const { return std::memcmp(&bytes_[at], four, 4) == 0; }

  private:
    const std::vector<uint8_t>& bytes_;
};

constexpr uint32_t format_pcm = 1;
// A header (and the chunks before the data) beyond this is not a sound file of ours.
constexpr std::streamsize header_limit = 64 * 1024;

}  // namespace

bool read_wave_info(const std::string& path, WaveInfo& info) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff file_size = in.tellg();
    in.seekg(0);
    std::vector<uint8_t> bytes(
        static_cast<size_t>(std::min<std::streamoff>(file_size, header_limit)));
    if (file_size <= 0 || !in.read(reinterpret_cast<char*>(bytes.data()),
                                   static_cast<std::streamsize>(bytes.size()))) {
        return false;
    }
    HeaderReader r(bytes);
    if (!r.has(0, 12) || !r.name(0, "RIFF") || !r.name(8, "WAVE")) {
        return false;
    }
    WaveInfo found;
    bool have_format = false;
    uint32_t block = 0;
    for (size_t at = 12; r.has(at, 8);) {
        const uint32_t size = r.u32(at + 4);
        const size_t body = at + 8;
        if (r.name(at, "fmt ")) {
            if (!r.has(body, 16) || size < 16 || r.u16(body) != format_pcm) {
                return false;
            }
            found.channels = static_cast<uint16_t>(r.u16(body + 2));
            found.rate = r.u32(body + 4);
            block = r.u16(body + 12);
            found.bits = static_cast<uint16_t>(r.u16(body + 14));
            have_format = true;
        } else if (r.name(at, "data")) {
            const bool shape_ok = have_format && (found.channels == 1 || found.channels == 2) &&
                                  (found.bits == 8 || found.bits == 16) &&
                                  block == found.channels * found.bits / 8u &&
                                  found.rate >= lowest_sound_rate &&
                                  found.rate <= highest_sound_rate;
            // Every byte the chunk claims must be in the file: a cut file is not played in part.
            if (!shape_ok || size == 0 || size % block != 0 ||
                static_cast<std::streamoff>(body) + size > file_size) {
                return false;
            }
            found.frames = size / block;
            info = found;
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace ocutrax::platform::detail
