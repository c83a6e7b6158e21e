// The remarks output: the one stream into which every information text is written while the
// dispatcher runs, the per-chart bits that keep a catalogue's remarks from being printed
// twice, and the copy of a data text file into the remarks file.
//
// Authored texts (language texts, templates, notes) are formats and keep their mark-up; text
// that comes from data goes in through remarks_data, never as a format.
#pragma once

#include <cstdio>

// Bits of a chart's remarks_done word (ChartState::remarks_done): catalogues whose remarks the
// current text already holds.
enum RemarksDone : unsigned {
    kDoneNsv = 0x0001,
    kDoneGcvs = 0x0002,
    kDoneHd = 0x0004,
    kDoneGalaxies = 0x0008,
    kDoneGsc = 0x0010,
    kDoneNgcIcCross = 0x0020,
    kDoneBrightStar = 0x0040,
    kDoneSao = 0x0080,
    kDonePpm = 0x0100,
    kDoneWds = 0x0200,
    kDoneDeepSky = 0x0400,
    kDonePlanetaryNebulae = 0x0800,
    kDoneNebulae = 0x1000,
    kDoneHipparcos = 0x2000,
};

// Whether the text already holds the catalogue (its bit is set in *done, the chart's
// remarks_done word); when not, marks it as held. The test every catalogue producer makes
// first.
bool remarks_claim(unsigned* done, unsigned bit);

// printf into the open remarks stream; nothing while none is open. The format must be the
// program's own text.
int remarks_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Data text into the remarks stream through the mark-up filter; remarks_data_line adds a
// line feed.
void remarks_data(const char* text);
void remarks_data_line(const char* text);
// Language text `number` as the format of data values (each through the mark-up filter),
// then a line feed. The text is used as a format only when it takes exactly the values given
// (one, two or three texts); otherwise the text and the values are printed side by side.
void remarks_text_value(int number, const char* value);
void remarks_text_values(int number, const char* a, const char* b, const char* c = nullptr);
// The open stream, or null.
FILE* remarks_stream();

// Sets the stream the producers write to (null closes nothing, it only detaches). For the
// dispatcher and for tests that collect a producer's output.
void set_remarks_stream(FILE* stream);

// Copies a data text file (data-path search, a missing file reported) into "remarks.txt",
// leaving out lines that begin with ';'. 0, -1 when the data file is missing (the remarks
// file is then left empty), -2 when the remarks file could not be written.
int copy_text_to_remarks(const char* name);
