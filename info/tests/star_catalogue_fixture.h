// The working folder of the GSC, PPM and SAO text tests: the installed text table, a chart at
// 2026.0 in J2000, and every kept file and record forgotten between tests.
#pragma once

#include "catalogs/block_files.h"
#include "engine/chart/chart_state.h"
#include "engine/core/block_cache.h"
#include "engine/core/texts.h"
#include "info/sao_remarks.h"
#include "info/tests/fixtures/star_catalogue_files.h"
#include "info/tests/info_fixture.h"

#include <memory>
#include <string>

class StarCatalogueRemarks : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        const std::filesystem::path strings = std::filesystem::path(PORLA_DATA_DIR) / "text" / "strings.dat";
        if (std::filesystem::exists(strings)) std::filesystem::copy_file(strings, home / "text" / "strings.dat");
        get_text_string(-1);
        forget_sao_record();
        chart = std::make_unique<ChartState>();
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        chart->chart_jd = 2451545.0 + 26.0 * 365.25; // 2026.0
        chart->gsc_ppm = 150;
        chart->observer_body = 3;
    }
    void TearDown() override {
        close_catalogue_block_files();
        while (free_cache_memory() == 0) {
        }
        forget_sao_record();
        InfoFolder::TearDown();
        get_text_string(-1);
    }
    // What one producer call writes, with the chart's catalogue bits cleared first.
    template <class Print>
    std::string text_of(Print print) {
        chart->remarks_done = 0;
        collect();
        print();
        return collected();
    }
    std::unique_ptr<ChartState> chart;
};

// Whether the texts occur in this order, each once.
inline ::testing::AssertionResult in_order_once(const std::string& text, std::initializer_list<const char*> parts) {
    size_t at = 0;
    for (const char* p : parts) {
        const size_t found = text.find(p);
        if (found == std::string::npos) return ::testing::AssertionFailure() << "no \"" << p << "\" in\n" << text;
        if (text.find(p, found + 1) != std::string::npos)
            return ::testing::AssertionFailure() << "\"" << p << "\" twice in\n" << text;
        if (found < at) return ::testing::AssertionFailure() << "\"" << p << "\" out of order in\n" << text;
        at = found;
    }
    return ::testing::AssertionSuccess();
}
