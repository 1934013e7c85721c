// A connected simulator whose data packets a test collects and decodes with the test's own
// reader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_reader.h"
#include "sim_fixture.h"

namespace sim_test {

// The decoded content of a run of data packets, in order of arrival.
struct Stream {
    std::vector<DataPacket> packets;
    std::vector<DataSample> samples;
    std::vector<DataEvent> events;  // everything but block items
    std::vector<DataEvent> blocks;  // types 15 to 18
    std::vector<Bytes> keys;        // key and button packets seen on the way
    std::vector<std::string> problems;

    std::vector<DataEvent> of_type(int type) const {
        std::vector<DataEvent> out;
        for (const DataEvent& e : events) {
            if (e.type == type) {
                out.push_back(e);
            }
        }
        return out;
    }
};

inline Stream decode(const std::vector<Bytes>& datagrams) {
    Stream s;
    std::uint32_t previous = 0;
    for (const Bytes& d : datagrams) {
        if (!d.empty() && d[0] == 2) {
            s.keys.push_back(d);
        }
    }
    for (DataPacket& p : data_packets(datagrams)) {
        if (!p.problem.empty()) {
            s.problems.push_back("packet " + std::to_string(p.number) + ": " + p.problem);
        }
        for (const DataItem& item : p.items) {
            if (!item.event) {
                DataSample sample = read_sample(item.content, previous);
                if (!sample.problem.empty()) {
                    s.problems.push_back("sample: " + sample.problem);
                }
                previous = sample.time;
                s.samples.push_back(std::move(sample));
                continue;
            }
            DataEvent ev = read_event(item.content);
            if (!ev.problem.empty()) {
                s.problems.push_back("event " + std::to_string(ev.type) + ": " + ev.problem);
            }
            if (ev.type >= 15 && ev.type <= 18) {
                s.blocks.push_back(std::move(ev));
            } else {
                s.events.push_back(std::move(ev));
            }
        }
        s.packets.push_back(std::move(p));
    }
    return s;
}

class DataTest : public SimTest {
  protected:
    // Every datagram that arrives within the time (and those already waiting).
    std::vector<Bytes> collect(std::chrono::milliseconds duration) {
        std::vector<Bytes> out;
        const auto end = std::chrono::steady_clock::now() + duration;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            auto d = display.next(left);
            if (!d) {
                break;
            }
            out.push_back(std::move(d->bytes));
        }
        return out;
    }
    // Records with the flags for the time, stops, and returns all that arrived meanwhile.
    std::vector<Bytes> record(const std::string& flags, std::chrono::milliseconds duration) {
        display.forget();
        ok("start_recording break data = " + flags);
        std::vector<Bytes> got = collect(duration);
        ok("set_idle_mode");
        // What was sent before the stop has arrived by the time its reply has; take the rest.
        std::vector<Bytes> rest = collect(50ms);
        got.insert(got.end(), rest.begin(), rest.end());
        return got;
    }
};

}  // namespace sim_test
