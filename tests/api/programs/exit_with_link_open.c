/* A program that opens the link, connects, starts the tracker's data stream and returns from
 * main without closing anything, while data packets still arrive: the process must end cleanly
 * (status 0, no crash, no hang), the library closing its link system as it unloads.
 *
 * Run with the simulated tracker listening at the default tracker address. */
#include <ocutrax/ocutrax.h>
#include <stdio.h>

int main(void) {
    if (open_ocutrax_system(30000, NULL) != OCUTRAX_OPEN_SUCCESS) {
        printf("cannot open the link system\n");
        return 2;
    }
    if (ocutrax_open() != 0) {
        printf("cannot connect\n");
        return 2;
    }
    eyecmd_printf("sample_rate = 2000");
    if (ocutrax_data_start(OCUTRAX_LINK_SAMPLES | OCUTRAX_LINK_EVENTS, 0) != 0 ||
        ocutrax_wait_for_data(2000, 1, 0) != 1) {
        printf("no data arrived\n");
        return 2;
    }
    printf("data arriving; leaving with the link open\n");
    fflush(stdout);
    return 0;
}
