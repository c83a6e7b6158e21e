// Engine parameters: the number -> field table and its accessors. The table is built once at
// compile time from the record layouts; an accessor is one table load, one address sum and
// one memory access.
#include "engine/chart/params.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/engine_tables.h"
#include "engine/draw/palette.h"

namespace {

enum ParamTarget : uint8_t {
    TARGET_NONE = 0,
    TARGET_CHART,     // a field of ChartState (the projection and pick block included)
    TARGET_SURFACE,   // a field of the chart's DrawSurface
    TARGET_PALETTE,   // the engine-wide palette
    TARGET_CHART_REF, // the block a pointer field of ChartState holds
};

struct ParamEntry {
    ParamTarget target;
    ParamType type;
    uint16_t count;
    uint32_t offset;
};

constexpr ParamEntry none() {
    return {TARGET_NONE, PARAM_NONE, 0, 0};
}

// Whether a field of C++ type Field (an array: its elements) is what a parameter of `type`
// stores: the accessors copy that many bytes in that form, so a mismatch reads or writes
// garbage (a 32-bit store into a double, say).
template <typename Field, ParamType type>
constexpr bool holds() {
    using E = std::remove_all_extents_t<std::remove_cvref_t<Field>>;
    switch (type) {
    case PARAM_INT:
        return std::is_same_v<E, int32_t>;
    case PARAM_UNSIGNED:
        return std::is_same_v<E, uint32_t>;
    case PARAM_DOUBLE:
        return std::is_same_v<E, double>;
    case PARAM_INT16:
        return std::is_same_v<E, int16_t>;
    case PARAM_TEXT:
        return std::is_same_v<E, char>;
    case PARAM_TEXT_REF:
    case PARAM_TEXT_LIST:
        return std::is_same_v<E, char*>;
    case PARAM_RECORD_REF:
        return std::is_pointer_v<E>;
    default:
        return false;
    }
}

// An entry whose field is checked at compile time against the type it is stored as.
template <typename Field, ParamType type>
constexpr ParamEntry checked(ParamTarget target, size_t offset, int count) {
    static_assert(holds<Field, type>(), "an engine parameter's type differs from its field's");
    return {target, type, uint16_t(count), uint32_t(offset)};
}

#define FIELD_OF(record, f) decltype(std::declval<record&>().f)
#define C_FLD(f, type, count)                                                                      \
    checked<FIELD_OF(ChartState, f), type>(TARGET_CHART, offsetof(ChartState, f), count)
#define C_INT(f) C_FLD(f, PARAM_INT, 1)
#define C_UNS(f) C_FLD(f, PARAM_UNSIGNED, 1)
#define C_DBL(f) C_FLD(f, PARAM_DOUBLE, 1)
#define C_ARR(f, type) C_FLD(f, type, sizeof(ChartState::f) / sizeof(ChartState::f[0]))
#define C_TXT(f) C_FLD(f, PARAM_TEXT, sizeof(ChartState::f))
#define C_REF(f, type)                                                                             \
    checked<FIELD_OF(ChartState, f), type>(TARGET_CHART_REF, offsetof(ChartState, f), 1)
#define S_INT(f)                                                                                   \
    checked<FIELD_OF(DrawSurface, f), PARAM_INT>(TARGET_SURFACE, offsetof(DrawSurface, f), 1)
#define P_FLD(f, type)                                                                             \
    checked<FIELD_OF(Projection, f), type>(TARGET_CHART,                                         \
                                           offsetof(ChartState, projection) + offsetof(Projection, f), 1)
#define F_FLD(f, type, n)                                                                          \
    checked<FIELD_OF(FoundObject, f), type>(TARGET_CHART,                                        \
                                            offsetof(ChartState, found) + offsetof(FoundObject, f), n)

struct ParamTable {
    ParamEntry e[kParamCount + 1];
};

constexpr ParamTable build_table() {
    ParamTable t{};
    for (auto& x : t.e)
        x = none();
    t.e[1] = S_INT(colour_count);
    t.e[2] = C_DBL(chart_jd);
    t.e[3] = C_INT(width_px);
    t.e[4] = C_INT(height_px);
    t.e[5] = C_DBL(zoom_level);
    t.e[6] = C_INT(faint_limit_x10);
    t.e[7] = C_INT(cursor_readout);
    t.e[8] = C_INT(position_format);
    t.e[9] = P_FLD(scale, PARAM_DOUBLE);
    t.e[10] = C_INT(epoch_letter);
    t.e[11] = C_DBL(epoch);
    t.e[12] = C_INT(whole_zoom_levels);
    t.e[16] = C_INT(colour_scheme);
    t.e[17] = S_INT(star_outline);
    t.e[19] = C_DBL(animation_step);
    t.e[20] = C_INT(list_kind);
    t.e[22] = C_UNS(feature_bits);
    t.e[23] = C_UNS(feature_bits_2);
    t.e[24] = C_UNS(misc_bits);
    t.e[25] = C_INT(mag_text);
    t.e[26] = S_INT(star_size_a);
    t.e[27] = S_INT(star_size_b);
    t.e[28] = C_UNS(asteroid_limit_a);
    t.e[29] = C_UNS(asteroid_limit_b);
    t.e[30] = C_INT(asteroid_label_1);
    t.e[31] = C_DBL(site_latitude);
    t.e[32] = C_DBL(site_longitude);
    t.e[33] = C_DBL(site_height);
    t.e[34] = C_INT(scope_type);
    t.e[35] = C_DBL(user_rotation);
    t.e[36] = C_ARR(field_circle_diameters, PARAM_DOUBLE);
    t.e[37] = C_INT(reply_wait_s);
    t.e[38] = C_UNS(catalogue_bits);
    t.e[39] = C_UNS(legend_bits);
    t.e[40] = C_INT(overlay_colour);
    t.e[41] = C_INT(drawing_tool);
    t.e[42] = C_INT(p42_value);
    t.e[43] = C_INT(current_overlay);
    t.e[44] = C_DBL(circle_tool_radius);
    t.e[45] = C_INT(ccd_frame_flags);
    t.e[46] = C_DBL(ccd_rotation);
    t.e[47] = C_ARR(view_offset, PARAM_DOUBLE);
    t.e[48] = C_INT(com_port);
    t.e[49] = C_ARR(drawn_centre, PARAM_DOUBLE);
    t.e[50] = C_INT(track_1);
    t.e[51] = C_ARR(class_bits, PARAM_INT);
    t.e[52] = C_ARR(class_bits_2, PARAM_INT);
    t.e[53] = C_UNS(clock_bits);
    t.e[54] = C_UNS(flip_bits);
    t.e[55] = C_INT(zoom_freeze);
    t.e[56] = C_INT(observer_body);
    t.e[57] = C_INT(time_format);
    t.e[58] = C_DBL(zone_code);
    t.e[59] = C_INT(frame);
    t.e[60] = C_ARR(zoom_widths, PARAM_INT);
    t.e[62] = S_INT(star_size_count);
    t.e[63] = S_INT(display_mode);
    t.e[64] = F_FLD(kind, PARAM_INT, 1);
    t.e[65] = {TARGET_PALETTE, PARAM_INT, kPaletteSize, 0};
    t.e[66] = C_ARR(extra_rgbs, PARAM_INT);
    t.e[67] = F_FLD(text, PARAM_TEXT, sizeof(FoundObject::text));
    t.e[68] = F_FLD(sub_kind, PARAM_INT, 1);
    t.e[69] = C_ARR(ccd_field_size, PARAM_DOUBLE);
    t.e[70] = C_ARR(ccd_frame_position, PARAM_DOUBLE);
    t.e[71] = P_FLD(linear_scale, PARAM_DOUBLE);
    t.e[72] = S_INT(output_kind);
    t.e[73] = C_ARR(margins, PARAM_INT);
    t.e[74] = C_ARR(class_colours_1, PARAM_INT);
    t.e[75] = C_ARR(class_colours_2, PARAM_INT);
    t.e[76] = S_INT(rgb_direct);
    t.e[77] = C_INT(dpi_1);
    t.e[78] = C_INT(dpi_2);
    t.e[80] = F_FLD(extra, PARAM_INT, 4);
    t.e[82] = P_FLD(type, PARAM_INT);
    t.e[83] = C_INT(legend_value_2);
    t.e[84] = C_INT(planets_1);
    t.e[85] = S_INT(text_mode);
    t.e[86] = C_INT(command_delay_ms);
    t.e[87] = F_FLD(ra, PARAM_DOUBLE, 2);
    t.e[88] = C_ARR(last_selection_position, PARAM_DOUBLE);
    t.e[89] = C_INT(followed_object);
    t.e[90] = F_FLD(number, PARAM_INT, 1);
    t.e[91] = C_INT(encoder_resolution_1);
    t.e[92] = C_INT(encoder_resolution_2);
    t.e[93] = C_INT(ephemeris_bits);
    t.e[94] = C_INT(ephemeris_2);
    t.e[95] = S_INT(background);
    t.e[96] = C_INT(colour_mode_2);
    t.e[97] = C_REF(besselian, PARAM_RECORD_REF);
    t.e[98] = C_INT(earth_map);
    t.e[99] = C_INT(inverse_background);
    t.e[100] = C_INT(background_colour);
    t.e[101] = C_INT(baud_rate);
    t.e[102] = C_INT(geocentric);
    t.e[103] = C_DBL(temperature);
    t.e[104] = C_DBL(humidity);
    t.e[105] = C_DBL(pressure);
    t.e[106] = C_INT(strfmt_2);
    t.e[107] = C_INT(horizon_colour);
    t.e[108] = C_INT(azimuth_convention);
    t.e[110] = C_REF(tle_file_name, PARAM_TEXT_REF);
    t.e[111] = C_INT(mpcorb_epoch);
    t.e[112] = S_INT(stored_setting);
    t.e[114] = C_INT(outline_shade_low);
    t.e[115] = C_INT(outline_shade_high);
    t.e[116] = C_DBL(clock_tolerance);
    t.e[117] = C_ARR(view_velocity, PARAM_DOUBLE);
    t.e[118] = C_ARR(view_acceleration, PARAM_DOUBLE);
    t.e[119] = C_DBL(view_acc_4);
    t.e[120] = C_INT(legend_value_3);
    t.e[121] = C_INT(outlined_5);
    t.e[122] = C_DBL(planet_value_a);
    t.e[123] = C_INT(map_stretch_low);
    t.e[124] = C_INT(map_stretch_high);
    t.e[125] = F_FLD(ids[1], PARAM_INT, 1);
    t.e[126] = F_FLD(detail, PARAM_INT, 1);
    t.e[127] = C_DBL(line_var_a);
    t.e[128] = C_INT(ccd_value_1);
    t.e[129] = C_INT(ccd_value_2);
    t.e[130] = C_INT(ccd_value_3);
    t.e[131] = C_DBL(focal_length);
    t.e[132] = C_ARR(layer_width_windows, PARAM_DOUBLE);
    t.e[133] = C_TXT(zone_name);
    t.e[136] = C_TXT(site_text);
    t.e[137] = C_DBL(planet_contrast);
    t.e[138] = C_ARR(class_high, PARAM_INT16);
    t.e[139] = C_ARR(class_low, PARAM_INT16);
    t.e[140] = C_ARR(colours_1, PARAM_INT);
    t.e[141] = C_INT(anim_value_5);
    t.e[142] = C_INT(anim_value_6);
    t.e[144] = C_INT(startup_flags);
    t.e[145] = C_INT(track_2);
    t.e[146] = C_INT(field_circle_count);
    t.e[147] = C_INT(image_index_low);
    t.e[148] = C_INT(image_index_high);
    t.e[149] = C_INT(cache_value_2);
    t.e[150] = C_INT(planet_contrast_4);
    t.e[151] = C_UNS(deep_sky_bits);
    t.e[152] = C_DBL(line_var_b);
    t.e[153] = C_INT(ccd_value_5);
    t.e[154] = C_INT(ccd_value_6);
    t.e[155] = C_ARR(help_colours, PARAM_INT);
    t.e[156] = C_DBL(small_var_width);
    t.e[157] = C_INT(panning_3);
    t.e[158] = C_INT(star_colour_saturation);
    t.e[159] = C_ARR(field_circle_colours, PARAM_INT);
    t.e[160] = S_INT(tint);
    t.e[161] = C_DBL(second_zone_code);
    t.e[162] = C_TXT(second_zone_name);
    t.e[163] = C_INT(second_time_format);
    t.e[164] = C_TXT(current_overlay_file);
    t.e[165] = C_DBL(print_scale);
    t.e[166] = C_INT(anim_value_7);
    t.e[167] = F_FLD(ids[2], PARAM_INT, 1);
    t.e[168] = F_FLD(ids[3], PARAM_INT, 1);
    t.e[169] = F_FLD(ids[0], PARAM_INT, 1);
    t.e[170] = C_INT(temp_hum_value_6);
    t.e[171] = C_INT(asteroid_label_4);
    t.e[172] = S_INT(star_rings);
    t.e[173] = C_INT(anim_value_8);
    t.e[174] = C_ARR(caption_lines, PARAM_TEXT_LIST);
    t.e[175] = C_INT(printer_1);
    return t;
}

constexpr ParamTable kTable = build_table();

constexpr size_t element_size(ParamType type) {
    switch (type) {
    case PARAM_INT:
    case PARAM_UNSIGNED:
        return 4;
    case PARAM_DOUBLE:
        return 8;
    case PARAM_INT16:
        return 2;
    case PARAM_TEXT:
        return 1;
    default:
        return 0;
    }
}

inline const ParamEntry* entry(int n) {
    if (unsigned(n - 1) >= unsigned(kParamCount)) return nullptr;
    const ParamEntry* e = &kTable.e[n];
    return e->target == TARGET_NONE ? nullptr : e;
}

inline void* address_of(ChartState* chart, const ParamEntry* e) {
    char* base;
    switch (e->target) {
    case TARGET_CHART:
        return reinterpret_cast<char*>(chart) + e->offset;
    case TARGET_SURFACE:
        base = reinterpret_cast<char*>(chart->surface);
        return base ? base + e->offset : nullptr;
    case TARGET_PALETTE:
        return palette_entries();
    case TARGET_CHART_REF: {
        void* held;
        memcpy(&held, reinterpret_cast<char*>(chart) + e->offset, sizeof held);
        return held;
    }
    default:
        return nullptr;
    }
}

// A numeric store of `bytes` fits the field: pointer fields and text lists take none (the
// record behind 97 is the eclipse code's own and takes any numeric store).
inline bool store_fits(const ParamEntry* e, size_t bytes) {
    if (e->type == PARAM_RECORD_REF) return true;
    return element_size(e->type) * e->count >= bytes;
}

// Reads of texts held through pointers and of text lists give nothing numeric.
inline bool readable(const ParamEntry* e) {
    return e->type != PARAM_TEXT_LIST;
}

} // namespace

ParamInfo param_info(int n) {
    const ParamEntry* e = entry(n);
    if (!e) return {PARAM_NONE, 0};
    return {e->type, e->count};
}

// Address of parameter n of a chart (the first element of its field; for 97 and 110 the
// address held in the pointer field). Null for a number that names nothing.
static void* param_address(ChartState* chart, int n) {
    const ParamEntry* e = entry(n);
    return e ? address_of(chart, e) : nullptr;
}

int get_param_int(ChartState* chart, int n) {
    const ParamEntry* e = entry(n);
    if (!e || !readable(e)) return -1;
    void* p = address_of(chart, e);
    if (!p) return -1;
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

double get_param_double(ChartState* chart, int n) {
    const ParamEntry* e = entry(n);
    if (!e || !readable(e)) return -1.0;
    void* p = address_of(chart, e);
    if (!p) return -1.0;
    if (e->type == PARAM_TEXT_REF) return -1.0; // a short text holds no double
    double v;
    memcpy(&v, p, sizeof v);
    return v;
}

void* set_param_int(ChartState* chart, int n, int32_t value) {
    const ParamEntry* e = entry(n);
    if (!e || !store_fits(e, 4)) return nullptr;
    void* p = address_of(chart, e);
    if (p) memcpy(p, &value, sizeof value);
    return p;
}

static void* set_param_double(ChartState* chart, int n, double value) {
    const ParamEntry* e = entry(n);
    if (!e || !store_fits(e, 8)) return nullptr;
    void* p = address_of(chart, e);
    if (p) memcpy(p, &value, sizeof value);
    return p;
}

int xor_param(ChartState* chart, int n, int32_t mask) {
    const ParamEntry* e = entry(n);
    if (!e || !store_fits(e, 4)) return -1;
    void* p = address_of(chart, e);
    if (!p) return -1;
    int32_t v;
    memcpy(&v, p, sizeof v);
    v ^= mask;
    memcpy(p, &v, sizeof v);
    return v;
}

// Text command of the shell: "N,VALUE" sets parameter N. Integer parameters take an integer,
// double parameters a number; texts, pointer fields and the palette are refused. Returns 0
// when stored, -2 when refused or malformed.
static int set_param_from_text(ChartState* chart, const char* text) {
    if (!chart || !text) return -2;
    char* end = nullptr;
    long n = strtol(text, &end, 10);
    if (end == text || *end != ',') return -2;
    const ParamEntry* e = entry(int(n));
    if (!e) return -2;
    const char* value_text = end + 1;
    while (*value_text == ' ')
        ++value_text;
    if (!*value_text) return -2;
    void* p = address_of(chart, e);
    if (!p) return -2;
    switch (e->type) {
    case PARAM_INT:
    case PARAM_UNSIGNED:
    case PARAM_INT16: {
        long long v = strtoll(value_text, &end, 0);
        while (*end == ' ' || *end == '\r' || *end == '\n')
            ++end;
        if (end == value_text || *end) return -2;
        if (e->type == PARAM_INT16) {
            if (v < -32768 || v > 32767) return -2;
            int16_t s = int16_t(v);
            memcpy(p, &s, sizeof s);
            return 0;
        }
        if (v < INT32_MIN || v > UINT32_MAX) return -2;
        if (e->type == PARAM_INT && v > INT32_MAX) return -2;
        int32_t w = int32_t(uint32_t(v));
        memcpy(p, &w, sizeof w);
        return 0;
    }
    case PARAM_DOUBLE: {
        double v = strtod(value_text, &end);
        while (*end == ' ' || *end == '\r' || *end == '\n')
            ++end;
        if (end == value_text || *end) return -2;
        memcpy(p, &v, sizeof v);
        return 0;
    }
    default:
        return -2; // texts, pointer fields and lists are not set from a number
    }
}

// ---- chart API --------------------------------------------------------------------------

void* api_param_address(int slot, int n) {
    ChartState* c = chart_at(slot);
    return c ? param_address(c, n) : nullptr;
}

void* api_set_param_int(int slot, int n, int32_t value) {
    ChartState* c = chart_at(slot);
    return c ? set_param_int(c, n, value) : nullptr;
}

int api_xor_param(int slot, int n, int32_t mask) {
    ChartState* c = chart_at(slot);
    return c ? xor_param(c, n, mask) : -1;
}

int api_get_param_int(int slot, int n) {
    ChartState* c = chart_at(slot);
    return c ? get_param_int(c, n) : -1;
}

void* api_set_param_double(int slot, int n, double value) {
    ChartState* c = chart_at(slot);
    return c ? set_param_double(c, n, value) : nullptr;
}

double api_get_param_double(int slot, int n) {
    ChartState* c = chart_at(slot);
    return c ? get_param_double(c, n) : -1.0;
}

int api_set_param_text(int slot, const char* text) {
    ChartState* c = chart_at(slot);
    return c ? set_param_from_text(c, text) : -1;
}
