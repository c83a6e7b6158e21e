// The movie writer on platform/video (FFmpeg).
#include "app/avi_writer.h"

#include <QInputDialog>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/chart_bmp.h"
#include "drive/chart_api.h"
#include "engine/core/config.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "platform/video.h"

namespace {

bool choose_in_dialog(const std::vector<std::string>& encoders, std::string* chosen) {
    QStringList items;
    for (const auto& e : encoders)
        items << QString::fromStdString(e);
    const std::string first = preferred_avi_encoder(encoders);
    const int current = std::max<int>(0, int(items.indexOf(QString::fromStdString(first))));
    const char* label = api_text(1961);
    bool ok = false;
    QString item = QInputDialog::getItem(nullptr, "PORLA",
                                         QString::fromLatin1(label && *label ? label : "Codec:"),
                                         items, current, false, &ok);
    if (!ok) return false;
    *chosen = item.toStdString();
    return true;
}

CAviWriter::CodecChooser codec_chooser = choose_in_dialog;

void report(const std::string& why) {
    const char* t = api_text(1963);
    char text[700];
    std::snprintf(text, sizeof text, t && *t ? t : "The AVI file cannot be written:\n%s",
                  why.c_str());
    show_message_box(text, "PORLA", MB_OK_ONLY | MB_ICON_ERROR);
}

} // namespace

std::string preferred_avi_encoder(const std::vector<std::string>& encoders) {
    for (const char* name : {"mpeg4", "mjpeg"})
        if (std::find(encoders.begin(), encoders.end(), name) != encoders.end()) return name;
    return encoders.empty() ? std::string() : encoders.front();
}

CAviWriter::CodecChooser CAviWriter::SetCodecChooser(CodecChooser chooser) {
    CodecChooser old = codec_chooser;
    codec_chooser = chooser ? std::move(chooser) : CodecChooser(choose_in_dialog);
    return old;
}

CAviWriter::CAviWriter(const char* fileName, int width, int height)
    : file_name_(fileName ? fileName : ""), width_(width), height_(height) {
    usable_ = avi_output_available() ? 1 : 0;
}

CAviWriter::~CAviWriter() {
    Close();
}

bool CAviWriter::Close() {
    if (closed_) return !failed_;
    closed_ = true;
    usable_ = 0;
    const bool finished = close_avi_writer(writer_) == 0;
    writer_ = nullptr;
    if (!finished && !failed_) {
        failed_ = true;
        error_ = "the file could not be finished (its index or last frames were not written)";
        report(error_);
    }
    return !failed_;
}

bool CAviWriter::AddFrame(const QImage& bitmap) {
    int bits = std::atoi(get_config("AVI_BITS"));
    if (bits != 16 && bits != 32) bits = 24; // the depths the encoder input takes; 24 by default
    if (!usable_) return false;
    std::vector<uint8_t> dib = make_dib(bitmap, bits);
    if (dib.empty()) return false;
    if ((width_ >= 0 && bitmap.width() != width_) || (height_ >= 0 && bitmap.height() != height_))
        return false; // a frame of another size is dropped; the writer stays usable
    width_ = bitmap.width();
    height_ = bitmap.height();

    if (frame_count_ == 0 && !writer_) {
        std::vector<std::string> names;
        for (const auto& e : list_avi_video_encoders())
            names.push_back(e.name);
        std::string encoder;
        if (names.empty() || !codec_chooser(names, &encoder)) {
            usable_ = 0;
            error_ = names.empty() ? "no video encoder for AVI files" : "no codec chosen";
            if (!names.empty()) return false; // a cancelled choice ends recording quietly
            failed_ = true;
            report(error_);
            return false;
        }
        VideoStreamSettings settings;
        settings.width = width_;
        settings.height = height_;
        settings.frames_per_second = 15;
        settings.encoder = encoder;
        writer_ = open_avi_writer(resolve_path(file_name_).string(), settings, &error_);
        if (!writer_) {
            usable_ = 0;
            failed_ = true;
            report(error_);
            return false;
        }
    }
    if (write_avi_frame(writer_, dib.data() + 40, bits, &error_) != 0) {
        usable_ = 0;
        failed_ = true;
        report(error_);
        return false;
    }
    ++frame_count_;
    return true;
}
