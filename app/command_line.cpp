// porla8's command line reader and the start-up acts of its options.
#include "app/command_line.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "drive/chart_api.h"
#include "engine/chart/param_numbers.h"
#include "engine/chart/params.h"

namespace {
// Both numbers go out through do_action: -o sends the first, and -t with a value sends the second.
constexpr int kGoToObject = 2019;
constexpr int kSetChartTime = 2037;
} // namespace

const char* next_option(const char* text, char* out) {
    out[0] = 0;
    if (!text) return nullptr;
    // The position handed back stands on the blank before the next '-' or at the text's end, so it
    // can be fed straight in again. "-a 5,abc -o M31" gives "a5,abc", then "oM31".
    const char* p = std::strchr(text, '-');
    if (!p || !p[1]) return nullptr;
    int n = 0;
    out[n++] = p[1];
    p += 2;
    while (*p == ' ')
        ++p;
    while (*p && !(p[0] == ' ' && p[1] == '-')) {
        // Characters beyond the buffer are dropped while p still moves on, so an overlong value
        // does not hide the option after it.
        if (n < kOptionBufferSize - 1) out[n++] = *p;
        ++p;
    }
    while (n > 1 && out[n - 1] == ' ')
        --n;
    out[n] = 0;
    return p;
}

CommandLineTargets chart_api_targets() {
    return {
        [](int slot, int action, const char* text) { return api_do_action(slot, action, text); },
        [](int slot, const char* file) { return api_load_settings(slot, file); },
        [](int slot, double jd) { api_set_param_double(slot, kParamChartJd, jd); },
    };
}

void run_command_line(int slot, const char* text, double remembered_jd,
                      const CommandLineTargets& t) {
    char option[kOptionBufferSize];
    for (const char* p = next_option(text, option); p; p = next_option(p, option)) {
        const char* value = option + 1;
        switch (option[0]) {
        case 'a': {
            // atoi stops at the comma: "2019,M 31" gives command 2019 with the text "M 31". A
            // value that gives zero or less does nothing.
            int command = std::atoi(value);
            const char* comma = std::strchr(value, ',');
            if (command > 0) t.do_action(slot, command, comma ? comma + 1 : "");
            break;
        }
        case 'm':
            t.load_settings(slot, value);
            break;
        case 'o':
            t.do_action(slot, kGoToObject, value);
            break;
        case 't':
            if (*value)
                t.do_action(slot, kSetChartTime, value);
            else
                t.set_chart_time(slot, remembered_jd);
            break;
        default:
            break; // other letters are ignored
        }
    }
}
