// Chart snapshots: draws a fixed set of charts of the installed data offscreen and either
// writes them as PNG files (with the text of a pick pass on each) or compares them with
// such files written earlier, so that a change meant only to make drawing faster can show
// that it changed no pixel.
//
//   chart_snapshots write DIR     writes DIR/<chart>.png and DIR/picks.txt
//   chart_snapshots compare DIR   draws again; exit status 1 when a pixel or a pick differs
#include "bench/fresh_chart.h"

#include <QImage>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "engine/chart/chart_bits.h"
#include "engine/chart/projection.h"

namespace {

struct Snapshot {
    std::string name;
    double width;  // degrees
    int type;      // projection type, 0 for the install's default
    bool grids_only;
    int frame = 0; // the chart's frame: 2 draws it in ecliptic co-ordinates (a chart matrix)
};

std::vector<Snapshot> snapshots() {
    std::vector<Snapshot> list = {{"all-sky", fresh_chart::kAllSky, 0, false},
                                  {"field-60", fresh_chart::kWide, 0, false},
                                  {"field-5", fresh_chart::kNarrow, 0, false},
                                  {"labelled-grids", fresh_chart::kWide, 0, true}};
    // Narrow fields of the azimuthal types, where the overlays are culled by the field.
    for (int type = 1; type <= kProjectionTypeCount; ++type)
        if (is_azimuthal_type(type)) list.push_back({"field-1-" + std::to_string(type), 1.0, type, false});
    for (int type = 1; type <= kProjectionTypeCount; ++type)
        if (is_azimuthal_type(type)) list.push_back({"field-20-" + std::to_string(type), 20.0, type, false});
    for (int type = 1; type <= kProjectionTypeCount; ++type)
        list.push_back({"projection-" + std::to_string(type), 90.0, type, false});
    for (int type = 1; type <= kProjectionTypeCount; ++type)
        list.push_back({"ecliptic-" + std::to_string(type), 90.0, type, false, 2});
    return list;
}

// The pick pass at two places of the chart: what it finds, as the information line.
std::string pick_text(int slot) {
    std::string out;
    const double cursors[2][2] = {{fresh_chart::kWidth / 2 + 211, fresh_chart::kHeight / 2 - 97},
                                  {fresh_chart::kWidth / 2 - 37, fresh_chart::kHeight / 2 + 15}};
    for (const auto& c : cursors) {
        char text[4096] = {};
        const int found = api_identify_object(slot, c, 0, text, 0);
        out += std::to_string(found) + " " + text + "\n";
    }
    return out;
}

QImage draw(const Snapshot& s, std::string* picks) {
    const int slot = fresh_chart::open_chart(PORLA_BENCH_DATA_DIR, s.width, s.type);
    if (slot < 0) return {};
    ChartState* chart = chart_at(slot);
    chart->frame = s.frame;
    if (s.grids_only) {
        for (int& bits : chart->class_bits) bits = 0;
        chart->faint_limit_x10 = 20;
        chart->deep_sky_bits &= ~kDeepSkyShading;
        chart->grids[0].kind = 3;
    }
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    api_redraw(slot, &dc);
    // A second redraw, as the window does it after the first, must draw the same chart.
    api_redraw(slot, &dc);
    QImage image = dc.image().copy();
    *picks += "[" + s.name + "]\n" + pick_text(slot);
    fresh_chart::close_chart(slot);
    return image;
}

// A sum of an image's colours, as hexadecimal text.
std::string image_sum(const QImage& image) {
    uint64_t sum = 1469598103934665603ull;
    for (int row = 0; row < image.height(); ++row) {
        const auto* p = reinterpret_cast<const uint32_t*>(image.constScanLine(row));
        for (int col = 0; col < image.width(); ++col) sum = (sum ^ (p[col] & 0xFFFFFF)) * 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
    return text;
}

// The 1-degree field with every layer moved as a user moves it: panned 0.2 degree in right
// ascension, or stepped one minute, at each of a dozen redraws. Every redraw's image is
// summed into the pick text (the kept states of one redraw must not show in the next), and
// the last image is the snapshot.
QImage draw_moving(const std::string& name, bool pan, std::string* picks) {
    const int slot = fresh_chart::open_chart(PORLA_BENCH_DATA_DIR, 1.0, 0);
    if (slot < 0) return {};
    ChartState* chart = chart_at(slot);
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    api_redraw(slot, &dc);
    *picks += "[" + name + "]\n";
    const double start_ra = chart->projection.centre_ra;
    for (int n = 1; n <= 12; ++n) {
        if (pan)
            chart->projection.centre_ra = start_ra - 0.2 * kDegToRad * n;
        else
            chart->chart_jd = fresh_chart::kChartJd + n / 1440.0;
        api_redraw(slot, &dc);
        *picks += std::to_string(n) + " " + image_sum(dc.image()) + "\n";
    }
    *picks += pick_text(slot);
    QImage image = dc.image().copy();
    fresh_chart::close_chart(slot);
    return image;
}

// The animation step on the all-sky chart: clock mode on, six steps of a day each, every
// moving layer erasing its old picture and drawing the new one in exclusive-or. Every step's
// image is summed into the pick text; the last image is the snapshot.
QImage draw_animated(const std::string& name, std::string* picks) {
    const int slot = fresh_chart::open_chart(PORLA_BENCH_DATA_DIR, fresh_chart::kAllSky, 0);
    if (slot < 0) return {};
    ChartState* chart = chart_at(slot);
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    api_redraw(slot, &dc);
    chart->clock_bits = (chart->clock_bits | kClockMode) & ~kClockHoldNow;
    chart->animation_step = 1.0;
    *picks += "[" + name + "]\n";
    for (int n = 1; n <= 6; ++n) {
        api_animate_step(slot, &dc);
        *picks += std::to_string(n) + " " + image_sum(dc.image()) + "\n";
    }
    *picks += pick_text(slot);
    QImage image = dc.image().copy();
    fresh_chart::close_chart(slot);
    return image;
}

long differing_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return long(a.width()) * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    long n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const uint32_t*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const uint32_t*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) n += (p[col] & 0xFFFFFF) != (q[col] & 0xFFFFFF);
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "compare") != 0)) {
        std::fprintf(stderr, "usage: chart_snapshots write|compare DIR\n");
        return 2;
    }
    if (!fresh_chart::data_kit_present(PORLA_BENCH_DATA_DIR)) {
        std::fprintf(stderr, "chart_snapshots: the data kit is not built in %s\n", PORLA_BENCH_DATA_DIR);
        return 2;
    }
    const bool writing = argv[1][0] == 'w';
    const std::filesystem::path dir = argv[2];
    if (writing) std::filesystem::create_directories(dir);
    std::string picks;
    int failures = 0;
    struct Moving {
        const char* name;
        bool pan;
    };
    std::vector<Snapshot> all = snapshots();
    const Moving moving[] = {{"field-1-panned", true}, {"field-1-stepped", false}};
    for (const Moving& m : moving) all.push_back({m.name, 1.0, m.pan ? -1 : -2, false});
    all.push_back({"all-sky-animated", fresh_chart::kAllSky, -3, false});
    for (const Snapshot& s : all) {
        const QImage image = s.type == -3  ? draw_animated(s.name, &picks)
                             : s.type < 0 ? draw_moving(s.name, s.type == -1, &picks)
                                          : draw(s, &picks);
        const std::string file = (dir / (s.name + ".png")).string();
        if (image.isNull()) {
            std::printf("%-16s no chart\n", s.name.c_str());
            ++failures;
        } else if (writing) {
            if (!image.save(QString::fromStdString(file), "PNG")) {
                std::printf("%-16s cannot write %s\n", s.name.c_str(), file.c_str());
                ++failures;
            }
        } else {
            const long n = differing_pixels(image, QImage(QString::fromStdString(file)));
            std::printf("%-16s %s", s.name.c_str(), n ? "DIFFERS" : "same");
            if (n) std::printf(" (%ld pixels)", n);
            std::printf("\n");
            failures += n != 0;
        }
    }
    const std::string picks_file = (dir / "picks.txt").string();
    if (writing) {
        std::ofstream(picks_file) << picks;
    } else {
        std::ifstream in(picks_file);
        std::stringstream old;
        old << in.rdbuf();
        const bool same = old.str() == picks;
        std::printf("%-16s %s\n", "picks", same ? "same" : "DIFFER");
        if (!same) {
            std::ofstream(picks_file + ".new") << picks;
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
