// The error list.
#include "script/error_list.h"

namespace {
error_list_record errors{};
constexpr const char overflow_notice[] = " ** Maximum errors reached **";
} // namespace

int report_error(const char* message) {
    if (errors.count == error_messages_max) message = overflow_notice;
    char* slot = errors.slots[errors.count];
    int n = 0;
    while (n < error_text_max && message[n] != '\0') {
        slot[n] = message[n];
        ++n;
    }
    slot[n] = '\0';
    if (errors.count < error_messages_max) ++errors.count;
    return -1;
}

// The slots are cleared too: slot 18 is shown whenever the list is full, and
// an overflow notice left from an earlier list must not come back with it.
void error_list_reset() {
    errors = error_list_record{};
}

const error_list_record& error_list() {
    return errors;
}

int error_lines() {
    return errors.count == error_messages_max ? error_slots : errors.count;
}

const char* error_line(int index) {
    return errors.slots[index];
}
