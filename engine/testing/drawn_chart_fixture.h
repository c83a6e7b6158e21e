// Test fixture for a whole chart over the installed data kit drawn headless on a Qt device:
// no overlays (a pick finds the object, not a constellation line), the Earth's geocentre
// looking at the equatorial frame, and a folder for the pictures the tests keep.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/draw/draw_surface.h"
#include "engine/testing/installed_chart_fixture.h"
#include "platform/qt/gdi_qt.h"

class DrawnChartTest : public InstalledChartTest {
  protected:
    std::unique_ptr<QtDeviceContext> dc;
    std::filesystem::path out_dir = std::filesystem::path(PORLA_BINARY_DIR) / "test-output";

    // The device's size in pixels; `kit_file` as for InstalledChartTest.
    DrawnChartTest(const char* kit_file, int width, int height)
        : InstalledChartTest(kit_file), width_(width), height_(height) {}

    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        set_chart_size(chart, width_, height_);
        dc = std::make_unique<QtDeviceContext>(width_, height_);
        chart->surface->dc = dc.get();
        chart->pass_mode = Pass::kDraw;
        chart->frame = 0;
        chart->observer_body = 3;
        chart->geocentric = 1;
        std::filesystem::create_directories(out_dir);
    }

    void TearDown() override {
        if (chart) chart->surface->dc = nullptr;
        InstalledChartTest::TearDown();
    }

    void before_start() override {
        gdi_ensure_gui_application();
        write_file("overlays.nam", "0000" + std::string(47, ' ') + "!\n");
    }

  private:
    int width_, height_;
};
