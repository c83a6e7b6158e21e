// The downloader's command line: the three forms porla8 starts it with (a catalogue query
// around a sky position, an ESO USNO-A2 query after "-ga ", a plain download of a URL into
// a named file), the request URLs of the three services, and the service hosts read from
// "porla.dat" in the working folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Where each service lives: "scheme://host[:port]" without a path (the paths and query keys
// are fixed). `vizier_base` is the full VizieR base URL given by a "VIZIER=" line, empty when
// there is none.
struct FetchSettings {
    std::string gsc22_host = "http://www-gsss.stsci.edu";
    std::string vizier_host = "https://vizier.cds.unistra.fr";
    std::string eso_host = "http://archive.eso.org";
    std::string vizier_base;
};

// Reads the settings from a configuration file of KEY=value lines (keys in any case, the last
// line of a key wins, a value ends at the first character of code 32 or below):
// "GSC22_HOST=", "VIZIER_HOST=", "ESO_HOST=" and "VIZIER=". A missing file gives the defaults.
FetchSettings read_fetch_settings(const std::filesystem::path& config_file);

enum class FetchMode { CatalogueQuery, EsoQuery, PlainDownload };
enum class FetchConverter { None, Gsc22, VizierTable, VizierTsv, FitsTable, EsoTable };

// The widest search radius a catalogue query sends, arc minutes: a cone of 90 degrees about the
// chart's centre holds all of the sky a chart shows.
constexpr double kMaxQueryRadiusArcmin = 5400.0;

struct FetchJob {
    FetchMode mode = FetchMode::PlainDownload;
    // Catalogue query as parsed: degrees, the size text (arc minutes) and the switch word.
    double ra = 0, dec = 0;
    std::string size_text, switch_text;
    std::string url;
    std::string download_file; // bare name in the working folder the body goes to
    std::string result_file;   // bare name of the extract the converter appends to
    FetchConverter converter = FetchConverter::None;
    bool append = false;
    bool want_percent = true;
    int64_t estimate = 0;
    std::string error; // not empty: the command line is refused, with this message
};

// What `fetchsky2 --help` prints: the three command-line forms and the switches.
const char* fetch_usage_text();

// Parses the command line (the text after the program name) and builds the request.
FetchJob parse_fetch_command_line(std::string_view command_line, const FetchSettings& settings);

// Sexagesimal texts of the query. Right ascension in degrees -> "HHsMMsSS" (seconds of time
// cut toward zero); declination in degrees -> "%2B" or "%2D" (the URL-encoded sign, "%2D" also
// for exactly 0) then "DDsMMsSS" of arc-seconds cut toward zero. `sep` separates the fields.
std::string query_ra_text(double ra_degrees, std::string_view sep);
std::string query_dec_text(double dec_degrees, std::string_view sep);

// The URL with any "user:password@" part replaced by "***@", for logs and the dialog.
std::string redact_url(std::string_view url);
