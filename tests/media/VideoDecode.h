#pragma once
// What the tests of written videos share: reading a video back with FFmpeg's own demuxer and
// decoder (libavformat, libavcodec) and comparing its frames with the pictures given.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

// A video read back with FFmpeg's demuxer and decoder, every frame converted to RGB as a player
// would, by the stream's tags: its matrix and range, and chroma interpolated between samples where
// its siting puts them. The conversion is written out here rather than taken from swscale, which
// the writer uses.
struct DecodedVideo {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    double frameRate = 0;
    std::vector<double> seconds;                  // each frame's presentation time
    std::vector<std::vector<unsigned char>> rgb;  // width x height x 3, top row first
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVChromaLocation chromaSiting = AVCHROMA_LOC_UNSPECIFIED;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
};

// One 4:2:0 frame as RGB: bilinear chroma, the matrix and range of its tags.
inline std::vector<unsigned char> ToRgb(const AVFrame* frame) {
    const int width = frame->width, height = frame->height;
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    // Where chroma sample (0, 0) sits in luma pixels; untagged streams are taken as H.264's default.
    double siteX = 0, siteY = 0.5;
    if (frame->chroma_location == AVCHROMA_LOC_CENTER) siteX = 0.5;
    if (frame->chroma_location == AVCHROMA_LOC_TOPLEFT) siteY = 0;
    const bool bt709 = frame->colorspace == AVCOL_SPC_BT709;
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const bool full = frame->color_range == AVCOL_RANGE_JPEG;
    const double lumaLow = full ? 0 : 16, lumaSpan = full ? 255 : 219, chromaSpan = full ? 255 : 224;
    auto chroma = [&](int plane, double x, double y) {
        x = std::clamp(x, 0.0, chromaWidth - 1.0);
        y = std::clamp(y, 0.0, chromaHeight - 1.0);
        const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
        const int x1 = std::min(x0 + 1, chromaWidth - 1), y1 = std::min(y0 + 1, chromaHeight - 1);
        const double fx = x - x0, fy = y - y0;
        auto at = [&](int cx, int cy) {
            return static_cast<double>(
                frame->data[plane][static_cast<std::ptrdiff_t>(cy) * frame->linesize[plane] + cx]);
        };
        return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
               (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
    };
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double luma =
                (frame->data[0][static_cast<std::ptrdiff_t>(y) * frame->linesize[0] + x] - lumaLow) /
                lumaSpan;
            const double cx = (x - siteX) / 2, cy = (y - siteY) / 2;
            const double cb = (chroma(1, cx, cy) - 128) / chromaSpan,
                         cr = (chroma(2, cx, cy) - 128) / chromaSpan;
            const double r = luma + 2 * (1 - kr) * cr, b = luma + 2 * (1 - kb) * cb;
            const double g = (luma - kr * r - kb * b) / kg;
            const double values[3] = {r, g, b};
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<unsigned char>(std::clamp(std::lround(values[c] * 255), 0L, 255L));
        }
    return rgb;
}

inline void KeepFrame(const AVFrame* frame, const AVStream* stream, DecodedVideo& video) {
    video.colorSpace = frame->colorspace;
    video.primaries = frame->color_primaries;
    video.transfer = frame->color_trc;
    video.range = frame->color_range;
    video.chromaSiting = frame->chroma_location;
    video.pixelFormat = static_cast<AVPixelFormat>(frame->format);
    if (video.pixelFormat != AV_PIX_FMT_YUV420P) {
        ADD_FAILURE() << "decoded as " << av_get_pix_fmt_name(video.pixelFormat) << ", not yuv420p";
        return;
    }
    video.rgb.push_back(ToRgb(frame));
    video.seconds.push_back(static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base));
}

inline DecodedVideo Decode(const std::string& path) {
    DecodedVideo video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "libavformat cannot open " << path;
        return video;
    }
    const AVCodec* decoder = nullptr;
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)
                          : -1;
    if (index < 0 || decoder == nullptr) {
        ADD_FAILURE() << "no video stream in " << path;
        avformat_close_input(&format);
        return video;
    }
    const AVStream* stream = format->streams[index];
    video.codec = stream->codecpar->codec_id;
    video.width = stream->codecpar->width;
    video.height = stream->codecpar->height;
    video.frameRate = av_q2d(stream->avg_frame_rate);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(context, stream->codecpar);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(context, decoder, nullptr) < 0) {
        ADD_FAILURE() << "the decoder does not open";
    } else {
        auto drain = [&] {
            while (avcodec_receive_frame(context, frame) >= 0) {
                KeepFrame(frame, stream, video);
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) {
                EXPECT_GE(avcodec_send_packet(context, packet), 0);
                drain();
            }
            av_packet_unref(packet);
        }
        avcodec_send_packet(context, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return video;
}

// Mean absolute difference per channel of the decoded picture (decodedWidth wide) against the
// frame given, over the frame's own area.
inline std::vector<double> MeanDifference(const std::vector<unsigned char>& decoded, int decodedWidth,
                                   const std::vector<unsigned char>& given, int width, int height) {
    std::vector<double> sum(3, 0.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += std::abs(decoded[(static_cast<std::size_t>(y) * decodedWidth + x) * 3 + c] -
                                   given[(static_cast<std::size_t>(y) * width + x) * 3 + c]);
    for (double& s : sum) s /= static_cast<double>(width) * height;
    return sum;
}

