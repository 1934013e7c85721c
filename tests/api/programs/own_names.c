/* An experiment program that defines functions of its own under names the library also exports:
 * set_offline_mode, getkey, current_time and message_pump. The library must go on using its own:
 * this program drives the calls that use them inside the library, then reports how often the
 * library called the program's functions instead (it must never have).
 *
 * Run with the simulated tracker listening at the default tracker address. Exit status 0 when
 * the library was unaffected; 1, with a line saying what went wrong, otherwise. */
#include <ocutrax/ocutrax.h>
#include <stdio.h>
#include <time.h>

static int offline_calls, getkey_calls, current_time_calls, message_pump_calls;

int16_t set_offline_mode(void) {
    ++offline_calls;
    return 0;
}

uint16_t getkey(void) {
    ++getkey_calls;
    return 'x';
}

/* A clock that never moves: a library wait that read it would never end. */
uint32_t current_time(void) {
    ++current_time_calls;
    return 0;
}

int16_t message_pump(ocutrax_window dialog) {
    (void)dialog;
    ++message_pump_calls;
    return 0;
}

static double real_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static int failures;

static void check(int ok, const char* what) {
    if (!ok) {
        printf("failed: %s\n", what);
        ++failures;
    }
}

int main(void) {
    /* The program's own names still answer the program. */
    check(getkey() == 'x' && current_time() == 0, "the program's own functions");
    offline_calls = getkey_calls = current_time_calls = message_pump_calls = 0;

    check(open_ocutrax_connection(0) == 0, "connecting to the simulated tracker");
    check(ocutrax_start_setup() == 0 && ocutrax_wait_for_mode_ready(2000) == 1,
          "the setup menu, waited for on the library's clock");

    /* Waits on the library's own clock, pumping with its own pump. */
    double start = real_ms();
    check(msec_delay(30) >= 30 && real_ms() - start >= 29.0, "msec_delay");
    start = real_ms();
    pump_delay(40);
    check(real_ms() - start >= 39.0, "pump_delay");
    check(begin_realtime_mode(50) >= 50, "begin_realtime_mode");
    set_normal_priority();
    check(eyecmd_printf("heuristic_filter = %s", "ON") == 0, "a formatted command");
    (void)echo_key();
    (void)read_getkey_queue();

    /* Goes offline (set_idle_mode) through the library's own offline switch. */
    close_ocutrax_connection();

    printf(
        "calls into the program: set_offline_mode %d, getkey %d, current_time %d, "
        "message_pump %d\n",
        offline_calls, getkey_calls, current_time_calls, message_pump_calls);
    check(offline_calls + getkey_calls + current_time_calls + message_pump_calls == 0,
          "the library called the program's functions");
    return failures == 0 ? 0 : 1;
}
