/* Connects to the tracker, prints its version, and disconnects: the README's first program.
 * Build: cc connect_and_command.c $(pkg-config --cflags --libs ocutrax) */
#include <ocutrax/ocutrax.h>
#include <stdio.h>

int main(void) {
    if (open_ocutrax_system(30000, NULL) == 0) {
        fprintf(stderr, "cannot open the link\n");
        return 1;
    }
    int16_t result = ocutrax_open(); /* the tracker at its default address */
    if (result != 0) {
        fprintf(stderr, "cannot connect to the tracker: %s (%d)\n", ocutrax_result_text(result),
                result);
        close_ocutrax_system();
        return 1;
    }
    char version[40];
    ocutrax_get_tracker_version(version);
    printf("connected to %s\n", version);
    ocutrax_close(1);
    close_ocutrax_system();
    return 0;
}
