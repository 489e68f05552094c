#include "VideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr const char* kH264Encoder = "libx264";
constexpr const char* kVp9Encoder = "libvpx-vp9";
// x264's "faster" rather than "veryfast": at the same rate factor its pictures are closer to the
// frames given (on a LIC animation 0.7 dB more PSNR, half a level less mean error in red and blue)
// for a sixth more bytes, at 9 ms a 1200 x 400 frame on one core, far below a PNG's 70 ms.
constexpr const char* kH264Preset = "faster";
// VP9 at libvpx's "good" deadline, speed 5 (higher speeds change nothing there): the realtime
// deadline is three to five times faster but its files are more than twice as large at the same
// quality, and "good" still takes only 28 ms a 1200 x 400 frame on one core.
constexpr const char* kVp9Deadline = "good";
constexpr const char* kVp9Speed = "5";
// Where the chroma samples sit: the MPEG-2 and H.264 convention that players assume for a stream
// that does not say (the converter in AddFrame places them there).
constexpr AVChromaLocation kChromaSiting = AVCHROMA_LOC_LEFT;
// libvpx uses at most this many threads.
constexpr int kVp9MaxThreads = 16;

// The last error FFmpeg logged on this thread: its return codes are often only "invalid argument"
// or "error in an external library", the log says which.
thread_local std::string tLastLogged;

void OnFfmpegLog(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR || format == nullptr) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::string text = line;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (!text.empty()) tLastLogged = text;
}

void QuietFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(OnFfmpegLog); });
}

std::string FfmpegReason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    // A system error (a full disk, a folder that cannot be written) says enough; a vague code is
    // replaced by what the encoder or muxer logged.
    const bool vague = code == AVERROR(EINVAL) || code == AVERROR_EXTERNAL || code == AVERROR_UNKNOWN ||
                       code == AVERROR_BUG || code == AVERROR_ENCODER_NOT_FOUND ||
                       code == AVERROR_PATCHWELCOME;
    if (vague && !tLastLogged.empty()) return tLastLogged;
    return text;
}

std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

const AVCodec* FindH264() { return avcodec_find_encoder_by_name(kH264Encoder); }
const AVCodec* FindMpeg4() { return avcodec_find_encoder(AV_CODEC_ID_MPEG4); }
const AVCodec* FindVp9() { return avcodec_find_encoder_by_name(kVp9Encoder); }

std::string NameOf(const AVCodec* codec) { return codec != nullptr ? codec->name : ""; }

// The file a video at `path` replaces: the one a symbolic link finally points to, so that the link
// stays (a link to nothing is replaced itself).
std::string ResolveTarget(const std::string& path) {
    std::error_code code;
    if (!std::filesystem::is_symlink(path, code) || !std::filesystem::exists(path, code)) return path;
    const std::filesystem::path resolved = std::filesystem::canonical(path, code);
    return code ? path : resolved.string();
}

// Creates "<target>.tmp-<pid>-<six letters or digits>" beside the target, the pattern the other
// writers' temporaries have, so a later save into the folder removes one a killed process left.
// False with errno set on failure.
bool CreateTemporary(const std::string& target, std::string* name) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::minstd_rand random(device() ^ static_cast<unsigned>(getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string chars;
        for (int i = 0; i < 6; ++i) chars += kAlphabet[random() % (sizeof kAlphabet - 1)];
        *name = target + ".tmp-" + std::to_string(getpid()) + "-" + chars;
        const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

AVPixelFormat SourceFormat(EFramePixels layout) {
    switch (layout) {
        case EFramePixels::Rgb:
            return AV_PIX_FMT_RGB24;
        case EFramePixels::Rgba:
            return AV_PIX_FMT_RGBA;
        case EFramePixels::Bgra:
            return AV_PIX_FMT_BGRA;
    }
    return AV_PIX_FMT_RGB24;
}

int BytesPerPixel(EFramePixels layout) { return layout == EFramePixels::Rgb ? 3 : 4; }

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

bool VideoContainerOf(const std::string& path, EVideoContainer* container) {
    const std::string extension = LowerExtension(path);
    EVideoContainer found;
    if (extension == "mp4")
        found = EVideoContainer::Mp4;
    else if (extension == "webm")
        found = EVideoContainer::WebM;
    else
        return false;
    if (container != nullptr) *container = found;
    return true;
}

SVideoEncoders AvailableVideoEncoders() {
    return {NameOf(FindH264()), NameOf(FindMpeg4()), NameOf(FindVp9())};
}

std::string VideoEncoderFor(const std::string& path) {
    EVideoContainer container;
    if (!VideoContainerOf(path, &container)) return "";
    if (container == EVideoContainer::WebM) return NameOf(FindVp9());
    const AVCodec* h264 = FindH264();
    return NameOf(h264 != nullptr ? h264 : FindMpeg4());
}

int MPEG4QuantiserForCrf(int crf) {
    const double q = 0.3125 * std::exp2(static_cast<double>(std::clamp(crf, 0, kMaxH264Crf)) / 6.0);
    return std::clamp(static_cast<int>(std::lround(q)), 2, 31);
}

struct CVideoWriter::SState {
    std::string path;    // as given, for the messages
    std::string target;  // what the temporary file is renamed to
    std::string temp;    // "" once renamed (or never made)
    int width = 0, height = 0;
    int encodedWidth = 0, encodedHeight = 0;
    int frames = 0;
    int frameQuality = 0;  // the fixed quantiser's lambda every frame carries (MPEG-4); 0 otherwise
    std::string encoderName;

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    AVPixelFormat scalerSource = AV_PIX_FMT_NONE;
    std::vector<unsigned char> padded;  // an odd-sized frame grown to the encoded size

    SState() = default;
    SState(const SState&) = delete;
    SState& operator=(const SState&) = delete;

    // Frees FFmpeg's contexts and removes the temporary file unless it was renamed.
    ~SState() {
        if (format != nullptr && format->pb != nullptr) avio_closep(&format->pb);
        avcodec_free_context(&codec);
        avformat_free_context(format);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        if (!temp.empty()) unlink(temp.c_str());
    }

    std::string Failure(const std::string& why) const { return "cannot write \"" + path + "\": " + why; }

    // Sends a frame (nullptr: the end) and writes every packet the encoder hands back.
    int Encode(const AVFrame* input) {
        int code = avcodec_send_frame(codec, input);
        while (code >= 0) {
            code = avcodec_receive_packet(codec, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return 0;
            if (code < 0) break;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // A failed write (a full disk) shows here or at the trailer: the muxer checks its output.
            code = av_interleaved_write_frame(format, packet);
        }
        return code;
    }

    // The converter from the frames' layout into the encoder's 4:2:0, made once per layout.
    bool PrepareScaler(AVPixelFormat source) {
        if (scaler != nullptr && scalerSource == source) return true;
        sws_freeContext(scaler);
        scalerSource = AV_PIX_FMT_NONE;
        scaler = sws_alloc_context();
        if (scaler == nullptr) return false;
        av_opt_set_int(scaler, "srcw", encodedWidth, 0);
        av_opt_set_int(scaler, "srch", encodedHeight, 0);
        av_opt_set_int(scaler, "src_format", source, 0);
        av_opt_set_int(scaler, "dstw", encodedWidth, 0);
        av_opt_set_int(scaler, "dsth", encodedHeight, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
        // Accurate rounding rather than swscale's faster approximations, which may be off by a level.
        av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND, 0);
        // Chroma sited as the stream says (kChromaSiting): beside the left pixel of each pair,
        // between the rows (in 1/256 of a pixel). swscale's own default is the centre.
        av_opt_set_int(scaler, "dst_h_chr_pos", 0, 0);
        av_opt_set_int(scaler, "dst_v_chr_pos", 128, 0);
        // BT.709 into limited range, as the stream is tagged (from full-range RGB).
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        if (sws_init_context(scaler, nullptr, nullptr) < 0 ||
            sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0) {
            sws_freeContext(scaler);
            scaler = nullptr;
            return false;
        }
        scalerSource = source;
        return true;
    }
};

CVideoWriter::CVideoWriter() = default;
CVideoWriter::~CVideoWriter() = default;

bool CVideoWriter::Open(const std::string& path, int width, int height, int fps, int crf,
                        std::string* error) {
    SVideoOptions options;
    options.fps = fps;
    options.crf = crf;
    return Open(path, width, height, options, error);
}

bool CVideoWriter::Open(const std::string& path, int width, int height, const SVideoOptions& options,
                        std::string* error) {
    Cancel();
    QuietFfmpeg();
    tLastLogged.clear();
    auto state = std::make_unique<SState>();
    state->path = path;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = state->Failure(why);
        return false;  // `state` takes the temporary file with it
    };

    EVideoContainer container;
    if (!VideoContainerOf(path, &container)) {
        if (error != nullptr)
            *error = "unsupported video type: \"" + path + "\" (only .mp4 and .webm videos are written)";
        return false;
    }
    if (width < 1 || height < 1 || width > kMaxVideoSide || height > kMaxVideoSide)
        return fail("a frame of " + SizeText(width, height) + " pixels is out of range (1 to " +
                    std::to_string(kMaxVideoSide) + " pixels a side)");
    if (options.fps < 1 || options.fps > kMaxVideoFps)
        return fail("a rate of " + std::to_string(options.fps) + " frames per second is out of range (1 to " +
                    std::to_string(kMaxVideoFps) + ")");

    enum class ECodec { H264, Mpeg4, Vp9 } kind;
    const AVCodec* encoder = nullptr;
    if (container == EVideoContainer::WebM) {
        kind = ECodec::Vp9;
        encoder = FindVp9();
        if (encoder == nullptr)
            return fail(std::string("this FFmpeg has no VP9 encoder (") + kVp9Encoder + ")");
    } else {
        if (options.mp4Codec == EMp4Codec::Best) encoder = FindH264();
        kind = encoder != nullptr ? ECodec::H264 : ECodec::Mpeg4;
        if (encoder == nullptr) encoder = FindMpeg4();
        if (encoder == nullptr)
            return fail(std::string("this FFmpeg has neither an H.264 (") + kH264Encoder +
                        ") nor an MPEG-4 encoder");
    }
    const int maxCrf = kind == ECodec::Vp9 ? kMaxVp9Crf : kMaxH264Crf;
    const int crf = options.crf >= 0 ? options.crf : kind == ECodec::Vp9 ? kDefaultVp9Crf : kDefaultH264Crf;
    if (crf > maxCrf)
        return fail("a rate factor of " + std::to_string(crf) + " is out of range (0 to " +
                    std::to_string(maxCrf) + (kind == ECodec::Vp9 ? " for VP9)" : " for H.264)"));

    // The temporary file beside the file finally written, so that the rename stays in one folder.
    state->target = ResolveTarget(path);
    struct stat existing {};
    const bool exists = stat(state->target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return fail(std::strerror(EISDIR));
    if (!CreateTemporary(state->target, &state->temp)) {
        const int code = errno;
        state->temp.clear();
        return fail(std::strerror(code));
    }
    // A replaced file keeps its permissions; a new one has what a plain create gives.
    if (exists && S_ISREG(existing.st_mode)) chmod(state->temp.c_str(), existing.st_mode & 07777);

    state->width = width;
    state->height = height;
    state->encodedWidth = width + (width & 1);
    state->encodedHeight = height + (height & 1);
    state->encoderName = encoder->name;

    // "file:" so that no part of the name is taken for another protocol.
    const std::string url = "file:" + state->temp;
    int code = avformat_alloc_output_context2(
        &state->format, nullptr, container == EVideoContainer::Mp4 ? "mp4" : "webm", url.c_str());
    if (code < 0 || state->format == nullptr) return fail(FfmpegReason(code < 0 ? code : AVERROR_UNKNOWN));
    state->codec = avcodec_alloc_context3(encoder);
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (state->codec == nullptr || state->frame == nullptr || state->packet == nullptr)
        return fail(std::strerror(ENOMEM));

    AVCodecContext* c = state->codec;
    c->width = state->encodedWidth;
    c->height = state->encodedHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, options.fps};
    c->framerate = AVRational{options.fps, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->color_range = AVCOL_RANGE_MPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->chroma_sample_location = kChromaSiting;
    // The cores this process may run on (its affinity), as FFmpeg counts them.
    const int cores = std::max(1, av_cpu_count());
    c->thread_count = cores;
    if (state->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* settings = nullptr;
    switch (kind) {
        case ECodec::H264:
            av_dict_set(&settings, "preset", kH264Preset, 0);
            av_dict_set_int(&settings, "crf", crf, 0);
            break;
        case ECodec::Vp9:
            // Constant quality: the rate factor with no bit-rate target.
            c->bit_rate = 0;
            c->thread_count = std::min(cores, kVp9MaxThreads);
            av_dict_set_int(&settings, "crf", crf, 0);
            av_dict_set(&settings, "deadline", kVp9Deadline, 0);
            av_dict_set(&settings, "cpu-used", kVp9Speed, 0);
            av_dict_set(&settings, "row-mt", "1", 0);
            break;
        case ECodec::Mpeg4:
            // A fixed quantiser, which every frame must carry as well (see AddFrame).
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * MPEG4QuantiserForCrf(crf);
            state->frameQuality = c->global_quality;
            break;
    }
    code = avcodec_open2(c, encoder, &settings);
    av_dict_free(&settings);
    if (code < 0) return fail("the " + state->encoderName + " encoder does not open: " + FfmpegReason(code));

    state->stream = avformat_new_stream(state->format, nullptr);
    if (state->stream == nullptr) return fail(std::strerror(ENOMEM));
    state->stream->time_base = c->time_base;
    state->stream->avg_frame_rate = c->framerate;
    code = avcodec_parameters_from_context(state->stream->codecpar, c);
    if (code < 0) return fail(FfmpegReason(code));

    state->frame->format = AV_PIX_FMT_YUV420P;
    state->frame->width = c->width;
    state->frame->height = c->height;
    code = av_frame_get_buffer(state->frame, 0);
    if (code < 0) return fail(FfmpegReason(code));

    code = avio_open(&state->format->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) return fail(FfmpegReason(code));
    AVDictionary* muxing = nullptr;
    // The index first, so that players start before the whole file is read; colours in the 'colr' box.
    if (container == EVideoContainer::Mp4) av_dict_set(&muxing, "movflags", "+faststart+write_colr", 0);
    code = avformat_write_header(state->format, &muxing);
    av_dict_free(&muxing);
    if (code < 0) return fail(FfmpegReason(code));

    state_ = std::move(state);
    return true;
}

bool CVideoWriter::AddFrame(const unsigned char* rgb, int width, int height, std::size_t rowBytes,
                            bool bottomUp, std::string* error) {
    return AddFrame(rgb, EFramePixels::Rgb, width, height, rowBytes, bottomUp, error);
}

bool CVideoWriter::AddFrame(const unsigned char* pixels, EFramePixels layout, int width, int height,
                            std::size_t rowBytes, bool bottomUp, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (!state_) return refuse("no video is open");
    SState& s = *state_;
    tLastLogged.clear();
    const std::size_t bytesPerPixel = static_cast<std::size_t>(BytesPerPixel(layout));
    const std::size_t rowSize = static_cast<std::size_t>(s.width) * bytesPerPixel;
    if (pixels == nullptr) return refuse(s.Failure("a frame without pixels"));
    if (width != s.width || height != s.height)
        return refuse(s.Failure("a frame of " + SizeText(width, height) + " pixels in a video of " +
                                SizeText(s.width, s.height)));
    if (rowBytes < rowSize || rowBytes > static_cast<std::size_t>(INT_MAX))
        return refuse(s.Failure("rows of " + std::to_string(rowBytes) + " bytes for " +
                                std::to_string(width) + " pixels of " + std::to_string(bytesPerPixel) +
                                " bytes"));

    // Any failure from here on ends the video.
    auto fail = [&](const std::string& why) {
        const std::string message = s.Failure(why);
        state_.reset();
        return refuse(message);
    };
    const AVPixelFormat source = SourceFormat(layout);
    if (!s.PrepareScaler(source)) return fail("no converter from the frames' pixels to 4:2:0");

    // The picture's top row and the step to the next one down.
    const unsigned char* top = bottomUp ? pixels + static_cast<std::size_t>(height - 1) * rowBytes : pixels;
    const std::ptrdiff_t step =
        bottomUp ? -static_cast<std::ptrdiff_t>(rowBytes) : static_cast<std::ptrdiff_t>(rowBytes);
    const uint8_t* sourceData[4] = {top, nullptr, nullptr, nullptr};
    int sourceStride[4] = {static_cast<int>(step), 0, 0, 0};
    if (s.encodedWidth != width || s.encodedHeight != height) {
        // Odd sizes: the last column and row repeated into the padding.
        const std::size_t paddedRow = static_cast<std::size_t>(s.encodedWidth) * bytesPerPixel;
        s.padded.resize(paddedRow * static_cast<std::size_t>(s.encodedHeight));
        for (int r = 0; r < s.encodedHeight; ++r) {
            const unsigned char* in = top + std::min(r, height - 1) * step;
            unsigned char* out = s.padded.data() + static_cast<std::size_t>(r) * paddedRow;
            std::memcpy(out, in, rowSize);
            if (s.encodedWidth != width)
                std::memcpy(out + rowSize, out + rowSize - bytesPerPixel, bytesPerPixel);
        }
        sourceData[0] = s.padded.data();
        sourceStride[0] = static_cast<int>(paddedRow);
    }

    // The encoder may still hold the previous frame's pixels.
    int code = av_frame_make_writable(s.frame);
    if (code < 0) return fail(FfmpegReason(code));
    sws_scale(s.scaler, sourceData, sourceStride, 0, s.encodedHeight, s.frame->data, s.frame->linesize);
    s.frame->pts = s.frames;
    if (s.frameQuality > 0) s.frame->quality = s.frameQuality;
    code = s.Encode(s.frame);
    if (code < 0) return fail(FfmpegReason(code));
    ++s.frames;
    return true;
}

bool CVideoWriter::Finish(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        state_.reset();
        return false;
    };
    if (!state_) return fail("no video is open");
    SState& s = *state_;
    tLastLogged.clear();
    if (s.frames == 0) return fail(s.Failure("the video has no frames"));
    int code = s.Encode(nullptr);
    if (code < 0) return fail(s.Failure(FfmpegReason(code)));
    code = av_write_trailer(s.format);
    if (code < 0) return fail(s.Failure(FfmpegReason(code)));
    code = avio_closep(&s.format->pb);
    if (code < 0) return fail(s.Failure(FfmpegReason(code)));
    // On disk before it replaces the target, as the other writers do; any descriptor of the file
    // flushes it.
    const int fd = open(s.temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        const int failure = errno;
        if (fd >= 0) close(fd);
        return fail(s.Failure(std::strerror(failure)));
    }
    close(fd);
    if (std::rename(s.temp.c_str(), s.target.c_str()) != 0) return fail(s.Failure(std::strerror(errno)));
    s.temp.clear();
    state_.reset();
    return true;
}

void CVideoWriter::Cancel() { state_.reset(); }

bool CVideoWriter::IsOpen() const { return state_ != nullptr; }
int CVideoWriter::FramesAdded() const { return state_ ? state_->frames : 0; }
int CVideoWriter::EncodedWidth() const { return state_ ? state_->encodedWidth : 0; }
int CVideoWriter::EncodedHeight() const { return state_ ? state_->encodedHeight : 0; }
std::string CVideoWriter::EncoderName() const { return state_ ? state_->encoderName : ""; }
