// Name look-up, pass lists and satellite lists. Names come from element files: wherever one
// enters the remarks mark-up it goes through the engine's data filter, and inside a link's
// text a "//" is broken so that it cannot start the link's command.
#include "platform/ascii_case.h"
#include "solar/satellite_lists.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/format.h"
#include "engine/core/markup_data.h"
#include "engine/core/remarks_file.h"
#include "engine/core/text_sort.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "solar/satellite_passes.h"
#include "solar/satellite_state.h"
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

namespace {

bool equal_nocase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int x = ascii_tolower(static_cast<unsigned char>(a[i])), y = ascii_tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return false;
        if (!x) return true;
    }
    return true;
}

bool contains_nocase(const char* text, const char* pattern) {
    const size_t n = std::strlen(pattern);
    for (const char* p = text; *p; ++p)
        if (equal_nocase(p, pattern, n)) return true;
    return n == 0;
}

// A name for the text of a link: filtered, and a "//" kept from reading as the link's
// command (the shield code shows as nothing).
std::string link_text(const char* name) {
    std::string text = markup_data(name), out;
    for (char c : text) {
        if (c == '/' && !out.empty() && out.back() == '/') out += kMarkupShield;
        out += c;
    }
    return out;
}

// A pattern's catalogue-number and designator forms, worked out once for a scan over many
// sets (the launch form costs a scan of the pattern that a set's test should not repeat).
struct NumberPattern {
    const char* text;
    size_t length;
    bool catalogue;    // five characters, optionally followed by 'u'
    bool designator;   // one to eight characters: the start of a designator
    char launch[32];   // "98067A " for "1998-067A", "98067" for "1998-067"
    size_t launch_length; // 0 when the pattern has no launch form
};

NumberPattern prepare_number_pattern(const char* pattern) {
    NumberPattern p{};
    p.text = pattern;
    p.length = std::strlen(pattern);
    const size_t n = p.length;
    p.catalogue = n == 5 || (n == 6 && ascii_tolower(static_cast<unsigned char>(pattern[5])) == 'u');
    p.designator = n > 0 && n < 9;
    int year = 0, number = 0, used = 0;
    if (std::sscanf(pattern, "%d-%d%n", &year, &number, &used) == 2 && year >= 0 && number >= 0 &&
        std::strlen(pattern + used) < 4) {
        // A launch alone ("1998-067") names each of its pieces; with the piece letters
        // ("1998-067A") it names that piece only.
        std::snprintf(p.launch, sizeof p.launch, "%02d%03d%s%s", year % 100, number % 1000, pattern + used,
                      pattern[used] ? " " : "");
        p.launch_length = std::strlen(p.launch);
    }
    return p;
}

// `numbers` is line 1 from column 2: the catalogue number, then from its seventh character
// the designator (with the blank after it).
bool matches_number(const char* numbers, const NumberPattern& p) {
    if (p.catalogue && std::strncmp(p.text, numbers, 5) == 0) return true;
    const char* designator = numbers + 7;
    if (p.designator && equal_nocase(p.text, designator, p.length) && designator[p.length] == ' ') return true;
    return p.launch_length && equal_nocase(p.launch, designator, p.launch_length);
}

// The line over a pass table whose search was stopped, followed by the number of sets searched.
constexpr int kSearchStoppedText = 3310;

void write_table_heading(FILE* f, bool any_stale, bool any_without_magnitude) {
    std::fprintf(f, "%s", satellite_text(1394));
    std::fprintf(f, "%s", pass_table_notes(any_stale, any_without_magnitude).c_str());
    std::fprintf(f, "!\n%s\n", satellite_text(1395));
}

} // namespace

int satellite_matches_number(const TleRecord& record, const char* pattern) {
    return matches_number(record.line1 + 2, prepare_number_pattern(pattern)) ? 1 : 0;
}

int satellite_name_matches(const TleRecord& record, const char* pattern) {
    if (compare_texts_nocase(record.name, pattern) == 0) return 0;
    if (const char* star = std::strchr(pattern, '*')) {
        const size_t n = static_cast<size_t>(star - pattern);
        if (equal_nocase(record.name, pattern, n)) return 0;
    }
    return satellite_matches_number(record, pattern) ? 0 : -1;
}

int satellite_exact_match(const TleRecord& record, const char* pattern) {
    if (compare_texts_nocase(record.name, pattern) == 0) return 0;
    return satellite_matches_number(record, pattern) ? 0 : -1;
}

namespace {

unsigned g_pass_threads = 0;

int ascii_lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// One set of the pass list's search and what the search found for it.
struct PassSet {
    TleRecord record;
    TleElements elements;
    bool matched = false;
    double standard = 999.0;
    struct Found {
        double values[10];
        int status;
    };
    std::vector<Found> passes; // the passes the list keeps
    std::vector<std::string> lines; // their list lines, each behind its sort key
    bool stale = false;             // a kept pass is far from the elements' epoch
};

struct PassListSearch {
    ChartState* chart;
    double start, end, least, sun_limit, magnitude_limit;
    bool visible_only;
    std::string status_words[2]; // of status 0 and 1, taken from the text tables beforehand

    // The list lines of a set's kept passes, each behind its sort key (the rise time, UT
    // Julian date). Reads the chart and the set only: sets are formatted where they are
    // searched, side by side.
    void format(PassSet& set) const {
        const char* const words[2] = {status_words[0].c_str(), status_words[1].c_str()};
        for (const PassSet::Found& f : set.passes) {
            const std::string line = format_pass_line(chart, set.record.name, set.elements, f.values, f.status, words);
            char key[32];
            std::snprintf(key, sizeof key, "%13.5f", f.values[PASS_RISE]);
            set.lines.push_back(key + line);
            if (element_age_days(set.elements, f.values[PASS_RISE]) > kStaleElementDays) set.stale = true;
        }
    }

    // The passes of one set that the list keeps. Reads the chart and the set only: sets are
    // searched side by side.
    void search(PassSet& set) const {
        if (!set.matched) return;
        // A set whose track keeps too far from the site for the least altitude is passed over.
        if (!satellite_may_reach(chart, set.elements, start, end, least)) return;
        walk_satellite_passes(chart, chart->chart_jd, end, set.elements, set.standard, least,
                              [&](const double pass[10], int status) {
                                  PassSet::Found f;
                                  std::copy(pass, pass + 10, f.values);
                                  f.status = status;
                                  if (f.values[PASS_ALTITUDE] < least) return true;
                                  if (visible_only) {
                                      if (f.status == 1 || !(f.values[PASS_SUN_ALTITUDE] < sun_limit)) return true;
                                      if (set.standard < 990.0 && !(f.values[PASS_BRIGHTEST] < magnitude_limit))
                                          return true;
                                  }
                                  set.passes.push_back(f);
                                  return true;
                              });
    }
};

// Every core the machine has, up to 16: each thread holds only its set's model and a few
// kept frames, and the sets are independent.
unsigned pass_search_threads() {
    if (g_pass_threads) return g_pass_threads;
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, 16u);
}

// The deep-space library bound before sets are searched side by side (its binding is made on
// first use).
void bind_deep_space_model(const std::vector<PassSet>& sets) {
    for (const PassSet& set : sets)
        if (set.matched && is_deep_space(set.elements) == 1) {
            SatelliteModelState work;
            init_satellite_model(&work, set.elements);
            double r[3], v[3];
            propagate_satellite(0.0, set.elements, &work, r, v);
            return;
        }
}

} // namespace

void set_pass_search_threads(unsigned threads) {
    g_pass_threads = threads;
}

int write_pass_list(ChartState* chart, const char* pattern, double days, double least_altitude,
                    double sun_altitude, double magnitude_limit, int visible_only) {
    if (chart->observer_body != 3 || chart->geocentric) return -1;
    FILE* cache = open_tle_cache(chart->tle_file_name);
    if (!cache) return -1;
    FILE* list = open_path("z.nam", "w+b");
    if (!list) {
        std::fclose(cache);
        return 1;
    }
    const PassListSearch search{chart,
                                chart->chart_jd - 1.0 / 24.0,
                                chart->chart_jd + days,
                                least_altitude * kPi / 180.0,
                                sun_altitude * kPi / 180.0,
                                magnitude_limit,
                                visible_only != 0,
                                {satellite_text(1396), satellite_text(1397)}};
    // The list's lines (rise key and pass line), sorted in memory and then written to the
    // list file and the remarks.
    std::vector<std::string> lines;
    int kept = 0;
    bool any_stale = false, any_without_magnitude = false;
    // A file of many sets takes seconds: the progress shows how far the search came, and the
    // abort key or the progress window's stop ends it. A stopped search still lists what it
    // found, under a line that says the list is not complete. The sets are read in batches;
    // a batch of many is searched by several threads (each set's passes depend on the set
    // and the chart alone), a short one set by set.
    if (chart->abort_callback) chart->abort_callback(nullptr);
    // The first report comes before the first set: a stop asked for at once is seen at once.
    uint32_t shown = milliseconds_now() - 250;
    long searched = 0;
    bool stopped = false;
    const unsigned threads = pass_search_threads();
    const size_t batch_size = 1024 * static_cast<size_t>(threads);
    const auto report = [&](long done, int found) {
        if (milliseconds_now() - shown < 250) return true;
        shown = milliseconds_now();
        char caption[96];
        std::snprintf(caption, sizeof caption, "Satellite passes: %ld sets searched, %d passes found", done, found);
        return show_progress(caption);
    };
    // The list lines of the searched sets of a batch, in file order. A batch is written
    // while the threads search the next one.
    const auto write_batch = [&](std::vector<PassSet>& sets, std::vector<char>& done) {
        for (size_t i = 0; i < sets.size(); ++i) {
            if (!done[i]) continue;
            PassSet& set = sets[i];
            for (std::string& line : set.lines)
                lines.push_back(std::move(line));
            if (set.stale) any_stale = true;
            if (!set.passes.empty() && !(set.standard < 990.0)) any_without_magnitude = true;
            kept += static_cast<int>(set.passes.size());
        }
        sets.clear();
        done.clear();
    };
    std::vector<PassSet> batch, searched_batch;
    std::vector<char> done, searched_done;
    for (bool more = true; more && !stopped;) {
        batch.clear();
        while (batch.size() < batch_size) {
            PassSet set;
            if (read_tle_set(cache, &set.record, &set.elements) != 0) {
                more = false;
                break;
            }
            set.matched = satellite_name_matches(set.record, pattern ? pattern : "") == 0;
            if (set.matched) set.standard = satellite_standard_magnitude(chart, set.record);
            batch.push_back(std::move(set));
        }
        done.assign(batch.size(), 0);
        const bool side_by_side = threads >= 2 && batch.size() >= 4 * static_cast<size_t>(threads);
        if (!side_by_side) {
            write_batch(searched_batch, searched_done);
            for (size_t i = 0; i < batch.size(); ++i) {
                if ((chart->abort_callback && chart->abort_callback(chart)) || !report(searched, kept)) {
                    stopped = true;
                    break;
                }
                search.search(batch[i]);
                search.format(batch[i]);
                done[i] = 1;
                ++searched;
            }
        } else {
            bind_deep_space_model(batch);
            std::atomic<size_t> next{0};
            std::atomic<long> finished{0};
            std::atomic<int> found{0};
            std::atomic<bool> stop{false};
            std::vector<std::thread> workers;
            for (unsigned k = 0; k < threads; ++k)
                workers.emplace_back([&] {
                    for (size_t i; !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < batch.size();) {
                        search.search(batch[i]);
                        search.format(batch[i]);
                        done[i] = 1;
                        found.fetch_add(static_cast<int>(batch[i].passes.size()));
                        finished.fetch_add(1);
                    }
                });
            write_batch(searched_batch, searched_done);
            // The window's events and the abort key are this thread's, while the sets are
            // searched.
            while (finished.load() < static_cast<long>(batch.size())) {
                if ((chart->abort_callback && chart->abort_callback(chart)) ||
                    !report(searched + finished.load(), kept + found.load())) {
                    stopped = true;
                    stop = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            for (std::thread& w : workers)
                w.join();
            for (char d : done)
                searched += d;
        }
        searched_batch.swap(batch);
        searched_done.swap(done);
    }
    write_batch(searched_batch, searched_done);
    std::fclose(cache);
    show_caption("PORLA 8.0");
    if (kept == 0 && !stopped) {
        std::fclose(list);
        return 1;
    }
    // The order of sort_text_file by the whole line: without sort flags the line texts
    // compared without case (lines equal but for case may come in either order).
    std::vector<const char*> order(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        order[i] = lines[i].c_str();
    if (sort_flags == 0) {
        std::sort(order.begin(), order.end(), [](const char* a, const char* b) {
            for (;; ++a, ++b) {
                const int x = ascii_lower(static_cast<unsigned char>(*a)), y = ascii_lower(static_cast<unsigned char>(*b));
                if (x != y || !x) return x < y;
            }
        });
    } else {
        shell_sort_lines(static_cast<int>(order.size()), const_cast<char**>(order.data()), 0);
    }
    for (const char* line : order)
        std::fprintf(list, "%s\n", line);
    std::fclose(list);
    FileRewrite rewrite;
    FILE* remarks = begin_rewrite(rewrite, kRemarksFileName);
    if (!remarks) return 1;
    if (stopped) {
        // Said before the table, where it cannot be missed: the passes of the sets that were
        // not searched are not in it.
        std::fprintf(remarks, "%s %ld\n", satellite_text(kSearchStoppedText), searched);
    }
    write_table_heading(remarks, any_stale, any_without_magnitude);
    for (const char* line : order)
        if (std::strlen(line) > 13) std::fprintf(remarks, "%s\n", line + 13);
    if (finish_rewrite(rewrite) != 0) return 1;
    note_remarks_changed();
    return 0;
}

int list_matching_satellites(ChartState* chart, const char* tle_file, const char* pattern, double out[2]) {
    const char* wanted = pattern ? pattern : "";
    FILE* cache = open_tle_cache(tle_file);
    if (!cache) return -1;
    TleRecord record;
    TleElements elements;
    int matches = 0;
    while (read_tle_set(cache, &record, &elements) == 0) {
        if (wanted[0] && satellite_exact_match(record, wanted) == 0) {
            std::fclose(cache);
            current_satellite_elements() = elements;
            current_satellite_record() = record;
            return satellite_sky_position(chart, chart->chart_jd, out) == 0 ? 0 : -1;
        }
        if (matches < 2 && contains_nocase(record.name, wanted)) ++matches;
    }
    if (matches == 0) {
        std::fclose(cache);
        return -1;
    }
    // The lines are sorted by the text from column 17 (the name) before they are written.
    std::vector<std::string> lines;
    std::rewind(cache);
    while (read_tle_set(cache, &record, &elements) == 0) {
        if (!contains_nocase(record.name, wanted)) continue;
        SatelliteState s;
        const int status = satellite_state(chart, chart->chart_jd, &elements, SAT_ALL & ~SAT_SUBPOINT, nullptr, &s);
        if (status < 0 && status != -4) continue;
        const double height = s.v[12] > 0.0 ? s.v[25] / s.v[12] : 0.0;
        const int chart_number = height > 0.1745329251994329478 ? 5 : s.v[25] > 0.0 ? 4 : 3;
        double ra = std::fmod(-s.v[13] * 180.0 / kPi, 360.0);
        if (ra < 0.0) ra += 360.0;
        char name[21];
        std::snprintf(name, sizeof name, "%.20s", record.name);
        std::string padded = link_text(name);
        // Pad by the shown width: the filter's codes take no room on the page.
        size_t shown = 0;
        for (char c : padded) shown += c != kMarkupShield;
        if (shown < 25) padded.append(25 - shown, ' ');
        char text[256];
        std::snprintf(text, sizeof text, "^%.15s %s%c//ch%d;gr%7.3f,%7.3f^", record.line1 + 2, padded.c_str(),
                      s.v[18] > 0.5 ? 'S' : ' ', chart_number, 360.0 - ra, s.v[14] * 180.0 / kPi);
        std::string line = text;
        const double standard = satellite_standard_magnitude(chart, record);
        const double magnitude = standard < 990.0 ? standard + s.v[20] : 0.0;
        if (magnitude == 0.0 || magnitude >= 100.0) {
            line += "    ";
        } else {
            std::snprintf(text, sizeof text, "%4.1f", magnitude);
            line += text;
        }
        char ra_text[64], dec_text[64];
        format_ra(ra_text, s.v[13] * 180.0 / kPi, chart->position_format, 0.002908882086657216);
        format_angle(dec_text, s.v[14] * 180.0 / kPi, chart->position_format, 0.002908882086657216);
        std::snprintf(text, sizeof text, "%10s%9s%6ld", ra_text, dec_text, static_cast<long>(s.v[12] * kEarthRadiusKm));
        lines.push_back(line + text);
    }
    std::fclose(cache);
    std::vector<char*> order;
    for (std::string& l : lines)
        order.push_back(l.data());
    shell_sort_lines(static_cast<int>(order.size()), order.data(), 17);
    FileRewrite rewrite;
    FILE* remarks = begin_rewrite(rewrite, kRemarksFileName);
    if (!remarks) return -1;
    std::fprintf(remarks, "%s\n\n", satellite_text(1527));
    for (const char* l : order)
        std::fprintf(remarks, "%s\n", l);
    if (finish_rewrite(rewrite) != 0) return -1;
    note_remarks_changed();
    return matches;
}

int select_satellite_by_name(ChartState* chart, const char* tle_file, const char* name, double out[2]) {
    FILE* cache = open_tle_cache(tle_file);
    if (!cache) return -1;
    // The kept names and numbers: a search by name then reads no line.
    const std::shared_ptr<const TleSets> kept = kept_tle_sets(cache);
    std::fclose(cache);
    const TleSets& sets = *kept;
    const char* wanted = name ? name : "";
    const NumberPattern number = prepare_number_pattern(wanted);
    // The case folding of the comparisons, looked up once for the scan.
    unsigned char fold[256];
    for (int c = 0; c < 256; ++c)
        fold[c] = static_cast<unsigned char>(ascii_tolower(c));
    const auto* want = reinterpret_cast<const unsigned char*>(wanted);
    const bool numbered = number.catalogue || number.designator || number.launch_length;
    size_t hit = sets.size();
    const auto* firsts = reinterpret_cast<const unsigned char*>(sets.first_characters().data());
    const unsigned char first = fold[want[0]];
    for (int scan = 0; scan < 2 && hit == sets.size(); ++scan) {
        if (scan == 1 && !wanted[0]) break;
        for (size_t i = 0; i < sets.size(); ++i) {
            // The name equal to the text (scan 0) or starting with it (scan 1), case ignored:
            // only a name whose first character matches can be either.
            bool named = false;
            if (fold[firsts[i]] == first) {
                const auto* name = reinterpret_cast<const unsigned char*>(sets.name(i));
                size_t k = 0;
                while (want[k] && fold[name[k]] == fold[want[k]])
                    ++k;
                named = want[k] == 0 && (scan == 1 || name[k] == 0);
            }
            if (named || (scan == 0 && numbered && matches_number(sets.numbers(i), number))) {
                hit = i;
                break;
            }
        }
    }
    if (hit == sets.size()) return 1;
    TleRecord record;
    TleElements elements;
    if (!sets.read(hit, &record, &elements)) return -1;
    current_satellite_elements() = elements;
    current_satellite_record() = record;
    if (!out) return 0;
    if (satellite_sky_position(chart, chart->chart_jd, out) != 0) return -1;
    FoundObject& f = chart->found;
    f.ra = out[0];
    f.dec = out[1];
    record_satellite_pick(chart, record);
    remember_selection(chart, kKindSatellite, f.number, out);
    return 0;
}
