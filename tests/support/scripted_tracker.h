// A tracker whose file transfer a test writes: it accepts a connection, answers every command
// with 0 (a change to idle completes at once), answers "start_file_transfer" with a name block of
// the path and size the test chose, and each block request with what the test's function says,
// by default the block of its file at that offset. It lets a test send what the simulated
// tracker never would: hostile paths, a size that does not match the file, silence, blocks for
// another offset. It runs on a thread of its own on the tracker's address (127.0.0.2:589), so a
// test uses it instead of the simulator; it builds its packets with the simulator's builders.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "packets.h"
#include "udp_peer.h"

namespace ocutrax_test {

class ScriptedTracker {
  public:
    using Bytes = std::vector<uint8_t>;
    // A block request's answer: the packet to send, or nothing (no answer at all).
    using Answer = std::function<std::optional<Bytes>(uint32_t offset)>;

    ScriptedTracker() : peer_("127.0.0.2", 589) {}
    ~ScriptedTracker() { stop(); }
    ScriptedTracker(const ScriptedTracker&) = delete;
    ScriptedTracker& operator=(const ScriptedTracker&) = delete;

    // The file it serves, the path its name block gives, and the size it announces (the file's
    // own unless given).
    void serve(Bytes file, std::string path, std::optional<uint32_t> announced = std::nullopt) {
        std::lock_guard lock(mutex_);
        file_ = std::move(file);
        path_ = std::move(path);
        announced_ = announced;
    }
    // Sends this in place of the name block after the start command (nothing: silence).
    void start_with(std::optional<Bytes> packet) {
        std::lock_guard lock(mutex_);
        start_answer_ = std::move(packet);
        start_replaced_ = true;
    }
    // Replaces the default answer to block requests.
    void answer_blocks_with(Answer answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    // Runs on the tracker's thread at each block request, before it is answered.
    void on_block_request(std::function<void(uint32_t offset)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

    bool start() {
        if (!peer_.ok()) {
            return false;
        }
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    std::vector<std::string> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    std::vector<uint32_t> block_requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // The default answer: the file's block at the offset (empty at its end), -2 past it.
    static Bytes block_of(const Bytes& file, uint32_t offset) {
        if (offset > file.size()) {
            return ocutrax_sim::build_file_block(offset, -2, {});
        }
        const size_t count = std::min<size_t>(512, file.size() - offset);
        return ocutrax_sim::build_file_block(offset, static_cast<int16_t>(count),
                                             std::span<const uint8_t>(file.data() + offset, count));
    }

  private:
    void send(Bytes packet, std::optional<uint32_t> sequence, uint8_t changing = 0) {
        ocutrax_sim::HeaderState header;
        header.mode = 1;
        header.mode_changing = changing;
        ocutrax_sim::stamp_header(packet, header, sequence);
        peer_.send_to(display_ip_, display_port_, packet);
    }

    void run() {
        using namespace std::chrono_literals;
        uint32_t sequence = 1;
        while (running_) {
            const std::optional<Datagram> d = peer_.receive(10ms);
            if (!d || d->bytes.empty()) {
                continue;
            }
            display_ip_ = d->from_ip;
            display_port_ = d->from_port;
            if (d->bytes[0] == ocutrax_sim::packet_type::control) {
                const auto control = ocutrax_sim::parse_control(d->bytes).packet;
                if (control &&
                    (control->subtype == ocutrax_sim::control_subtype::connect ||
                     control->subtype == ocutrax_sim::control_subtype::connect_unless_busy)) {
                    ocutrax_sim::ControlOut accepted;
                    accepted.subtype = ocutrax_sim::control_subtype::accepted;
                    accepted.tracker_name = "Scripted";
                    accepted.version_text = "OCUTRAX 4.0 (scripted)";
                    peer_.send_to(display_ip_, display_port_, ocutrax_sim::build_control(accepted));
                }
                continue;
            }
            if (d->bytes[0] != ocutrax_sim::packet_type::request) {
                continue;
            }
            const auto request = ocutrax_sim::parse_request(d->bytes).packet;
            if (!request) {
                continue;
            }
            if (request->subtype == ocutrax_sim::request_subtype::command) {
                command(*request, sequence);
            } else if (request->subtype == ocutrax_sim::request_subtype::file_block) {
                block(request->argument, sequence);
            }
        }
    }

    void command(const ocutrax_sim::RequestIn& request, uint32_t& sequence) {
        std::optional<Bytes> name_block;
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(request.text);
            if (request.text.rfind("start_file_transfer", 0) == 0) {
                name_block =
                    start_replaced_
                        ? start_answer_
                        : ocutrax_sim::build_name_block(
                              announced_.value_or(static_cast<uint32_t>(file_.size())), path_);
            }
        }
        // A mode change raised with the answer and lowered at once: a wait for it ends.
        const bool to_idle = request.text == "set_idle_mode";
        ocutrax_sim::ReplyOut reply;
        reply.subtype = ocutrax_sim::reply_subtype::command;
        reply.number = request.number;
        reply.text = "ok";
        send(ocutrax_sim::build_reply(reply), std::nullopt, to_idle ? 1 : 0);
        if (to_idle) {
            ocutrax_sim::ReplyOut status;
            status.subtype = ocutrax_sim::reply_subtype::status;
            send(ocutrax_sim::build_reply(status), sequence++);
        }
        if (name_block) {
            send(std::move(*name_block), sequence++);
        }
    }

    void block(uint32_t offset, uint32_t& sequence) {
        std::function<void(uint32_t)> hook;
        Answer answer;
        std::optional<Bytes> packet;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(offset);
            hook = hook_;
            answer = answer_;
            if (!answer) {
                packet = block_of(file_, offset);
            }
        }
        if (hook) {
            hook(offset);
        }
        if (answer) {
            packet = answer(offset);
        }
        if (packet) {
            send(std::move(*packet), sequence++);
        }
    }

    UdpPeer peer_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::string display_ip_ = "127.0.0.1";
    uint16_t display_port_ = 4000;

    mutable std::mutex mutex_;
    Bytes file_;
    std::string path_;
    std::optional<uint32_t> announced_;
    Answer answer_;
    std::optional<Bytes> start_answer_;
    bool start_replaced_ = false;
    std::function<void(uint32_t)> hook_;
    std::vector<std::string> commands_;
    std::vector<uint32_t> requests_;
};

}  // namespace ocutrax_test
