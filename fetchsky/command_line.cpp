// Command-line forms, request URLs and service hosts of the downloader.
#include "fetchsky/command_line.h"
#include "platform/ascii_case.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

static std::string url_encode(std::string_view text, std::string_view keep = "");

namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (ascii_toupper(static_cast<unsigned char>(text[i])) !=
            ascii_toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The value after a key: up to the first character of code 32 or below.
std::string setting_value(std::string_view rest) {
    size_t n = 0;
    while (n < rest.size() && static_cast<unsigned char>(rest[n]) > 32)
        ++n;
    return std::string(rest.substr(0, n));
}

// A host setting given without a scheme is taken as plain HTTP.
std::string host_with_scheme(std::string host) {
    if (host.find("://") == std::string::npos) host = "http://" + host;
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host;
}

// Bytes that may stand in a query fragment handed over whole (the ESO query text keeps its
// own '&', '=' and '%xx'); blanks, controls, 8-bit bytes and the characters a URL may not
// hold are encoded.
std::string encode_query_fragment(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool bad = c <= 32 || c >= 127 ||
                   std::string_view("\"#<>\\^`{|}").find(c) != std::string_view::npos;
        if (bad) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const char kUsnoB1Columns[] =
    "&-out=USNO-B1.0&-out=Tycho-2&-out=RAJ2000&-sort=RAJ2000&-out=DEJ2000&-out=e_RAdeg"
    "&-out=e_DEdeg&-out=Epoch&-out=pmRA&-out=pmDE&-out=muPr&-out=e_pmRA&-out.all=1"
    "&-out=e_pmDE&-out=fit_RA&-out=fit_DE&-out=Ndet&-out=Flags&-out=B1mag&-out=B1C&-out=B1S"
    "&-out=B1f&-out=B1s/g&-out=B1xi&-out=B1eta&-out=R1mag&-out.all=1&-out=R1C&-out=R1S"
    "&-out=R1f&-out=R1s/g&-out=R1xi&-out=R1eta&-out=B2mag&-out=B2C&-out=B2S&-out=B2f"
    "&-out=B2s/g&-out=B2xi&-out=B2eta&-out.all=1&-out=R2mag&-out=R2C&-out=R2S&-out=R2f"
    "&-out=R2s/g&-out=R2xi&-out=R2eta&-out=Imag&-out=IC&-out=IS&-out=If&-out=Is/g&-out=Ixi"
    "&-out=Ieta";

// The search radius as sent: a number above kMaxQueryRadiusArcmin is sent as that bound (a
// wider cone only adds sky beyond the hemisphere around the centre); any other text is sent
// as it stands.
std::string bounded_radius_text(const std::string& size_text) {
    char* end = nullptr;
    const double r = std::strtod(size_text.c_str(), &end);
    if (end == size_text.c_str() || *end != 0 || !(r > kMaxQueryRadiusArcmin)) return size_text;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", kMaxQueryRadiusArcmin);
    return text;
}

void build_catalogue_query(FetchJob& job, const FetchSettings& settings) {
    const std::string& sw = job.switch_text;
    const std::string size = url_encode(bounded_radius_text(job.size_text));
    std::string result;
    job.converter = FetchConverter::VizierTsv;
    if (sw == "-2") {
        job.result_file = "2mass.dat";
    } else if (sw == "-b") {
        job.result_file = "b10.dat";
    } else if (sw == "-u") {
        job.result_file = "u2.dat";
    } else if (sw.size() >= 2 && (sw.compare(0, 2, "-c") == 0 || sw.compare(0, 2, "-f") == 0)) {
        if (sw.size() == 2) {
            job.error = "A catalogue source must follow " + sw + ".";
            return;
        }
        if (sw[1] == 'f') job.converter = FetchConverter::FitsTable;
        // The result file is the fifth word; checked by the caller.
    } else {
        job.converter = FetchConverter::Gsc22;
        job.result_file = "gsc22.dat";
    }

    if (job.converter == FetchConverter::Gsc22) {
        job.url = settings.gsc22_host + "/cgi-bin/gsc22query.exe?";
        job.url += "ra=" + query_ra_text(job.ra, "%3A");
        job.url += "&dec=" + query_dec_text(job.dec, "%3A");
        // The size runs straight into "zm1=": that is the form the service has always been
        // sent and answers.
        job.url += "&r1=0&r2=" + size + "zm1=0.0&m2=19.5&n=5000&submit2=Submit+Request";
        return;
    }

    std::string base = settings.vizier_base.empty() ? settings.vizier_host + "/viz-bin/VizieR"
                                                    : settings.vizier_base;
    bool fits = job.converter == FetchConverter::FitsTable;
    // Text answers are asked for as VizieR's tab-separated table with the computed J2000
    // position in decimal degrees, the one layout that is the same for every source; the
    // converter turns it into the fixed rows the installed catalogue definitions read.
    base = (base.size() >= 6 ? base.substr(0, base.size() - 6) : "") + (fits ? "asu-fits" : "asu-tsv");
    std::string url = base + "?-out.max=9999";
    url += "&-order=I&-c=" + query_ra_text(job.ra, "%20") + "%20" + query_dec_text(job.dec, "%20");
    url += std::string("&-c.eq=J2000&-oc.form=") + (fits ? "sexa" : "dec") + "&-c.r=" + size;
    if (sw == "-b") {
        url += "&-c.u=arcmin&-c.geom=r&-source=I/284/out";
        url += kUsnoB1Columns;
    } else if (sw == "-2") {
        url += "&-c.u=arcmin&-source=II/246/out";
    } else if (sw == "-u") {
        url += "&-c.u=arcmin&-source=I/289/out&-out.all=1";
    } else {
        // The source may carry further VizieR options of its own ("I/304/out&-out.all=1"):
        // it is a query fragment, handed over whole.
        url += "&-c.u=arcmin&-source=" + encode_query_fragment(sw.substr(2));
    }
    if (!fits) url += "&-out.add=_RAJ,_DEJ";
    job.url = url;
}

} // namespace

FetchSettings read_fetch_settings(const std::filesystem::path& config_file) {
    FetchSettings settings;
    std::ifstream in(config_file, std::ios::binary);
    std::string line;
    struct Key {
        const char* name;
        std::string* value;
        bool is_host;
    } keys[] = {{"GSC22_HOST=", &settings.gsc22_host, true},
                {"VIZIER_HOST=", &settings.vizier_host, true},
                {"ESO_HOST=", &settings.eso_host, true},
                {"VIZIER=", &settings.vizier_base, false}};
    while (in && std::getline(in, line)) {
        for (auto& key : keys) {
            std::string_view name(key.name);
            if (!starts_with_nocase(line, name)) continue;
            std::string value = setting_value(std::string_view(line).substr(name.size()));
            if (key.is_host && value.empty()) continue;
            *key.value = key.is_host ? host_with_scheme(value) : value;
        }
    }
    return settings;
}

std::string query_ra_text(double ra_degrees, std::string_view sep) {
    long s = static_cast<long>(ra_degrees * 240.0); // seconds of time, cut toward zero
    char text[96];
    std::snprintf(text, sizeof text, "%02ld%.*s%02ld%.*s%02ld", s / 3600,
                  static_cast<int>(sep.size()), sep.data(), (s / 60) % 60,
                  static_cast<int>(sep.size()), sep.data(), s % 60);
    return text;
}

std::string query_dec_text(double dec_degrees, std::string_view sep) {
    long d = static_cast<long>(dec_degrees * 3600.0); // arc-seconds, cut toward zero
    long a = std::labs(d);
    char text[96];
    std::snprintf(text, sizeof text, "%s%02ld%.*s%02ld%.*s%02ld", d > 0 ? "%2B" : "%2D", a / 3600,
                  static_cast<int>(sep.size()), sep.data(), (a / 60) % 60,
                  static_cast<int>(sep.size()), sep.data(), a % 60);
    return text;
}

// Percent-encodes every byte but the unreserved ones and those in `keep`.
static std::string url_encode(std::string_view text, std::string_view keep) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The unreserved characters are ASCII whatever the locale calls a letter.
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~' ||
            keep.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string redact_url(std::string_view url) {
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    size_t host = scheme + 3;
    size_t end = url.find_first_of("/?#", host);
    if (end == std::string_view::npos) end = url.size();
    size_t at = url.substr(host, end - host).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, host)) + "***" + std::string(url.substr(host + at));
}

// True for a bare file name: not empty, no folder part, no drive, not "." or "..".
static bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 32 || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

const char* fetch_usage_text() {
    return "Usage: fetchsky2 RA DEC SIZE [SWITCH [FILE]] | -ga !QUERY | URL FILE SIZE\n"
           "porla8's catalogue downloader, started by porla8 in its working folder.\n"
           "  RA DEC SIZE [SWITCH [FILE]]  the stars within SIZE arc minutes of RA and DEC\n"
           "                               (J2000, degrees); SWITCH: none for GSC 2.2\n"
           "                               (gsc22.dat), -2 2MASS (2mass.dat), -b USNO-B1.0\n"
           "                               (b10.dat), -u UCAC2 (u2.dat), -cSOURCE any VizieR\n"
           "                               table into FILE, -fSOURCE the same as FITS\n"
           "  -ga !QUERY                   the ESO archive's USNO-A2.0 stars (eso_a2.dat)\n"
           "  URL FILE SIZE                the file at URL into FILE (SIZE: bytes expected)\n"
           "The rows are appended to the extract in the working folder; porla.dat there may\n"
           "name other hosts (GSC22_HOST=, VIZIER_HOST=, ESO_HOST=, VIZIER=).\n";
}

FetchJob parse_fetch_command_line(std::string_view command_line, const FetchSettings& settings) {
    FetchJob job;
    // sscanf needs a terminated copy; no word can be longer than the line itself.
    std::string line(command_line);
    std::vector<char> w1(line.size() + 1), w2(line.size() + 1), w3(line.size() + 1);
    double ra = 0, dec = 0;
    int n =
        std::sscanf(line.c_str(), "%lf %lf %s %s %s", &ra, &dec, w1.data(), w2.data(), w3.data());
    if (n >= 3) {
        job.mode = FetchMode::CatalogueQuery;
        if (!std::isfinite(ra) || !std::isfinite(dec) || ra < 0 || ra > 360 || dec < -90 ||
            dec > 90) {
            job.error = "The position " + line + " is outside the sky.";
            return job;
        }
        job.ra = ra;
        job.dec = dec;
        job.size_text = w1.data();
        job.switch_text = n >= 4 ? w2.data() : "";
        build_catalogue_query(job, settings);
        if (!job.error.empty()) return job;
        if (job.result_file.empty()) {
            if (n < 5) {
                job.error = "No output file is given after " + job.switch_text + ".";
                return job;
            }
            job.result_file = w3.data();
        }
        if (!is_plain_file_name(job.result_file)) {
            job.error = "The output file '" + job.result_file +
                        "' must be a plain file name in the working folder.";
            return job;
        }
        job.download_file = "temp.dat";
        job.want_percent = false;
        job.append = false;
        return job;
    }

    if (line.compare(0, 4, "-ga ") == 0) {
        job.mode = FetchMode::EsoQuery;
        std::string query;
        if (line.size() > 5 && std::sscanf(line.c_str() + 5, "%s", w1.data()) == 1)
            query = w1.data();
        if (query.empty()) {
            job.error = "The archive query after -ga is empty.";
            return job;
        }
        job.url = settings.eso_host + "/skycat/servers/usnoa_res?" +
                  "catalogue=usnoa&epoch=2000.0&chart=0&" + encode_query_fragment(query) +
                  "&magbright=0&magfaint=100.&format=1" + "&sort=mr&nout=1000";
        // The answer goes to "temp.dat" like a catalogue query's, and its rows are appended
        // to "eso_a2.dat" in the layout the installed catalogue definition reads; a bad
        // answer then leaves the extract as it was.
        job.download_file = "temp.dat";
        job.result_file = "eso_a2.dat";
        job.converter = FetchConverter::EsoTable;
        job.append = false;
        return job;
    }

    job.mode = FetchMode::PlainDownload;
    long long estimate = 0;
    n = std::sscanf(line.c_str(), "%s %s %lld", w1.data(), w2.data(), &estimate);
    if (n < 2) {
        job.error = "Usage: fetchsky2 RA DEC SIZE [SWITCH [FILE]] | -ga !QUERY | URL FILE SIZE";
        return job;
    }
    job.url = w1.data();
    job.download_file = w2.data();
    job.estimate = n >= 3 ? estimate : 0;
    if (!is_plain_file_name(job.download_file)) {
        job.error = "The output file '" + job.download_file +
                    "' must be a plain file name in the working folder.";
        return job;
    }
    return job;
}
