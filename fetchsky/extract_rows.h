// The pieces that the converters of tab-separated answers share: splitting a line at its
// tabs, reading a position field, writing one row of the fixed extract layout, and handing
// the finished rows to the extract file through a scratch file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The fields of a line between single tabs (two tabs in a row give an empty field).
std::vector<std::string_view> split_tabs(std::string_view line);
// The text without the blanks and control characters at either end.
std::string_view trimmed(std::string_view text);
// True for a line of dashes, blanks and tabs with at least one dash: the line that closes a
// table's head.
bool is_dash_line(std::string_view line);

// A position field in decimal degrees, or sexagesimal ("hh mm ss.s" for the right ascension
// when `hours`, "+dd mm ss" for the declination; ':' may stand between the parts). Out:
// degrees, negative when the field begins with '-'. False when the field holds no number,
// anything after the numbers, or a value that is not finite.
bool read_angle(std::string_view field, bool hours, double& degrees);

// Appends one extract row (the layout described with convert_vizier_tsv): right ascension
// J2000 in degrees (wrapped into 0..360), declination in degrees, the magnitude text when it
// is a plausible number (blank otherwise) and the name, cut to kTsvNameWidth, with control
// characters made blanks. Ends with CR LF.
void put_extract_row(std::string& out, double ra_degrees, double dec_degrees, std::string_view mag,
                     std::string_view name);

// The columns of a table row that make an extract row (-1 where the table has none).
struct RowColumns {
    int ra = -1, dec = -1, mag = -1, name = -1;
};
// False for a magnitude field that reads as a number that is not finite ("nan", "inf",
// 1e999); a blank field or one that holds no number is a missing magnitude, and true.
bool magnitude_field_ok(std::string_view field);
// Appends the extract row of one tab-separated table line; false (nothing appended) when its
// position fields do not read as a right ascension in 0..360 degrees and a declination in
// -90..+90, or its magnitude field fails magnitude_field_ok.
bool put_table_row(std::string& out, std::string_view line, const RowColumns& columns);

// The whole of a file into `text`; false when it does not open.
bool read_answer_file(const std::string& path, std::string& text);
// Writes `rows` to the extract through a scratch file (appending with an 'a' in `mode`).
// kConvertOk, or kConvertNoOutput with the extract as it was.
int write_extract_rows(const std::string& output_file, const std::string& rows, const char* mode);
