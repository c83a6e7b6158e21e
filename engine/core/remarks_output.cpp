// The remarks stream, the catalogue bits and the copy of a text file into the remarks.
#include "engine/core/remarks_output.h"

#include <cstdarg>
#include <cstring>

#include "engine/core/data_files.h"
#include "engine/core/markup_data.h"
#include "engine/core/remarks_file.h"
#include "engine/core/texts.h"

namespace {
FILE* stream = nullptr;
}

bool remarks_claim(unsigned* done, unsigned bit) {
    if (*done & bit) return false;
    *done |= bit;
    return true;
}

int remarks_printf(const char* format, ...) {
    if (!stream || !format) return 0;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(stream, format, args);
    va_end(args);
    return n;
}

void remarks_data(const char* text) {
    if (!stream || !text) return;
    const std::string filtered = markup_data(text);
    std::fputs(filtered.c_str(), stream);
}

void remarks_data_line(const char* text) {
    if (!stream) return;
    remarks_data(text);
    std::fputc('\n', stream);
}

void remarks_text_values(int number, const char* a, const char* b, const char* c) {
    if (!stream) return;
    const char* values[3] = {a, b, c};
    std::string filtered[3];
    int count = 0;
    for (const char* v : values) {
        if (!v) break;
        filtered[count++] = markup_data(v);
    }
    static const char* const references[4] = {"", "%s", "%s%s", "%s%s%s"};
    const char* text = get_text_string(number);
    if (!text) text = "";
    if (count > 0 && text_format_matches(text, references[count])) {
        std::fprintf(stream, text, filtered[0].c_str(), filtered[1].c_str(), filtered[2].c_str());
    } else {
        std::fputs(text, stream);
        for (int i = 0; i < count; ++i) {
            std::fputc(' ', stream);
            std::fputs(filtered[i].c_str(), stream);
        }
    }
    std::fputc('\n', stream);
}

void remarks_text_value(int number, const char* value) {
    remarks_text_values(number, value ? value : "", nullptr, nullptr);
}

FILE* remarks_stream() {
    return stream;
}

void set_remarks_stream(FILE* s) {
    stream = s;
}

int copy_text_to_remarks(const char* name) {
    FILE* in = open_data_file(name, "!r");
    FileRewrite out;
    if (!begin_rewrite(out, kRemarksFileName)) {
        if (in) std::fclose(in);
        return -2;
    }
    // Lines are read in pieces; a piece that continues a line never counts as a comment.
    char piece[300];
    bool line_start = true;
    while (in && std::fgets(piece, sizeof piece, in)) {
        const size_t n = std::strlen(piece);
        const bool ends_line = n > 0 && piece[n - 1] == '\n';
        if (line_start && piece[0] == ';') {
            int c = '\n';
            if (!ends_line)
                while ((c = std::fgetc(in)) != EOF && c != '\n') {}
            continue;
        }
        std::fputs(piece, out.stream);
        line_start = ends_line;
    }
    if (in) std::fclose(in);
    if (finish_rewrite(out) != 0) return -2;
    note_remarks_changed();
    return in ? 0 : -1;
}
