// A reader of the tracker's data packets for the simulator's tests, written from the packet and
// item layouts with no code of the simulator's own: it walks the item area, decodes sample items
// group by group and event items tag by tag, and says what does not fit the layout.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "display_client.h"

namespace sim_test {

struct DataItem {
    bool event = false;
    bool last = false;
    std::size_t offset = 0;  // of its header, from the start of the item area
    Bytes content;
};

struct DataPacket {
    std::uint8_t mode = 0;
    std::uint8_t flags18 = 0;
    std::uint32_t number = 0;
    std::uint32_t time = 0;
    std::uint16_t length = 0;  // L
    std::uint8_t extra = 0;    // X
    std::uint16_t newest_offset = 0;
    std::uint16_t newest_length = 0;
    std::uint16_t position_prescaler = 0;
    std::uint16_t velocity_prescaler = 0;
    std::uint16_t eye_word = 0;
    std::uint16_t rate = 0;
    std::size_t size = 0;
    std::vector<DataItem> items;
    std::string problem;  // empty when the packet fits the layout
};
DataPacket read_data_packet(const Bytes& bytes);

struct DataSample {
    std::uint32_t time = 0;
    std::uint16_t flags = 0;
    std::int16_t raw[2][2] = {{-32768, -32768}, {-32768, -32768}};  // [eye][x, y]
    std::int16_t ref[2][2] = {{-32768, -32768}, {-32768, -32768}};
    std::int16_t gaze[2][2] = {{-32768, -32768}, {-32768, -32768}};
    std::int16_t resolution[2] = {-32768, -32768};
    std::uint16_t pupil[2] = {0x8000, 0x8000};
    std::uint16_t status = 0x8000;
    std::uint16_t input = 0x8000;
    std::uint16_t buttons = 0;
    std::uint16_t extra_type = 0;
    std::vector<std::int16_t> extra;
    int skip_lists = 0;
    std::string problem;
};
// previous_time: the time of the sample before, the base of a delta-coded time.
DataSample read_sample(const Bytes& content, std::uint32_t previous_time);

struct DataEvent {
    std::uint16_t header = 0;
    int type = 0;
    std::map<int, std::vector<std::uint32_t>> tags;  // 16-bit and 32-bit values; pairs as two
    std::string text;                                // of '^'
    std::string problem;

    bool has(int tag) const { return tags.count(tag) != 0; }
    std::uint32_t value(int tag, std::size_t i = 0) const {
        const auto it = tags.find(tag);
        return it == tags.end() || it->second.size() <= i ? 0 : it->second[i];
    }
    std::int16_t signed_value(int tag, std::size_t i = 0) const {
        return static_cast<std::int16_t>(value(tag, i));
    }
};
DataEvent read_event(const Bytes& content);

// The data packets (type 4) among datagrams, in order of arrival.
std::vector<DataPacket> data_packets(const std::vector<Bytes>& datagrams);

}  // namespace sim_test
