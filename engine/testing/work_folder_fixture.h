// Test fixture for the engine's file services: a fresh working folder per test, the data
// roots pointed at it, the configuration store emptied, and message boxes recorded instead
// of shown.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "platform/ui.h"

struct ShownBox {
    std::string text, caption;
};

class WorkFolderTest : public ::testing::Test {
  protected:
    std::filesystem::path folder;
    std::vector<ShownBox> boxes;

    void SetUp() override {
        static std::atomic<int> serial{0};
        folder = std::filesystem::temp_directory_path() /
                 ("porla_work_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(folder);
        set_working_folder(folder);
        set_data_roots("@");
        release_config_store();
        forget_file_reports(); // each test a run of its own for the messages given once a run
        previous_ = set_message_box_handler(
            [this](const std::string& text, const std::string& caption, int) {
                boxes.push_back({text, caption});
                return ANSWER_OK;
            });
        set_refused_file_handler(report_refused_file);
    }

    void TearDown() override {
        set_message_box_handler(previous_);
        set_refused_file_handler({});
        release_config_store();
        set_data_roots("");
        std::error_code ec;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(folder, ec);
    }

    // Writes a file at a path relative to the working folder (forward slashes), or absolute.
    void write_file(const std::string& path, const std::string& content) {
        std::filesystem::path p = path[0] == '/' ? std::filesystem::path(path) : folder / path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    std::string read_file(const std::string& path) {
        std::filesystem::path p = path[0] == '/' ? std::filesystem::path(path) : folder / path;
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Writes the file and lengthens it with zeros (a sparse file: no disc is used) to `size`.
    void write_long_file(const std::string& path, const std::string& head, uintmax_t size) {
        write_file(path, head);
        std::filesystem::resize_file(path[0] == '/' ? std::filesystem::path(path) : folder / path, size);
    }

    // The boxes shown whose text holds both parts.
    long boxes_naming(const std::string& name, const std::string& what) const {
        long n = 0;
        for (const ShownBox& b : boxes)
            n += b.text.find(name) != std::string::npos && b.text.find(what) != std::string::npos;
        return n;
    }

    bool exists(const std::string& path) {
        return std::filesystem::exists(path[0] == '/' ? std::filesystem::path(path)
                                                      : folder / path);
    }

  private:
    MessageBoxHandler previous_;
};
