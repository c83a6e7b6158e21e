// The movie writer: appends every rendered chart image to an AVI file while recording. The
// stream (15 frames per second, every frame a key frame) is opened at the first frame, after
// the user has chosen a codec from the encoders the installed FFmpeg offers.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <string>
#include <vector>

struct VideoWriter;

class CAviWriter {
  public:
    // width and height -1: taken from the first frame.
    CAviWriter(const char* fileName, int width = -1, int height = -1);
    virtual ~CAviWriter();
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    bool IsUsable() const { return usable_ != 0; }
    // Finishes the file (its index and last frames); true when every frame offered since the
    // first was written and the file was closed whole. A failure at the close is reported,
    // one before it was reported when it happened. Later frames are ignored.
    bool Close();
    // True when the frame was written. A frame of another size is skipped; after any other
    // failure (a refused or cancelled codec, a write error) the writer ignores every frame.
    virtual bool AddFrame(const QImage& bitmap);
    int frame_count() const { return frame_count_; }
    // True after a failure that was said (a codec refused, a frame or the file not written);
    // a cancelled codec choice is no failure.
    bool failed() const { return failed_; }
    // The reason of the last failure.
    const std::string& last_error() const { return error_; }

    // Chooses the encoder at the first frame: gets the encoder names and answers the chosen
    // one, or false for a cancelled choice. The default shows a list dialog.
    using CodecChooser =
        std::function<bool(const std::vector<std::string>& encoders, std::string* chosen)>;
    static CodecChooser SetCodecChooser(CodecChooser chooser);

  private:
    std::string file_name_;
    int width_, height_;
    VideoWriter* writer_ = nullptr;
    int frame_count_ = 0;
    unsigned char usable_ = 1;
    bool failed_ = false; // a frame or the file failed (said then)
    bool closed_ = false;
    std::string error_;
};

// The encoder the list dialog offers first ("mpeg4", else "mjpeg", else the first one).
std::string preferred_avi_encoder(const std::vector<std::string>& encoders);
