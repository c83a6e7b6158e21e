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
#include "engine/chart/param_numbers.h"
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

// The C++ type of a field of each record of the parameter list (param_numbers.h).
#define FIELD_OF(record, f) decltype(std::declval<record&>().f)
#define TYPE_OF_CHART(f) FIELD_OF(ChartState, f)
#define TYPE_OF_CHART_REF(f) FIELD_OF(ChartState, f)
#define TYPE_OF_SURFACE(f) FIELD_OF(DrawSurface, f)
#define TYPE_OF_PROJECTION(f) FIELD_OF(Projection, f)
#define TYPE_OF_FOUND(f) FIELD_OF(FoundObject, f)
#define TYPE_OF_PALETTE(f) std::remove_pointer_t<decltype(palette_entries())>
// Where each record's fields are found, and the target the accessors reach them through.
#define OFFSET_OF_CHART(f) offsetof(ChartState, f)
#define OFFSET_OF_CHART_REF(f) offsetof(ChartState, f)
#define OFFSET_OF_SURFACE(f) offsetof(DrawSurface, f)
#define OFFSET_OF_PROJECTION(f) (offsetof(ChartState, projection) + offsetof(Projection, f))
#define OFFSET_OF_FOUND(f) (offsetof(ChartState, found) + offsetof(FoundObject, f))
#define OFFSET_OF_PALETTE(f) 0
#define TARGET_OF_CHART TARGET_CHART
#define TARGET_OF_CHART_REF TARGET_CHART_REF
#define TARGET_OF_SURFACE TARGET_SURFACE
#define TARGET_OF_PROJECTION TARGET_CHART
#define TARGET_OF_FOUND TARGET_CHART
#define TARGET_OF_PALETTE TARGET_PALETTE

// Elements of a field: the list's count, or (0) the whole field.
template <typename Field>
constexpr int elements(int count) {
    using F = std::remove_cvref_t<Field>;
    if (count) return count;
    if constexpr (std::is_array_v<F>) return int(sizeof(F) / sizeof(std::remove_all_extents_t<F>));
    return 1;
}

#define COUNT_OF_CHART(f, count) elements<TYPE_OF_CHART(f)>(count)
#define COUNT_OF_CHART_REF(f, count) 1
#define COUNT_OF_SURFACE(f, count) 1
#define COUNT_OF_PROJECTION(f, count) 1
#define COUNT_OF_FOUND(f, count) elements<TYPE_OF_FOUND(f)>(count)
#define COUNT_OF_PALETTE(f, count) kPaletteSize

struct ParamTable {
    ParamEntry e[kParamCount + 1];
};

constexpr ParamTable build_table() {
    ParamTable t{};
    for (auto& x : t.e)
        x = none();
#define PARAM_ENTRY(number, name, type, record, field, count)                                      \
    t.e[number] = checked<TYPE_OF_##record(field), PARAM_##type>(                                  \
        TARGET_OF_##record, OFFSET_OF_##record(field), COUNT_OF_##record(field, count));
    PORLA_ENGINE_PARAMS(PARAM_ENTRY)
#undef PARAM_ENTRY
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
