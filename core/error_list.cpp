// The error list.
#include "core/error_list.h"

namespace {
constexpr const char overflow_notice[] = " ** Maximum errors reached **";
} // namespace

int report_error(error_list& errors, const char* message) {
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
void error_list_reset(error_list& errors) {
    errors = error_list{};
}

int error_lines(const error_list& errors) {
    return errors.count == error_messages_max ? error_slots : errors.count;
}

const char* error_line(const error_list& errors, int index) {
    return errors.slots[index];
}
