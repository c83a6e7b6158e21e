// The movie writer: frames appended to an AVI file through the installed FFmpeg, checked by
// ffprobe (frame count, size, 15 frames per second); a frame of another size is skipped; a
// refused or cancelled codec stops the writer without losing what was written.
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <map>

#include "app/avi_writer.h"
#include "app/tests/shell_fixture.h"
#include "platform/video.h"
#include "platform/testing/oracle.h"

namespace {

using AviWriter = ShellFolderTest;

QImage frame(int w, int h, int n) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter(&image).fillRect(n * 4 % w, 10, 20, 20, Qt::yellow);
    return image;
}

bool have_ffprobe() {
    return std::system("ffprobe -version > /dev/null 2>&1") == 0;
}

// key=value lines of ffprobe for the first video stream.
std::map<std::string, std::string> probe(const std::filesystem::path& file) {
    std::map<std::string, std::string> out;
    std::string command = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                          "stream=codec_name,width,height,r_frame_rate,nb_read_frames "
                          "-show_entries format=format_name -of default=nw=1 '" +
                          file.string() + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        auto eq = s.find('=');
        if (eq != std::string::npos) out[s.substr(0, eq)] = s.substr(eq + 1);
    }
    pclose(p);
    return out;
}

CAviWriter::CodecChooser choose(const std::string& name,
                                std::vector<std::string>* offered = nullptr) {
    return [name, offered](const std::vector<std::string>& list, std::string* chosen) {
        if (offered) *offered = list;
        *chosen = name;
        return true;
    };
}

TEST_F(AviWriter, TheCodecChoiceListsTheInstalledEncoders) {
    ASSERT_TRUE(avi_output_available());
    auto encoders = list_avi_video_encoders();
    ASSERT_FALSE(encoders.empty());
    std::vector<std::string> names;
    for (auto& e : encoders)
        names.push_back(e.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "rawvideo"), names.end());
    EXPECT_FALSE(preferred_avi_encoder(names).empty());
}

TEST_F(AviWriter, FramesPassFfprobeWithCountSizeAndRate) {
    if (!have_ffprobe()) ORACLE_MISSING() << "ffprobe is not installed";
    for (const char* encoder : {"mpeg4", "mjpeg", "rawvideo"}) {
        SCOPED_TRACE(encoder);
        auto names = list_avi_video_encoders();
        if (std::none_of(names.begin(), names.end(), [&](auto& e) { return e.name == encoder; }))
            continue;
        std::vector<std::string> offered;
        auto old = CAviWriter::SetCodecChooser(choose(encoder, &offered));
        const std::string file = std::string("movie_") + encoder + ".avi";
        {
            CAviWriter writer(file.c_str());
            ASSERT_TRUE(writer.IsUsable());
            for (int n = 0; n < 6; ++n)
                EXPECT_TRUE(writer.AddFrame(frame(320, 240, n))) << n;
            EXPECT_FALSE(writer.AddFrame(frame(160, 120, 0))); // another size: skipped
            EXPECT_TRUE(writer.IsUsable());
            EXPECT_TRUE(writer.AddFrame(frame(320, 240, 6)));
            EXPECT_EQ(writer.frame_count(), 7);
        }
        CAviWriter::SetCodecChooser(old);
        EXPECT_FALSE(offered.empty());
        auto info = probe(folder / file);
        EXPECT_EQ(info["codec_name"], encoder);
        EXPECT_EQ(info["width"], "320");
        EXPECT_EQ(info["height"], "240");
        EXPECT_EQ(info["r_frame_rate"], "15/1");
        EXPECT_EQ(info["nb_read_frames"], "7");
        EXPECT_EQ(info["format_name"], "avi");
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(AviWriter, ARefusedOrCancelledCodecStopsTheWriter) {
    // An encoder that does not exist: one message, then every frame is ignored quietly.
    auto old = CAviWriter::SetCodecChooser(choose("no-such-encoder"));
    {
        CAviWriter writer("refused.avi");
        EXPECT_FALSE(writer.AddFrame(frame(64, 48, 0)));
        EXPECT_FALSE(writer.IsUsable());
        EXPECT_FALSE(writer.AddFrame(frame(64, 48, 1)));
    }
    EXPECT_EQ(boxes.size(), 1u);
    if (!boxes.empty()) {
        EXPECT_EQ(boxes[0].caption, "PORLA");
    }

    // A cancelled choice ends the recording without a message.
    boxes.clear();
    CAviWriter::SetCodecChooser(
        [](const std::vector<std::string>&, std::string*) { return false; });
    {
        CAviWriter writer("cancelled.avi");
        EXPECT_FALSE(writer.AddFrame(frame(64, 48, 0)));
        EXPECT_FALSE(writer.IsUsable());
    }
    EXPECT_TRUE(boxes.empty());

    // A fixed size from the constructor: frames of another size are dropped.
    CAviWriter::SetCodecChooser(choose("rawvideo"));
    {
        CAviWriter writer("fixed.avi", 64, 48);
        EXPECT_FALSE(writer.AddFrame(frame(32, 48, 0)));
        EXPECT_TRUE(writer.IsUsable());
        EXPECT_TRUE(writer.AddFrame(frame(64, 48, 0)));
    }
    CAviWriter::SetCodecChooser(old);
}

} // namespace
