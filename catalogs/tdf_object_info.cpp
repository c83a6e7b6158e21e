// The object information of a picked user-catalogue object: its definition read again from
// the ".tdf" file the pick named, its record read from the data file, and the definition's
// "~" lines run on it as a template.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "catalogs/tdf_definitions.h"
#include "catalogs/tdf_layer.h"
#include "engine/chart/chart_state.h"
#include "engine/core/crunch.h"
#include "engine/core/data_files.h"
#include "engine/core/canned_templates.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/pick_text.h"

int write_tdf_object_info(ChartState* chart, char* out) {
    if (out) out[0] = 0;
    const FoundObject& f = chart->found;
    const size_t name_length = strnlen(f.text, sizeof f.text);
    if (name_length + 1 >= sizeof f.text) return 0;
    char tdf_name[sizeof f.text];
    std::memcpy(tdf_name, f.text + name_length + 1, sizeof f.text - name_length - 1);
    tdf_name[sizeof f.text - name_length - 2] = 0;
    FILE* tdf = open_data_file(tdf_name, "rb");
    if (!tdf) return 0;
    TdfDefinition def;
    if (std::fseek(tdf, f.ids[1], SEEK_SET) != 0 || parse_tdf_definition(tdf, &def) != kTdfParsed) {
        std::fclose(tdf);
        return 0;
    }
    if (!(chart->catalogue_bits & kCatalogueProperMotion)) def.pm_ra_unit = def.pm_de_unit = 0.0;
    FILE* data = open_tdf_data(&def);
    open_tdf_compressed(data, &def);
    std::vector<char> record(static_cast<size_t>(std::max(4000, def.line_size + 10)) + 1, 0);
    const long long position = tdf_found_position(chart);
    if (data) {
        if (def.crunched) {
            int length = 0;
            if (read_crunched_record(def.crunched, reinterpret_cast<uint8_t*>(record.data()), static_cast<int>(position),
                                     &length) == 0)
                record[static_cast<size_t>(std::min(length, def.line_size))] = 0;
            else
                record[0] = 0;
        } else if (fseeko(data, position, SEEK_SET) == 0) {
            if (def.line_size > 0) {
                const size_t n = std::fread(record.data(), 1, static_cast<size_t>(def.line_size), data);
                record[n] = 0;
            } else if (!std::fgets(record.data(), 4000, data)) {
                record[0] = 0;
            }
        }
        trim_right(record.data());
    }
    close_tdf_data(data, &def);
    std::fseek(tdf, def.def_offset, SEEK_SET);
    const double where[2] = {f.ra, f.dec};
    run_canned_template(out, out ? kPickTextSize : 0, record.data(), tdf, where);
    std::fclose(tdf);
    return 0;
}
