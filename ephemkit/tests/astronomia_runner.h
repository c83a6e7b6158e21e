// Runs a script under node against the data kit's copy of npm astronomia (the tests'
// independent reference for Meeus's algorithms) and reads back its lines of numbers.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The kit's astronomia folder.
inline std::string astronomia_root() {
    return std::string(PORLA_DATA_DIR) + "/../kit-cache/astronomia-4.3.0";
}

// The script (an ES module; double quotes must not appear in it) run with node; every output
// line that holds at least `columns` numbers gives a row of the first `columns` of them. Empty
// when node or the kit's copy of module `needed` (a path under the root) is missing.
inline std::vector<std::vector<double>> run_astronomia(const std::string& script, const std::string& needed,
                                                       size_t columns) {
    std::vector<std::vector<double>> rows;
    if (!std::filesystem::exists(astronomia_root() + "/" + needed)) return rows;
    FILE* p = popen(("node --input-type=module -e \"" + script + "\" 2>/dev/null").c_str(), "r");
    if (!p) return rows;
    char line[2048];
    while (std::fgets(line, sizeof line, p)) {
        std::vector<double> v;
        const char* c = line;
        double x;
        int used = 0;
        while (v.size() < columns && std::sscanf(c, "%lf%n", &x, &used) == 1) {
            v.push_back(x);
            c += used;
        }
        if (v.size() == columns) rows.push_back(v);
    }
    pclose(p);
    return rows;
}
