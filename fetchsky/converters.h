// Turning a service's raw answer ("temp.dat") into rows of a local extract file, which the
// user-catalogue layer of porla8 reads through its catalogue definitions:
//  - the GSC 2.2 query service's tab-separated table -> fixed-width rows ("gsc22.dat");
//  - a VizieR "ascii table" HTML page -> text rows ("2mass.dat", "b10.dat", "u2.dat", ...);
//  - a VizieR tab-separated answer (asu-tsv) -> the fixed rows below;
//  - a VizieR FITS table answer -> text rows;
//  - the ESO archive's USNO-A2.0 answer (a skycat tab-separated table) -> the fixed rows
//    below ("eso_a2.dat").
// Every converter writes through a scratch file: with mode "ab" the rows are appended to the
// extract (repeated queries accumulate), with "wb" they replace it; an answer that is not in
// the expected form, or a failed write, leaves the extract exactly as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum ConvertResult : int {
    kConvertOk = 0,
    kConvertNoInput = -1,   // the input file is missing
    kConvertNoOutput = -2,  // the output could not be written
    kConvertBadAnswer = -3, // the answer is empty, truncated or not the expected table
    kConvertColumnTwice = -4, // a column the rows are read by is named twice
    kConvertNoRows = -5,      // the answer has rows, and none of them reads as a star
};

int convert_gsc22_table(const std::string& output_file, const std::string& input_file,
                        const char* mode);
int convert_vizier_table(const std::string& output_file, const std::string& input_file,
                         const char* mode);
// Rows of a VizieR tab-separated answer, one per object with a position, in this layout
// (1-based columns; the installed catalogue definitions read it):
//   1-10  right ascension J2000, degrees "%10.6f"     12-21 declination J2000, "%+10.6f"
//   23-28 magnitude "%6.2f" (blank when none)         30-   name, at most kTsvNameWidth
// The position is the answer's computed _RAJ2000/_DEJ2000 (decimal degrees, or sexagesimal
// hours and degrees); the magnitude the first column whose unit is "mag"; the name the
// first of the source's own columns without a unit. Tables without the two position
// columns are left out, and so are rows whose position is off the sky (right ascension
// outside 0..360, declination outside -90..+90) or whose magnitude is a number that is not
// finite. Returns the rows written to `rows`, with the data lines the server sent in the
// tables that have the position columns in `sent`; -1 when the text is not such an answer,
// or when it holds tables and none of them has the position columns; kTsvColumnTwice when a
// table has two _RAJ2000 or two _DEJ2000 columns. The file converter refuses the last, and
// an answer whose rows all were left out (kConvertNoRows); no rows sent is an empty region.
constexpr size_t kTsvNameWidth = 24;
constexpr int kTsvColumnTwice = -2;
int convert_vizier_tsv_text(std::string_view text, std::string& rows, int* sent = nullptr);
int convert_vizier_tsv(const std::string& output_file, const std::string& input_file,
                       const char* mode);
// Rows of the ESO archive's USNO-A2.0 answer in the same layout: the position from its "ra"
// and "dec" columns, the magnitude from "r_mag" (or the first magnitude column), the name
// from its identifier, with the same checks of each row. Returns the rows written to `rows`
// (0 for a table without stars); -1 when the text is not a tab-separated table with both
// position columns (a web page, an answer without the line of dashes); kTsvColumnTwice when
// two columns are named "ra" or two "dec". The file converter also refuses a table without
// stars.
int convert_eso_table_text(std::string_view text, std::string& rows);
int convert_eso_table(const std::string& output_file, const std::string& input_file,
                      const char* mode);
int convert_fits_table(const std::string& output_file, const std::string& input_file,
                       const char* mode);

// Removes HTML tags in place: at each '<' whose next '<' or '>' is a '>', everything from the
// '<' through that '>' goes; a '<' with no '>' before the next '<' stays.
void strip_html_tags(std::string& text);

// One GSC 2.2 answer line (with its line end) as its extract row, appended to `out`.
void convert_gsc22_line(const std::string& line, std::string& out);

// What a converter result means, for the dialog and the log.
const char* convert_result_text(int result);
