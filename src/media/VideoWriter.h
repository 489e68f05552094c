#pragma once
// Writes an animation as a video file, one frame after the other, through FFmpeg's libraries. The
// container follows the file's extension (any case):
//   .mp4   H.264 (libx264, preset "faster"); where this FFmpeg has no libx264, MPEG-4 Part 2 at a
//          fixed quantiser derived from the rate factor (MPEG4QuantiserForCrf)
//   .webm  VP9 (libvpx-vp9) at constant quality: the rate factor with no bit-rate target, "good"
//          deadline at speed 5
// Every encoder runs on all cores the process may use (libvpx on at most 16). The pixels are 4:2:0
// (yuv420p), converted from the frames' 8-bit RGB with the BT.709 matrix into limited ("TV") range,
// and the streams are tagged BT.709 (matrix, primaries and transfer) and limited range, with the
// chroma sited left of each pixel pair and between the rows (the H.264 default), so players decode
// the colours that were given. A frame of odd width or height is padded to even by repeating its
// last column or row (no dark seam where the chroma of the edge is shared); the frames given keep
// their size.
//
// Frame k (counting from 0) shows at time k / fps. The video goes to a temporary file beside the
// target (same folder, so that renaming it is atomic; named "<target>.tmp-<pid>-<six letters or
// digits>" as the other writers name theirs), which replaces the target only once Finish wrote
// everything: Cancel, a failure, or destruction without Finish removes it, so no partial video is
// left and an older file at the path stays whole. A target that is a symbolic link to a file
// writes that file; a replaced file keeps its permission bits.
//
// FFmpeg's own messages are silenced process-wide (its default prints them on standard error);
// the errors it logs on the calling thread become part of the reasons reported here.

#include <cstddef>
#include <memory>
#include <string>

enum class EVideoContainer { Mp4, WebM };

// By the file's extension (any case): ".mp4" or ".webm". False for another.
bool VideoContainerOf(const std::string& path, EVideoContainer* container);

// The encoders of this machine's FFmpeg that the writer uses; "" for one that is missing.
struct SVideoEncoders {
    std::string h264;   // "libx264"
    std::string mpeg4;  // "mpeg4", the fall-back for .mp4
    std::string vp9;    // "libvpx-vp9"
};
SVideoEncoders AvailableVideoEncoders();

// The encoder a video at `path` would be written with ("libx264", "mpeg4", "libvpx-vp9"), or ""
// when the extension names no video or its encoders are all missing.
std::string VideoEncoderFor(const std::string& path);

// Rate factors: lower is better. H.264 takes 0-51, VP9 0-63.
constexpr int kDefaultVideoFps = 25;
constexpr int kDefaultH264Crf = 20;
constexpr int kDefaultVp9Crf = 32;
constexpr int kMaxH264Crf = 51;
constexpr int kMaxVp9Crf = 63;
constexpr int kMaxVideoFps = 1000;
// Largest side of a frame (as the figure's).
constexpr int kMaxVideoSide = 8192;

// The MPEG-4 Part 2 quantiser (2-31) that stands in for an H.264 rate factor: both step sizes
// double every 6 H.264 steps, H.264's being 0.625 * 2^(crf / 6) and MPEG-4's 2 * q, so
// q = 0.3125 * 2^(crf / 6), rounded and held to 2-31 (crf 20 gives 3, 23 gives 4, 29 gives 9,
// 40 and above 31).
int MPEG4QuantiserForCrf(int crf);

// How the bytes of a frame's pixel are laid out, 8 bits per channel; alpha is ignored. Screenshots
// of the view (CapturePixels) are Bgra, top row first; glReadPixels gives Rgba, bottom row first.
enum class EFramePixels { Rgb, Rgba, Bgra };

// Which encoder an .mp4 is written with.
enum class EMp4Codec {
    Best,   // H.264 when this FFmpeg has libx264, else MPEG-4 Part 2
    Mpeg4,  // MPEG-4 Part 2 even where H.264 is available
};

struct SVideoOptions {
    int fps = kDefaultVideoFps;  // frames per second, 1 to kMaxVideoFps
    int crf = -1;  // rate factor; negative: the codec's default (20 for H.264 and MPEG-4, 32 for VP9)
    EMp4Codec mp4Codec = EMp4Codec::Best;
};

class CVideoWriter {
public:
    CVideoWriter();
    // Without Finish: as Cancel.
    ~CVideoWriter();
    CVideoWriter(const CVideoWriter&) = delete;
    CVideoWriter& operator=(const CVideoWriter&) = delete;

    // Starts a video of width x height pixels (each 1 to kMaxVideoSide) at `path`. False with a
    // reason, and nothing left on disk, for an extension that names no video, a missing encoder, a
    // size, rate or rate factor out of range, a folder that cannot be written, or an encoder that
    // does not open. A writer that is open already is cancelled first.
    bool Open(const std::string& path, int width, int height, int fps = kDefaultVideoFps, int crf = -1,
              std::string* error = nullptr);
    bool Open(const std::string& path, int width, int height, const SVideoOptions& options,
              std::string* error = nullptr);

    // Appends one frame of the size given to Open: 3 bytes per pixel in red, green, blue order, rows
    // `rowBytes` apart (at least width * 3), the top row first unless `bottomUp`. The pixels are
    // converted before it returns, so the buffer may be reused at once.
    bool AddFrame(const unsigned char* rgb, int width, int height, std::size_t rowBytes, bool bottomUp,
                  std::string* error = nullptr);
    // The same for any layout of EFramePixels (rows at least width * 3 or width * 4 bytes).
    bool AddFrame(const unsigned char* pixels, EFramePixels layout, int width, int height,
                  std::size_t rowBytes, bool bottomUp, std::string* error = nullptr);

    // Encodes what is still held, completes the file and renames it into place. True only when the
    // whole video is at the path; the writer is closed either way.
    bool Finish(std::string* error = nullptr);

    // Drops the video: the temporary file is removed and the target left as it was. Nothing to do
    // for a writer that is not open.
    void Cancel();

    // AddFrame and Finish return false with a reason when the writer is not open. A frame refused
    // for its size or a missing buffer leaves the video open; a failure of the encoder or of writing
    // the file ends it (as Cancel).
    bool IsOpen() const;
    int FramesAdded() const;
    // The encoded size: the frames' size padded to even.
    int EncodedWidth() const;
    int EncodedHeight() const;
    // The encoder in use ("libx264", "mpeg4", "libvpx-vp9"); "" when not open.
    std::string EncoderName() const;

private:
    struct SState;  // the FFmpeg contexts, kept out of this header
    std::unique_ptr<SState> state_;
};
