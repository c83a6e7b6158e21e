// Movie files for the chart recorder (the Windows program used Video for Windows): an AVI
// file with one video stream written frame by frame through FFmpeg, and the list of video
// encoders the installed FFmpeg can put into an AVI file (the codec choice).
//
// Frames come as packed device-independent-bitmap pixels: rows of 16 (5-5-5), 24 (blue,
// green, red) or 32 (blue, green, red, unused) bits, each row padded to 4 bytes, stored
// bottom row first; they are converted to the encoder's pixel format here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VideoEncoderInfo {
    std::string name;        // FFmpeg's encoder name ("mpeg4", "mjpeg", "rawvideo", ...)
    std::string description; // its long name
};

// Video encoders whose codec the AVI muxer takes, hardware-only encoders left out, sorted by
// name. Empty when FFmpeg has no AVI muxer.
std::vector<VideoEncoderInfo> list_avi_video_encoders();
// True when FFmpeg can write AVI files at all.
bool avi_output_available();

struct VideoWriter;

struct VideoStreamSettings {
    int width = 0;
    int height = 0;
    int frames_per_second = 15;
    std::string encoder = "mpeg4";
    int64_t bit_rate = 0; // 0: the encoder's default (a high one for the lossy encoders)
};

// Creates the file and opens the encoder; null with the reason in `error` when the encoder is
// missing, refuses the size or pixel format, or the file cannot be created.
VideoWriter* open_avi_writer(const std::string& path, const VideoStreamSettings& settings,
                             std::string* error);
// Encodes one frame (width and height of the settings) as the next frame of the stream, a key
// frame where the encoder allows. 0 written, -1 failure (the reason in `error`).
int write_avi_frame(VideoWriter* writer, const uint8_t* dib_pixels, int bits_per_pixel,
                    std::string* error);
// Flushes the encoder, finishes the file and frees the writer; 0, or -1 when the file could
// not be finished. Null is ignored.
int close_avi_writer(VideoWriter* writer);
