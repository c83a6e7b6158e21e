// libFuzzer harness for the two tab-separated answers the downloader turns into extract rows
// (VizieR's asu-tsv and the ESO archive's skycat table). Whatever the server sends, each
// converter must stay inside its input, and every row it writes must be one extract row:
// a right ascension in 0..360 degrees, a declination in -90..+90, the fixed columns and a
// CR LF end, as many rows as it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fetchsky/converters.h"

namespace {

void check_rows(const std::string& rows, int count) {
    if (count < 0) return;
    int seen = 0;
    for (size_t start = 0; start < rows.size(); ++seen) {
        const size_t end = rows.find("\r\n", start);
        if (end == std::string::npos) abort();
        const std::string row = rows.substr(start, end - start);
        if (row.size() < 29 || row.size() > 29 + kTsvNameWidth) abort();
        char* after = nullptr;
        const double ra = std::strtod(row.c_str(), &after);
        if (after != row.c_str() + 10 || !(ra >= 0.0 && ra <= 360.0)) abort();
        const double dec = std::strtod(row.c_str() + 11, &after);
        if (after != row.c_str() + 21 || !(dec >= -90.0 && dec <= 90.0)) abort();
        for (char ch : row)
            if (static_cast<unsigned char>(ch) < ' ') abort();
        start = end + 2;
    }
    if (seen != count) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string rows;
    check_rows(rows, convert_vizier_tsv_text(text, rows));
    rows.clear();
    check_rows(rows, convert_eso_table_text(text, rows));
    return 0;
}
