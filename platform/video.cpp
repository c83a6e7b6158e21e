// AVI movie files through FFmpeg (libavformat, libavcodec, libswscale): see video.h.
#include "platform/video.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Turns bottom-up bitmap frames into a one-stream AVI file through FFmpeg. A VideoWriter holds the
// FFmpeg state of one file: opening sets up muxer, encoder and a reusable frame, each write
// converts the caller's pixels into that frame and encodes it, and closing flushes the encoder
// before the trailer goes out. The calls must come in that order, and a writer is handed out only
// once the file header is written. The encoder list needs no writer.
struct VideoWriter {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVPixelFormat scaler_source = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    int frames = 0;
    bool header_written = false;
};

namespace {

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// AV_PIX_FMT_NONE tells the caller that the depth is not supported; BGR0 makes the conversion
// ignore the fourth byte of a 32-bit pixel.
AVPixelFormat dib_pixel_format(int bits) {
    switch (bits) {
    case 16:
        return AV_PIX_FMT_RGB555LE;
    case 24:
        return AV_PIX_FMT_BGR24;
    case 32:
        return AV_PIX_FMT_BGR0;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// Sends one frame (or null to flush) and writes every packet the encoder gives back.
int encode(VideoWriter* w, AVFrame* frame, std::string* error) {
    int rc = avcodec_send_frame(w->codec, frame);
    if (rc < 0) {
        if (error) *error = av_error_text(rc);
        return -1;
    }
    for (;;) {
        rc = avcodec_receive_packet(w->codec, w->packet);
        // EAGAIN means the encoder wants another frame first, EOF that a flush has drained it.
        // Draining to this point each time lets the next send be accepted.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) {
            if (error) *error = av_error_text(rc);
            return -1;
        }
        // The encoder counts in ticks of 1/fps, but the muxer may have chosen another time base
        // for the stream while writing the header.
        av_packet_rescale_ts(w->packet, w->codec->time_base, w->stream->time_base);
        w->packet->stream_index = w->stream->index;
        rc = av_interleaved_write_frame(w->format, w->packet);
        av_packet_unref(w->packet);
        if (rc < 0) {
            if (error) *error = av_error_text(rc);
            return -1;
        }
    }
}

// Takes a writer at any stage of construction, since the FFmpeg free calls accept null members.
// The file is closed separately because avformat_free_context does not close it.
void free_writer(VideoWriter* w) {
    if (!w) return;
    sws_freeContext(w->scaler);
    av_frame_free(&w->frame);
    av_packet_free(&w->packet);
    avcodec_free_context(&w->codec);
    if (w->format) {
        if (w->format->pb) avio_closep(&w->format->pb);
        avformat_free_context(w->format);
    }
    delete w;
}

} // namespace

bool avi_output_available() {
    return av_guess_format("avi", nullptr, nullptr) != nullptr;
}

std::vector<VideoEncoderInfo> list_avi_video_encoders() {
    std::vector<VideoEncoderInfo> list;
    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    if (!avi) return list;
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it)) {
        if (!av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_VIDEO) continue;
        if (c->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_EXPERIMENTAL)) continue;
        // 1 means the muxer can store the codec; 0 is a no and a negative value means it cannot
        // tell, so both are left out.
        if (avformat_query_codec(avi, c->id, FF_COMPLIANCE_NORMAL) != 1) continue;
        list.push_back({c->name, c->long_name ? c->long_name : c->name});
    }
    // std::unique finds only neighbouring duplicates, so the sort must come first.
    std::sort(list.begin(), list.end(),
              [](const VideoEncoderInfo& a, const VideoEncoderInfo& b) { return a.name < b.name; });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const VideoEncoderInfo& a, const VideoEncoderInfo& b) {
                               return a.name == b.name;
                           }),
               list.end());
    return list;
}

VideoWriter* open_avi_writer(const std::string& path, const VideoStreamSettings& s,
                             std::string* error) {
    auto fail = [&](VideoWriter* w, const std::string& why) -> VideoWriter* {
        if (error) *error = why;
        free_writer(w);
        return nullptr;
    };
    if (s.width <= 0 || s.height <= 0) return fail(nullptr, "empty frame size");
    const AVCodec* codec = avcodec_find_encoder_by_name(s.encoder.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO)
        return fail(nullptr, "no video encoder named " + s.encoder);

    auto* w = new VideoWriter;
    w->width = s.width;
    w->height = s.height;
    int rc = avformat_alloc_output_context2(&w->format, nullptr, "avi", path.c_str());
    if (rc < 0 || !w->format) return fail(w, "no AVI muxer: " + av_error_text(rc));
    w->stream = avformat_new_stream(w->format, nullptr);
    w->codec = avcodec_alloc_context3(codec);
    w->frame = av_frame_alloc();
    w->packet = av_packet_alloc();
    if (!w->stream || !w->codec || !w->frame || !w->packet) return fail(w, "out of memory");

    // Of the formats the encoder lists, take the one that loses least coming from 24-bit colour;
    // an encoder without a list is given BGR24.
    AVPixelFormat wanted = AV_PIX_FMT_BGR24;
    if (codec->pix_fmts) {
        wanted = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
        if (wanted == AV_PIX_FMT_NONE) wanted = codec->pix_fmts[0];
    }
    const int fps = s.frames_per_second > 0 ? s.frames_per_second : 15;
    AVCodecContext* cc = w->codec;
    cc->width = s.width;
    cc->height = s.height;
    cc->pix_fmt = wanted;
    cc->time_base = AVRational{1, fps};
    cc->framerate = AVRational{fps, 1};
    cc->gop_size = 1; // every frame is a key frame, as the recorder always wrote them
    cc->max_b_frames = 0;
    // Without a given rate, allow two bits per pixel: 640 x 480 at 15 frames a second gives
    // 9,216,000 bits a second. The cast keeps the product from overflowing int.
    cc->bit_rate = s.bit_rate > 0 ? s.bit_rate : int64_t(s.width) * s.height * fps * 2;
    if (codec->id == AV_CODEC_ID_MJPEG) cc->color_range = AVCOL_RANGE_JPEG;
    if (w->format->oformat->flags & AVFMT_GLOBALHEADER) cc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(cc, codec, nullptr);
    if (rc < 0) return fail(w, s.encoder + " refuses this stream: " + av_error_text(rc));
    // Copied only after the encoder is open, since opening may produce extradata that belongs in
    // the file header.
    rc = avcodec_parameters_from_context(w->stream->codecpar, cc);
    if (rc < 0) return fail(w, av_error_text(rc));
    w->stream->time_base = cc->time_base;
    w->stream->avg_frame_rate = cc->framerate;

    w->frame->format = cc->pix_fmt;
    w->frame->width = cc->width;
    w->frame->height = cc->height;
    rc = av_frame_get_buffer(w->frame, 0);
    if (rc < 0) return fail(w, av_error_text(rc));

    // The file is opened only now, so an encoder that refuses the settings leaves an existing file
    // of that name untouched.
    rc = avio_open(&w->format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return fail(w, path + ": " + av_error_text(rc));
    rc = avformat_write_header(w->format, nullptr);
    if (rc < 0) return fail(w, av_error_text(rc));
    w->header_written = true;
    return w;
}

int write_avi_frame(VideoWriter* w, const uint8_t* pixels, int bits, std::string* error) {
    if (!w || !pixels) return -1;
    const AVPixelFormat source = dib_pixel_format(bits);
    if (source == AV_PIX_FMT_NONE) {
        if (error) *error = "unsupported bit depth";
        return -1;
    }
    if (!w->scaler || w->scaler_source != source) {
        sws_freeContext(w->scaler);
        w->scaler = sws_getContext(w->width, w->height, source, w->width, w->height,
                                   w->codec->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        w->scaler_source = source;
        if (!w->scaler) {
            if (error) *error = "no pixel conversion to the encoder's format";
            return -1;
        }
    }
    // The encoder may still hold a reference to the previous frame's buffer; this gives the frame
    // its own before it is overwritten.
    if (av_frame_make_writable(w->frame) < 0) return -1;
    // The rows lie bottom first: start at the last stored row and step backwards.
    const int row = ((bits * w->width + 31) / 32) * 4;
    const uint8_t* top = pixels + size_t(row) * size_t(w->height - 1);
    const uint8_t* planes[4] = {top, nullptr, nullptr, nullptr};
    const int strides[4] = {-row, 0, 0, 0};
    sws_scale(w->scaler, planes, strides, 0, w->height, w->frame->data, w->frame->linesize);
    // In ticks of 1/fps: frame 30 at 15 frames a second plays at 2 seconds. A failed encode leaves
    // the count alone, so the next frame takes the same number.
    w->frame->pts = w->frames;
    w->frame->pict_type = AV_PICTURE_TYPE_I;
    w->frame->key_frame = 1;
    if (encode(w, w->frame, error) != 0) return -1;
    ++w->frames;
    return 0;
}

int close_avi_writer(VideoWriter* w) {
    if (!w) return 0;
    int result = 0;
    // A failure in one step is remembered but does not skip the later ones, so the file is closed
    // and the writer freed either way.
    if (w->header_written) {
        if (encode(w, nullptr, nullptr) != 0) result = -1;
        if (av_write_trailer(w->format) < 0) result = -1;
    }
    // The index and the last buffered bytes reach the file only here: a full disc shows in
    // the stream's error or in its close.
    if (w->format && w->format->pb) {
        if (w->format->pb->error < 0) result = -1;
        // avio_closep also nulls pb, so free_writer does not close the file again.
        if (avio_closep(&w->format->pb) < 0) result = -1;
    }
    free_writer(w);
    return result;
}
