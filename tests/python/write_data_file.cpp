// Makes a data file the way a lab makes one, for the tests of the Python data file reader: the
// simulated tracker runs in this process, the library connects to it, opens a data file, sends
// messages and records a few trials (with a button schedule and input changes), closes the file,
// and the file's bytes, as the tracker wrote them, go to the path given.
//
//   write_data_file OUT [RATE [EYES [TRIALS [TRIAL_MS]]]]   EYES: both, 0 or 1
//
// It uses its own addresses (the tracker at 127.0.0.3 without the broadcast socket, the library
// on port 4001), so it can run beside a simulator and a library of the test's own. Like every
// program that opens sockets here, it runs inside a private network namespace.
#include <ocutrax/ocutrax.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tracker_sim.h"

namespace {

constexpr const char* file_name = "fixture.trk";

bool command(const char* text) {
    const int16_t result = ocutrax_timed_command(2000, text);
    if (result != 0) {
        std::fprintf(stderr, "write_data_file: \"%s\": %s (%d)\n", text,
                     ocutrax_result_text(result), result);
        return false;
    }
    return true;
}

bool record_trial(ocutrax_sim::Simulator& sim, int trial, unsigned trial_ms) {
    eyemsg_printf("TRIALID %d", trial);
    if (ocutrax_data_start(OCUTRAX_FILE_SAMPLES | OCUTRAX_FILE_EVENTS, 0) != 0 ||
        ocutrax_wait_for_mode_ready(2000) != 1) {
        std::fprintf(stderr, "write_data_file: trial %d did not start recording\n", trial);
        return false;
    }
    // A quote, as a message text may hold one: the converted tables must keep it whole.
    eyemsg_printf("TRIAL %d \"fixation cross\" on", trial);
    msec_delay(trial_ms / 2);
    sim.set_input(static_cast<std::uint16_t>(0x10 + trial));
    msec_delay(trial_ms - trial_ms / 2);
    eyemsg_printf("TRIAL %d END", trial);
    ocutrax_data_stop();
    return ocutrax_wait_for_mode_ready(2000) == 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: write_data_file OUT [RATE [EYES [TRIALS [TRIAL_MS]]]]\n");
        return 2;
    }
    const char* out = argv[1];
    ocutrax_sim::Options options;
    options.address = "127.0.0.3";
    options.listen_broadcast = false;
    options.recording.sample_rate = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 500;
    const std::string eyes = argc > 3 ? argv[3] : "both";
    options.recording.binocular = eyes == "both";
    options.recording.active_eye = eyes == "1" ? 1 : 0;
    options.recording.button_period_ms = 400;
    options.recording.scheduled_button = 2;
    const int trials = argc > 4 ? std::atoi(argv[4]) : 2;
    const unsigned trial_ms = argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 1500;

    ocutrax_sim::Simulator sim(options);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "write_data_file: the simulator did not start: %s\n", error.c_str());
        return 1;
    }
    if (open_ocutrax_system(OCUTRAX_STANDARD_QUEUE_SIZE, "remport=4001") != OCUTRAX_OPEN_SUCCESS ||
        set_ocutrax_address("127.0.0.3") != 0 || ocutrax_open() != 0) {
        std::fprintf(stderr, "write_data_file: cannot connect to the simulator\n");
        return 1;
    }
    bool ok = command("open_data_file 'fixture.trk'");
    ocutrax_send_message("before the trials");
    for (int trial = 1; ok && trial <= trials; ++trial) {
        ok = record_trial(sim, trial, trial_ms);
    }
    ok = ok && command("close_data_file");
    ocutrax_close(1);
    close_ocutrax_system();
    if (!ok) {
        return 1;
    }
    const auto bytes = sim.file(file_name);
    if (!bytes) {
        std::fprintf(stderr, "write_data_file: the tracker kept no data file\n");
        return 1;
    }
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    if (!file.flush()) {
        std::fprintf(stderr, "write_data_file: cannot write %s: %s\n", out, std::strerror(errno));
        return 1;
    }
    return 0;
}
