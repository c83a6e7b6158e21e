// The SAO star text and its record look-up (see sao_remarks.h).
#include "info/sao_remarks.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "info/hipparcos_remarks.h"
#include "engine/core/notes_files.h"
#include "info/ppm_remarks.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "info/catalogue_fields.h"
#include "info/bright_star_remarks.h"
#include "info/hd_remarks.h"
#include "info/variable_star_remarks.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

constexpr long kSaoRecordStart = 16106;
constexpr int kSaoRecordBytes = 36;
constexpr double kRecordAngle = 1.0 / 268435456.0;        // 2^-28 radian
constexpr double kRecordMotion = 1.0 / 2147483648.0;      // 2^-31 radian per year
// The one star whose Bright Star number the packed record cannot carry.
constexpr long kSaoOfHr5459 = 252838;
constexpr int kHr5459 = 5459;

// Number 0 marks an empty slot; look-ups accept numbers from 1 up, so it can never match one.
struct KeptRecord {
    long number = 0;
    SaoRecord record{};
};
KeptRecord kept;
const KeptState kept_state("SAO record", KeptState::Memory, [] { kept = KeptRecord{}; });

// A short read counts as a failure, so callers drop a partly filled buffer.
bool read_bytes(FILE* f, long offset, uint8_t* out, size_t length) {
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, length, f) == length;
}

// Record n (4 bytes, little-endian) of an index kept by SAO number; 0 when there is none.
int32_t sao_index_word(const char* name, long n) {
    FILE* f = open_data_file(name, "rb");
    if (!f) return 0;
    uint8_t b[4];
    const bool ok = read_bytes(f, 4L * n, b, sizeof b);
    std::fclose(f);
    if (!ok) return 0;
    // The bytes are widened to unsigned before shifting, so a high top byte does not overflow a
    // signed int. Such a word comes out negative, and the callers' "> 0" tests treat it like a
    // missing entry.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

} // namespace

// Returns 0 with *out filled, or -1 with *out and the kept record untouched, since both are
// written only after every read has succeeded.
int lookup_sao_record(long n, SaoRecord* out) {
    if (n < 1 || n > kSaoLastNumber) return -1;
    if (kept.number == n) {
        *out = kept.record;
        return 0;
    }
    FILE* index = open_data_file("sao\\index.sao", "rb");
    if (!index) return -1;
    uint8_t b[3];
    const bool have_index = read_bytes(index, 3L * n, b, sizeof b);
    std::fclose(index);
    if (!have_index) return -1;
    // The index maps an SAO number to a record position in the data file. Bytes 0x10 0x27 0x00
    // give record 10000, which starts at 16106 + 36 x 10000 = 376106.
    const long record = b[0] | b[1] << 8 | static_cast<long>(b[2]) << 16;
    FILE* data = open_data_file("sao\\sao.lmp", "rb");
    if (!data) return -1;
    uint8_t packed[kSaoRecordBytes];
    const bool have_record = read_bytes(data, kSaoRecordStart + kSaoRecordBytes * record, packed, sizeof packed);
    std::fclose(data);
    if (!have_record) return -1;
    unpack_sao_record(&kept.record, packed);
    kept.number = n;
    *out = kept.record;
    return 0;
}

void forget_sao_record() {
    kept = KeptRecord{};
}

// The caption and the SAO number are printed before the look-up, so they appear even when the
// record cannot be read; the cross-references and notes are then left out too.
void print_sao_remarks(ChartState* chart, long n) {
    if (!remarks_claim(&chart->remarks_done, kDoneSao)) return;
    if (const char* t = get_text_string(417)) remarks_printf("%s\n", t);
    remarks_printf("^SAO^ %ld\n", n);
    SaoRecord r{};
    if (lookup_sao_record(n, &r) != 0) return;

    // The record holds the magnitude with 200 added: 650 becomes 450 and 150 becomes -50.
    remarks_text_value(336, signed_fixed(r.magnitude - 200, 2).c_str());
    const std::string spectral = trimmed_field(r.spectral, sizeof r.spectral);
    if (!spectral.empty()) remarks_text_value(295, spectral.c_str());
    // The unsigned 16-bit cast keeps numbers above 32767 from printing as negative; 0 means no
    // such designation.
    const unsigned dm_number = static_cast<uint16_t>(r.dm_number);
    if (dm_number != 0)
        remarks_printf("^DM^ %c%d %u\n", r.dm_zone < 0 ? '-' : '+', std::abs(static_cast<int>(r.dm_zone)), dm_number);

    const double ra = r.ra * kRecordAngle, dec = r.dec * kRecordAngle;
    const double position[2] = {-ra, dec};
    // One unit of recorded motion is about 0.096 milliarc-second per year.
    const double mas = kRadToArcsec * 1000.0 * kRecordMotion;
    // The cosine turns the right ascension motion into one on the sky, as print_offset_position
    // expects: at declination 60 degrees, 100 becomes 50.
    print_offset_position(chart, position, r.pm_ra * mas * std::cos(dec), r.pm_dec * mas);

    const long hr = n == kSaoOfHr5459 ? kHr5459 : r.bright_star;
    if (!(chart->remarks_done & kDoneWds)) {
        if (const int32_t wds = sao_index_word("ppm\\sao2wds.idx", n); wds > 0) {
            // The bit is set here because print_wds96_remarks receives only the number and not the
            // chart. Without an index entry it stays clear.
            chart->remarks_done |= kDoneWds;
            print_wds96_remarks(wds);
        }
    }
    // The PPM text can lead back to this one for the same star; this test and the claim at the top
    // keep the two from calling each other without end.
    if (!(chart->remarks_done & kDonePpm))
        if (const int32_t ppm = sao_index_word("ppm\\saoindex", n); ppm > 0) print_ppm_remarks(chart, ppm);
    if (hr > 0) print_bsc_remarks(chart, hr);

    print_notes_by_number("sao", n);
    print_number_cross_ids(chart, "SAO", n, 0);
}
