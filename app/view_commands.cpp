// The view's own commands that the dispatcher runs after its tables: help topics and
// information pages.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/help_viewer.h"
#include "app/porla8_view.h"
#include "engine/chart/chart_api.h"
#include "engine/chart/params.h"

namespace {

constexpr int kObjectKind = 64;
constexpr int kObjectName = 67;
constexpr int kSubKind = 68;

} // namespace

int CPorla8View::ShowInfoPage() {
    int closed = 0;
    show_help("!OBJ1", chart_slot(), &closed);
    return closed;
}

int CPorla8View::ShowHelpTopic(const char* topic) {
    int closed = 0;
    show_help(topic, chart_slot(), &closed);
    return closed;
}

int CPorla8View::RunViewCommand(int command, const char* text, int* message_id, bool* handled) {
    (void)text;
    (void)message_id;
    const int slot = chart_slot();
    *handled = true;
    switch (command) {
    case 2000: return ShowHelpTopic("main menu");
    case 2001: return ShowHelpTopic("page 1");
    case 2002: return ShowHelpTopic("?1");
    case 2004: return ShowHelpTopic("porla");
    case 2138: return ShowHelpTopic("recent");
    case 2361: return ShowHelpTopic("!OBJ1");
    case 2005: {
        const int kind = api_get_param_int(slot, kObjectKind);
        if (kind == 10001) {
            const int sub = api_get_param_int(slot, kSubKind);
            std::string topic = "constellation lines";
            if (sub == 0) {
                const char* name = static_cast<const char*>(api_param_address(slot, kObjectName));
                topic = std::string("!") + (name ? name : "");
            } else if (sub == 1) {
                topic = "!conbou";
            }
            return ShowHelpTopic(topic.c_str());
        }
        if (kind == 10019) return ShowHelpTopic("isophotes");
        return api_write_object_info(slot) == 1 ? ShowInfoPage() : 0;
    }
    case 2003: {
        const int kind = api_get_param_int(slot, kObjectKind);
        api_set_param_int(slot, kObjectKind, 20001);
        const int written = api_write_object_info(slot);
        api_set_param_int(slot, kObjectKind, kind);
        return written == 1 ? ShowInfoPage() : 0;
    }
    default:
        *handled = false;
        return 0;
    }
}
