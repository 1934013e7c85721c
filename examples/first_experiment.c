/* A first experiment: connect to the tracker (or rehearse without one), open the tracker's data
 * file, record two short trials while reading their samples and events, copy the data file home,
 * and close. The tutorial
 * (docs/tutorial.md) walks through it step by step.
 * Build: cc first_experiment.c -o first_experiment $(pkg-config --cflags --libs ocutrax)
 * Run:   first_experiment          with the tracker (or the simulated tracker) on the link
 *        first_experiment dummy    without a tracker */
#include <ocutrax/ocutrax.h>
#include <stdio.h>
#include <string.h>

/* The recording bit of ocutrax_current_mode's mode word. */
#define MODE_RECORDING 0x0004

/* Sends a command and waits for its result; says why when the tracker refuses it. */
static int16_t command(uint32_t timeout_ms, const char* text) {
    int16_t result = ocutrax_timed_command(timeout_ms, text);
    if (result != 0) {
        char reply[200] = "";
        ocutrax_last_message(reply);
        fprintf(stderr, "\"%s\": %s (%d) %s\n", text, ocutrax_result_text(result), result, reply);
    }
    return result;
}

/* One trial: start recording, read every item as it arrives for two seconds, stop. */
static int run_trial(int trial) {
    eyemsg_printf("TRIALID %d", trial);
    int16_t result = ocutrax_data_start(
        OCUTRAX_FILE_SAMPLES | OCUTRAX_FILE_EVENTS | OCUTRAX_LINK_SAMPLES | OCUTRAX_LINK_EVENTS, 0);
    if (result != 0 || ocutrax_wait_for_mode_ready(1000) != 1) {
        fprintf(stderr, "trial %d: recording did not start: %s\n", trial,
                ocutrax_result_text(result));
        return 1;
    }
    eyemsg_printf("TRIAL %d START", trial);
    unsigned long samples = 0, fixations = 0, lost = 0;
    float_sample_record last_sample;
    memset(&last_sample, 0, sizeof last_sample);
    uint32_t start = current_time();
    while (current_time() - start < 2000) {
        if ((ocutrax_current_mode() & MODE_RECORDING) == 0) {
            fprintf(stderr, "trial %d: the tracker stopped recording\n", trial);
            break;
        }
        unsigned char item[268];
        int16_t type;
        while ((type = ocutrax_get_next_data(item)) != 0) {
            if (type == OCUTRAX_SAMPLE_TYPE) {
                ocutrax_get_float_data(&last_sample); /* gaze in display pixels */
                ++samples;
            } else if (type == OCUTRAX_END_FIXATION) {
                float_event_record fixation;
                ocutrax_get_float_data(&fixation);
                ++fixations;
                if (fixations == 1) {
                    printf("  first fixation: eye %d, %u ms at (%.1f, %.1f)\n", fixation.eye,
                           fixation.end_time - fixation.start_time, fixation.avg_gaze_x,
                           fixation.avg_gaze_y);
                }
            } else if (type == OCUTRAX_LOST_DATA_EVENT) {
                ++lost;
            }
        }
        msec_delay(1); /* the program's own work for this millisecond would go here */
    }
    eyemsg_printf("TRIAL %d END", trial);
    ocutrax_data_stop();
    ocutrax_wait_for_mode_ready(500);
    printf("trial %d: %lu samples, %lu fixations, %lu loss reports", trial, samples, fixations,
           lost);
    if (samples > 0) {
        printf("; last gaze of eye 0 at %u ms: (%.1f, %.1f)", last_sample.time,
               last_sample.gaze_x[0], last_sample.gaze_y[0]);
    }
    printf("\n");
    return 0;
}

int main(int argc, char** argv) {
    int dummy = argc > 1 && strcmp(argv[1], "dummy") == 0;
    /* Opens the link system (which resets the library's clock) and connects, or runs without a
     * tracker. A failure has been shown in an error box. */
    if (open_ocutrax_connection(dummy ? 1 : 0) != 0) {
        fprintf(stderr, "cannot connect to the tracker\n");
        close_ocutrax_connection();
        return 1;
    }
    char version[40] = "";
    ocutrax_get_tracker_version(version);
    printf("connected to %s\n", dummy ? "no tracker (dummy mode)" : version);

    /* Setup and calibration: coming. The library's setup routine will go here. */

    if (command(10000, "open_data_file 'first.trk'") != 0) {
        close_ocutrax_connection();
        return 1;
    }
    eyemsg_printf("DISPLAY_COORDS 0 0 1023 767");
    int failed = 0;
    for (int trial = 1; trial <= 2 && !failed; ++trial) {
        failed = run_trial(trial);
    }
    command(10000, "close_data_file");

    /* Copy the data file home, beside the program, with a progress dialog (a dummy tracker has
     * no file to copy). The copy takes its name only once it is whole. */
    if (!dummy && !failed) {
        int32_t size = receive_data_file("first.trk", "first.trk", 0);
        if (size >= 0 && size != OCUTRAX_TRANSFER_CANCELLED) {
            printf("data file copied home: first.trk, %d bytes\n", (int)size);
        } else {
            fprintf(stderr, "data file not copied: %s (%d)\n", ocutrax_result_text(size),
                    (int)size);
            failed = 1;
        }
    }

    close_ocutrax_connection();
    return failed;
}
