// "align.dat": reading, writing and its first header.
#include "telescope/alignment.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/params.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"
#include "engine/core/text_lines.h"
#include "engine/chart/param_numbers.h"

namespace {

MountTypePrompt g_mount_prompt;

} // namespace

AlignmentSet read_alignment_file() {
    AlignmentSet set;
    FILE* f = open_path("align.dat", "rb");
    if (!f) {
        debug_log("ALIGN.DAT not found\n");
        return set;
    }
    char line[80];
    int count = 0, type = -1;
    double lat = 0, lon = 0, r1 = 0, r2 = 0;
    if (!read_cut_line(line, sizeof line, f, LineTail::None) ||
        std::sscanf(line, "%d %lf %lf %lf %lf %d", &count, &lat, &lon, &r1, &r2, &type) != 6) {
        std::fclose(f);
        return set;
    }
    debug_log("ALIGN.DAT header: %s\n", line);
    set.mount_type = type;
    set.latitude = lat * kDegToRad;
    set.longitude = lon * kDegToRad;
    set.first_resolution = r1;
    set.second_resolution = r2;
    for (int i = 0; i < count && read_cut_line(line, sizeof line, f, LineTail::None); ++i) {
        AlignmentStar s;
        double b = 0, l = 0;
        if (std::sscanf(line, "%lf %lf %lf %lf", &s.first_encoder, &s.second_encoder, &b, &l) != 4)
            break;
        s.sky_latitude = b * kDegToRad;
        s.sky_longitude = l * kDegToRad;
        set.stars.push_back(s);
    }
    std::fclose(f);
    return set;
}

int write_alignment_file(const AlignmentSet& set) {
    std::string text;
    char line[160];
    std::snprintf(line, sizeof line, "%d %lf %lf %lf %lf %d\n", static_cast<int>(set.stars.size()),
                  set.latitude / kDegToRad, set.longitude / kDegToRad, set.first_resolution,
                  set.second_resolution, set.mount_type);
    text += line;
    for (const AlignmentStar& s : set.stars) {
        std::snprintf(line, sizeof line, "%lf %lf %lf %lf\n", s.first_encoder, s.second_encoder,
                      s.sky_latitude / kDegToRad, s.sky_longitude / kDegToRad);
        text += line;
    }
    return save_whole_file("align.dat", text.data(), text.size());
}

void set_mount_type_prompt(MountTypePrompt prompt) { g_mount_prompt = std::move(prompt); }

int write_alignment_header(ChartState* chart) {
    const AlignmentSet existing = read_alignment_file();
    if (existing.mount_type >= 0) return existing.mount_type;
    debug_log("Asking for scope type\n");
    const int type = g_mount_prompt ? g_mount_prompt() : -1;
    if (type < 0 || type > 3 || !chart) return -1;
    char header[160];
    std::snprintf(header, sizeof header, "0 %lf %lf %d %d %d\n", chart->site_latitude / kDegToRad,
                  chart->site_longitude / kDegToRad, get_param_int(chart, kParamEncoderStepsAxis1), get_param_int(chart, kParamEncoderStepsAxis2),
                  type);
    if (save_whole_file("align.dat", header, std::strlen(header)) != 0) return -1;
    debug_log("Type %d written\n", type);
    return type;
}
