// Helpers of the checks against outside programs: the rows of numbers that a reference
// command prints, and the angle between two directions.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The lines of at least `columns` numbers that cmd prints (its errors thrown away), each
// line's numbers in order; empty when the command cannot run or prints none.
inline std::vector<std::vector<double>> run_reference(const std::string& cmd, size_t columns) {
    std::vector<std::vector<double>> rows;
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return rows;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::vector<double> v;
        char* s = line;
        char* end;
        for (double x = std::strtod(s, &end); end != s; x = std::strtod(s, &end)) {
            v.push_back(x);
            s = end;
        }
        if (v.size() >= columns) rows.push_back(v);
    }
    pclose(p);
    return rows;
}

// The angle between two vectors of any lengths, radians (0..pi), accurate at small angles.
inline double angle_between(const double a[3], const double b[3]) {
    const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), d);
}
