/* The public header is plain C: this file includes it with a C compiler and touches its types. */
#include <ocutrax/ocutrax.h>

int ocutrax_header_check(void);

int ocutrax_header_check(void) {
    node_info info = {0};
    micro_time t = {0};
    return (int)(sizeof(info) + sizeof(t) + sizeof(data_status_record));
}
