/* A program that only starts: where a window can be seen, loading the library shows the splash
 * window and waits for it, so main begins once the splash is gone. Prints the milliseconds from
 * the moment given in OCUTRAX_TEST_START_MS (on CLOCK_MONOTONIC) to the start of main, and the
 * library's version. */
#include <ocutrax/ocutrax.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long now_ms = (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
    const char* start = getenv("OCUTRAX_TEST_START_MS");
    char version[40] = {0};
    ocutrax_dll_version(version);
    printf("main after %lld ms, %s\n", start ? now_ms - atoll(start) : -1LL, version);
    return 0;
}
