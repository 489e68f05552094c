/*
 * Drives the video writer through its public calls and judges it by what ends up on disk: the
 * decoded frames, the exact error text and the names left in a folder. Channel is the single
 * source of the moving picture; LaidOutFrame gives it to the writer in a caller's byte layout,
 * while RgbFrame gives the plain form that the decoded video is measured against. A run goes Open,
 * AddFrame per picture, then Finish or Cancel, and the target's name is expected to hold a new
 * video only after a successful Finish. Each test works in a temporary folder of its own, so a
 * leftover temporary file shows up in the folder's listing. Tests that need an encoder this FFmpeg
 * lacks are skipped rather than failed.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "VideoDecode.h"
#include "VideoWriter.h"

namespace {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and not
    // a literal; path_ takes its own copy of the result before that string goes away.
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-media-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    // Copying is ruled out because each copy's destructor would delete the same folder, the first
    // one while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Lists the folder's direct entries without descending. A set makes the comparison independent
    // of the order in which the file system returns them.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path_;
};

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, which differs from the text the caller expects.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With 12 frames the phase advances by 30 degrees a frame, so frame 12 would equal frame 0; within
// one run of kFrames the pictures are distinct, which lets a swapped or repeated frame be noticed.
constexpr int kFrames = 12;

// Frame k of a pattern that moves by a twelfth of its period each frame: red waves along x, green
// ramps down the rows, blue waves along the diagonal. Smooth enough for 4:2:0 and a lossy encoder
// at its default rate factor to keep within a few levels; a swapped channel, a flipped row order,
// a frame out of order or the other standard matrix (BT.601) is off by more.
unsigned char Channel(int channel, int x, int y, int k, int width, int height) {
    // The formulas stay inside a byte without clamping: red and blue span 48 to 208, and green
    // spans 10 to 240 (30 - 20 up to 220 + 20). Larger amplitudes would wrap in the final cast and
    // put hard edges into a picture meant to be smooth.
    const double pi = 3.14159265358979;
    const double phase = 2 * pi * k / kFrames;
    double v = 0;
    switch (channel) {
        case 0:
            v = 128 + 80 * std::sin(pi * x / width + phase);
            break;
        case 1:
            // Dividing by height - 1 puts the full ramp on the picture, 30 in the top row and 220
            // in the bottom row at k = 0, and requires a height of at least 2. The sine term lifts
            // the whole channel, by 20 at k = 3, so green changes with time as well.
            v = 30 + 190.0 * y / (height - 1) + 20 * std::sin(phase);
            break;
        default:
            v = 128 + 80 * std::cos(pi * (x + y) / (width + height) - phase);
            break;
    }
    return static_cast<unsigned char>(std::lround(v));
}

// The frame as RGB, top row first, 3 bytes a pixel, no padding: what the decoded video is compared with.
std::vector<unsigned char> RgbFrame(int width, int height, int k) {
    // The cast comes first so that the whole product is computed as std::size_t and not as int.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] = Channel(c, x, y, k, width, height);
    return rgb;
}

// The same frame in the layout a caller hands over: channel order, row order and row padding
// (filled with a value no pixel should pick up).
std::vector<unsigned char> LaidOutFrame(int width, int height, int k, EFramePixels layout, bool bottomUp,
                                        std::size_t rowBytes) {
    const int bytes = layout == EFramePixels::Rgb ? 3 : 4;
    // The whole buffer starts as 7 and only pixel bytes are overwritten below, so the padding at
    // the end of each row keeps that value. A writer that ignored rowBytes would read it as
    // picture and drift sideways row by row.
    std::vector<unsigned char> out(rowBytes * height, 7);
    for (int y = 0; y < height; ++y) {
        // Picture row y goes to memory row height - 1 - y when the layout is bottom-up: with 95
        // rows, the top row lands in row 94. The pixel values still come from y, so the picture
        // itself is the same in both orders.
        unsigned char* row = out.data() + rowBytes * (bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            unsigned char* p = row + static_cast<std::size_t>(x) * bytes;
            const unsigned char r = Channel(0, x, y, k, width, height);
            const unsigned char g = Channel(1, x, y, k, width, height);
            const unsigned char b = Channel(2, x, y, k, width, height);
            // The fourth byte is 0 in both 4-byte layouts. The expected picture has the full
            // colours, so a writer that treated this byte as opacity and blended by it would fail
            // the comparison.
            if (layout == EFramePixels::Bgra) {
                p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
            } else {
                p[0] = r, p[1] = g, p[2] = b;
                if (bytes == 4) p[3] = 0;
            }
        }
    }
    return out;
}

// An encoder that is absent is reported as an empty string, so the name asked for must not be
// empty or it would match the absent one.
bool HasEncoder(const std::string& name) {
    const SVideoEncoders encoders = AvailableVideoEncoders();
    return name == encoders.h264 || name == encoders.mpeg4 || name == encoders.vp9;
}

// Writes the moving pattern in one layout and returns "" or the first failure.
std::string WritePattern(CVideoWriter& writer, int width, int height, EFramePixels layout, bool bottomUp,
                         std::size_t rowBytes, int frames = kFrames) {
    // The message is returned instead of a bool so that a caller comparing with "" gets the
    // writer's own reason in the test output. Writing stops at the first refused frame; the writer
    // is neither finished nor cancelled here.
    std::string error;
    for (int k = 0; k < frames; ++k) {
        const std::vector<unsigned char> pixels = LaidOutFrame(width, height, k, layout, bottomUp, rowBytes);
        if (!writer.AddFrame(pixels.data(), layout, width, height, rowBytes, bottomUp, &error)) return error;
    }
    return "";
}

TEST(VideoWriter, EveryContainerSizeAndLayoutDecodesToTheFramesGiven) {
    struct Case {
        const char* name;
        const char* file;
        EMp4Codec mp4Codec;
        const char* encoder;
        AVCodecID codec;
        int width, height, fps;
        EFramePixels layout;
        bool bottomUp;
        std::size_t rowPadding;
    };
    // Together the rows cover the three pixel layouts, both row orders, padded and unpadded rows,
    // and odd and even sizes. "b.MP4" also checks that the extension's case does not matter. Odd
    // sizes matter because 4:2:0 keeps one chroma sample for two pixels in each direction.
    const Case cases[] = {
        {"H.264, even, RGB rows top first", "a.mp4", EMp4Codec::Best, "libx264", AV_CODEC_ID_H264, 128, 96,
         25, EFramePixels::Rgb, false, 0},
        {"H.264, odd, BGRA rows bottom first and padded", "b.MP4", EMp4Codec::Best, "libx264",
         AV_CODEC_ID_H264, 127, 95, 30, EFramePixels::Bgra, true, 12},
        {"VP9, even, RGBA rows bottom first", "c.webm", EMp4Codec::Best, "libvpx-vp9", AV_CODEC_ID_VP9, 128,
         96, 25, EFramePixels::Rgba, true, 0},
        {"VP9, odd, RGB rows padded", "d.webm", EMp4Codec::Best, "libvpx-vp9", AV_CODEC_ID_VP9, 127, 95, 10,
         EFramePixels::Rgb, false, 5},
        {"MPEG-4 Part 2, odd", "e.mp4", EMp4Codec::Mpeg4, "mpeg4", AV_CODEC_ID_MPEG4, 127, 95, 25,
         EFramePixels::Rgb, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The encoder is looked up by name because a build without libx264 may still write MP4
        // with another codec, and the expectations on codec and encoder name below would then not
        // fit.
        if (!HasEncoder(c.encoder)) {
            std::cout << "skipped (no " << c.encoder << " in this FFmpeg): " << c.name << "\n";
            continue;
        }
        TempFolder folder;
        const std::string path = folder.File(c.file);
        const int bytes = c.layout == EFramePixels::Rgb ? 3 : 4;
        // The distance between row starts in bytes, padding included: 127 BGRA pixels with 12
        // bytes of padding give 127 * 4 + 12 = 520, and 127 RGB pixels with 5 give 386.
        const std::size_t rowBytes = static_cast<std::size_t>(c.width) * bytes + c.rowPadding;
        CVideoWriter writer;
        SVideoOptions options;
        options.fps = c.fps;
        options.mp4Codec = c.mp4Codec;
        std::string error;
        ASSERT_TRUE(writer.Open(path, c.width, c.height, options, &error)) << error;
        EXPECT_EQ(writer.EncoderName(), c.encoder);
        // Odd sides are rounded up to the next even number: 127 x 95 is encoded as 128 x 96, while
        // 128 x 96 stays as it is.
        const int evenWidth = c.width + c.width % 2, evenHeight = c.height + c.height % 2;
        EXPECT_EQ(writer.EncodedWidth(), evenWidth);
        EXPECT_EQ(writer.EncodedHeight(), evenHeight);
        ASSERT_EQ(WritePattern(writer, c.width, c.height, c.layout, c.bottomUp, rowBytes), "");
        EXPECT_EQ(writer.FramesAdded(), kFrames);
        // Finish has to come before the listing and the decoding, since the file takes its final
        // name only here.
        ASSERT_TRUE(writer.Finish(&error)) << error;
        EXPECT_FALSE(writer.IsOpen());
        // The video alone: its temporary file was renamed.
        EXPECT_EQ(folder.Names(), std::set<std::string>{c.file});

        // The reading side uses FFmpeg's demuxer and decoder with its own colour conversion, so an
        // error in the writer's conversion is not cancelled out by the same error on the way back.
        const DecodedVideo video = Decode(path);
        EXPECT_EQ(video.codec, c.codec);
        EXPECT_EQ(video.width, evenWidth);
        EXPECT_EQ(video.height, evenHeight);
        EXPECT_NEAR(video.frameRate, c.fps, 1e-3);
        EXPECT_EQ(video.pixelFormat, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(video.colorSpace, AVCOL_SPC_BT709);
        EXPECT_EQ(video.primaries, AVCOL_PRI_BT709);
        EXPECT_EQ(video.transfer, AVCOL_TRC_BT709);
        EXPECT_EQ(video.range, AVCOL_RANGE_MPEG);
        // MPEG-4 Part 2 and its MP4 box cannot say where the chroma sits; the others say "left".
        if (c.codec != AV_CODEC_ID_MPEG4) {
            EXPECT_EQ(video.chromaSiting, AVCHROMA_LOC_LEFT);
        }
        // This stops the test instead of just recording a failure, because the loop below indexes
        // rgb and seconds by k. KeepFrame appends to both together, so checking one length covers
        // the other.
        ASSERT_EQ(static_cast<int>(video.rgb.size()), kFrames);
        for (int k = 0; k < kFrames; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            // Frame k shows at k / fps (WebM counts in milliseconds).
            EXPECT_NEAR(video.seconds[k], static_cast<double>(k) / c.fps, 0.0011);
            // The expected picture has the size that was handed over, not the encoded one.
            // MeanDifference therefore gets evenWidth as the decoded row length but walks only
            // c.width x c.height, which keeps the added column and row out of the average.
            const std::vector<unsigned char> given = RgbFrame(c.width, c.height, k);
            const std::vector<double> difference =
                MeanDifference(video.rgb[k], evenWidth, given, c.width, c.height);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_LE(difference[channel], 3.0) << "channel " << channel;
        }
        // The padding repeats the last column and row: it differs from them as little as
        // neighbouring pixels do (black would be off by about a hundred levels).
        const std::vector<unsigned char>& last = video.rgb.back();
        // Rows of the decoded picture are evenWidth pixels long. For a width of 127, x = 126 is
        // the last column given and x = 127 the one that was added.
        auto at = [&](int x, int y, int channel) {
            return static_cast<int>(last[(static_cast<std::size_t>(y) * evenWidth + x) * 3 + channel]);
        };
        if (evenWidth != c.width) {
            for (int y = 0; y < c.height; y += 5)
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_LE(std::abs(at(evenWidth - 1, y, channel) - at(c.width - 1, y, channel)), 12)
                        << "row " << y << " channel " << channel;
        }
        if (evenHeight != c.height) {
            for (int x = 0; x < c.width; x += 5)
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_LE(std::abs(at(x, evenHeight - 1, channel) - at(x, c.height - 1, channel)), 12)
                        << "column " << x << " channel " << channel;
        }
    }
}

// Each way of ending an unfinished video must remove the temporary file and leave the target as it
// was. The older file is the stricter case: it would be lost if the writer opened the target
// itself for writing.
TEST(VideoWriter, CancelFailureAndDestructionLeaveNoFileAndAnOlderFileWhole) {
    const std::string encoder = VideoEncoderFor("x.mp4");
    if (encoder.empty()) GTEST_SKIP() << "no MP4 encoder in this FFmpeg";
    enum class EEnd { Cancel, Destroy, FailedFrame, ReopenElsewhere };
    struct Case {
        const char* name;
        EEnd end;
        bool olderFile;
    };
    const Case cases[] = {
        {"Cancel", EEnd::Cancel, false},
        {"Cancel over an older file", EEnd::Cancel, true},
        {"destroyed without Finish", EEnd::Destroy, true},
        {"a refused frame, then Cancel", EEnd::FailedFrame, false},
        {"opened again for another file", EEnd::ReopenElsewhere, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.File("clip.mp4");
        const std::string older = "an older file that must stay whole";
        if (c.olderFile) std::ofstream(path, std::ios::binary) << older;
        {
            // The inner block exists for the writer's lifetime: its destructor runs before the
            // folder is checked below, and that is the whole action of the Destroy case.
            CVideoWriter writer;
            std::string error;
            ASSERT_TRUE(writer.Open(path, 32, 24, kDefaultVideoFps, -1, &error)) << error;
            // One frame is added first, so that what gets abandoned is a video already in progress
            // and not one that was merely opened.
            ASSERT_EQ(WritePattern(writer, 32, 24, EFramePixels::Rgb, false, 32 * 3, 1), "");
            // The temporary file sits beside the target while the video is written.
            EXPECT_EQ(folder.Names().size(), c.olderFile ? 2u : 1u);
            switch (c.end) {
                case EEnd::Cancel:
                    writer.Cancel();
                    EXPECT_FALSE(writer.IsOpen());
                    break;
                case EEnd::Destroy:
                    break;
                case EEnd::FailedFrame: {
                    // A frame of the wrong size is refused and the video stays open.
                    const std::vector<unsigned char> small(16 * 16 * 3, 0);
                    // The refusal must be harmless to the video: IsOpen stays true, unlike after a
                    // failed write to the disk, where the writer closes itself.
                    EXPECT_FALSE(writer.AddFrame(small.data(), 16, 16, 16 * 3, false, &error));
                    EXPECT_NE(error.find("16 x 16"), std::string::npos) << error;
                    EXPECT_TRUE(writer.IsOpen());
                    writer.Cancel();
                    break;
                }
                case EEnd::ReopenElsewhere: {
                    // Opening a second target abandons the first video, whose temporary file must
                    // then be gone from the outer folder; the check after the block sees to that.
                    // The second video is cancelled while its own folder still exists.
                    TempFolder other;
                    ASSERT_TRUE(writer.Open(other.File("next.mp4"), 32, 24, kDefaultVideoFps, -1, &error))
                        << error;
                    writer.Cancel();
                    EXPECT_TRUE(other.Names().empty());
                    break;
                }
            }
        }
        if (c.olderFile) {
            EXPECT_EQ(folder.Names(), std::set<std::string>{"clip.mp4"});
            EXPECT_EQ(ReadBytes(path), older);
        } else {
            EXPECT_TRUE(folder.Names().empty());
        }
    }
}

// A Finish that fails for lack of frames still ends the video and removes its temporary file. That
// is why the second Finish, and the AddFrame after it, report that no video is open instead of
// repeating the first message.
TEST(VideoWriter, FinishWithoutFramesOrAfterCancelIsRefused) {
    if (VideoEncoderFor("x.mp4").empty()) GTEST_SKIP() << "no MP4 encoder in this FFmpeg";
    TempFolder folder;
    const std::string path = folder.File("empty.mp4");
    CVideoWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, 32, 24, kDefaultVideoFps, -1, &error)) << error;
    EXPECT_FALSE(writer.Finish(&error));
    EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
    EXPECT_NE(error.find("no frames"), std::string::npos) << error;
    EXPECT_TRUE(folder.Names().empty());
    EXPECT_FALSE(writer.Finish(&error));
    EXPECT_EQ(error, "no video is open");
    const std::vector<unsigned char> frame(32 * 24 * 3, 0);
    EXPECT_FALSE(writer.AddFrame(frame.data(), 32, 24, 32 * 3, false, &error));
    EXPECT_EQ(error, "no video is open");
}

TEST(VideoWriter, AFolderThatCannotBeWrittenIsReportedWithTheFileNamed) {
    if (VideoEncoderFor("x.mp4").empty()) GTEST_SKIP() << "no MP4 encoder in this FFmpeg";
    TempFolder folder;
    // A plain file used as a folder in a path makes the system answer "Not a directory", which is
    // a different failure from a folder that does not exist.
    std::ofstream(folder.File("plain-file")) << "not a folder";
    std::filesystem::create_directory(folder.File("locked"));
    // Mode 0500 keeps reading and searching but takes writing away, so creating a file inside
    // fails while is_empty and the clean-up in TempFolder's destructor still work.
    chmod(folder.File("locked").c_str(), 0500);
    struct Case {
        std::string path;
        const char* reason;
        bool needsUnprivileged;  // the superuser writes into a read-only folder
    };
    const Case cases[] = {
        {folder.File("no-such-folder/clip.mp4"), "No such file or directory", false},
        {folder.File("plain-file/clip.webm"), "Not a directory", false},
        {folder.File("locked/clip.mp4"), "Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.needsUnprivileged && geteuid() == 0) continue;
        CVideoWriter writer;
        std::string error;
        EXPECT_FALSE(writer.Open(c.path, 32, 24, kDefaultVideoFps, -1, &error));
        EXPECT_FALSE(writer.IsOpen());
        // The text after the colon is the system's own wording for the error, and the path is the
        // one the caller gave, not that of a temporary file.
        EXPECT_EQ(error, "cannot write \"" + c.path + "\": " + c.reason);
    }
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"locked", "plain-file"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("locked")));
}

// A write that fails midway (here the process's file size limit, as a full disk would) is reported
// and leaves nothing behind.
TEST(VideoWriter, AWriteFailureMidwayIsReportedAndLeavesNoFile) {
    if (VideoEncoderFor("x.mp4").empty()) GTEST_SKIP() << "no MP4 encoder in this FFmpeg";
    TempFolder folder;
    const std::string path = folder.File("big.mp4");
    // The limit holds for the whole process, including a test log that goes to a file, so the old
    // value is kept for putting back.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Past the limit a write fails with EFBIG instead of ending the process.
    const sighandler_t savedHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, to 65536 bytes. The hard limit stays, and an unprivileged
    // process may raise the soft one up to it again.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    // Noise at the finest rate factor: far more than the limit.
    const int width = 320, height = 240;
    std::vector<unsigned char> noise(static_cast<std::size_t>(width) * height * 3);
    // A fixed seed gives the same noise on every run. The generator wraps modulo 2 to the 32nd,
    // and the top byte is used because the low bits of such a generator repeat after short
    // periods; the first step gives 3554416254, whose top byte is 211. Noise barely compresses,
    // and one raw frame already has 230400 bytes.
    unsigned state = 12345;
    CVideoWriter writer;
    std::string error;
    bool ok = writer.Open(path, width, height, kDefaultVideoFps, 0, &error);
    // Encoders and file output hold data back, so the failure may surface in a later AddFrame or
    // only in Finish. The loop and the line after it accept either, and stop at once so that error
    // keeps the first reason.
    for (int k = 0; ok && k < 60; ++k) {
        for (unsigned char& v : noise)
            v = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
        ok = writer.AddFrame(noise.data(), width, height, width * 3, false, &error);
    }
    if (ok) ok = writer.Finish(&error);

    // The limit and the signal handler are restored before the expectations, so that reporting a
    // failure or running later tests is not hit by them.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(error, "cannot write \"" + path + "\": File too large");
    EXPECT_TRUE(folder.Names().empty());
}

// A refusal must come before the file system is touched. The cases share one folder, so it is
// checked for being empty after each of them.
TEST(VideoWriter, RefusesWhatItCannotWriteBeforeCreatingAnything) {
    TempFolder folder;
    struct Case {
        const char* file;
        int width, height, fps, crf;
        const char* reason;  // in the error after the file's name
        const char* needs;   // the encoder the case is about, or "" for none
    };
    // An empty reason stands for a name that is not a video type: "mp4" has no extension, and in
    // "x.mp4.part" only the last one counts. Several numeric cases sit one step outside the range:
    // 8193 pixels against 8192, a rate factor of 52 against 51 and one of 64 against 63.
    const Case cases[] = {
        {"x.avi", 32, 24, 25, -1, "", ""},
        {"x.png", 32, 24, 25, -1, "", ""},
        {"mp4", 32, 24, 25, -1, "", ""},
        {"x.mp4.part", 32, 24, 25, -1, "", ""},
        {"x.mp4", 0, 24, 25, -1, "a frame of 0 x 24 pixels is out of range (1 to 8192 pixels a side)", "mp4"},
        {"x.mp4", 32, 8193, 25, -1, "a frame of 32 x 8193 pixels is out of range (1 to 8192 pixels a side)",
         "mp4"},
        {"x.webm", 32, 24, 0, -1, "a rate of 0 frames per second is out of range (1 to 1000)", "webm"},
        {"x.mp4", 32, 24, 25, 52, "a rate factor of 52 is out of range (0 to 51 for H.264)", "mp4"},
        {"x.webm", 32, 24, 25, 64, "a rate factor of 64 is out of range (0 to 63 for VP9)", "webm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.reason);
        const std::string path = folder.File(c.file);
        // Without an encoder for the container the writer would have another reason to refuse, so
        // the case is passed over. The needs text is only tested for being empty; the lookup
        // itself goes by the path.
        if (*c.needs != '\0' && VideoEncoderFor(path).empty()) continue;
        CVideoWriter writer;
        std::string error;
        EXPECT_FALSE(writer.Open(path, c.width, c.height, c.fps, c.crf, &error));
        if (*c.reason == '\0')
            EXPECT_EQ(error,
                      "unsupported video type: \"" + path + "\" (only .mp4 and .webm videos are written)");
        else
            EXPECT_EQ(error, "cannot write \"" + path + "\": " + c.reason);
        EXPECT_TRUE(folder.Names().empty());
    }
}

// The encoder's own reason, from its log, makes the error: MPEG-4 Part 2 takes at most 8191 pixels a side.
TEST(VideoWriter, AnEncoderThatDoesNotOpenIsReportedWithItsReason) {
    if (AvailableVideoEncoders().mpeg4.empty()) GTEST_SKIP() << "no MPEG-4 encoder in this FFmpeg";
    TempFolder folder;
    const std::string path = folder.File("wide.mp4");
    CVideoWriter writer;
    SVideoOptions options;
    // MPEG-4 has to be asked for, since an MP4 otherwise gets H.264 where that is available. The
    // width passes the writer's own limit of 8192 and is one more than this encoder takes, so the
    // refusal comes from the encoder.
    options.mp4Codec = EMp4Codec::Mpeg4;
    std::string error;
    EXPECT_FALSE(writer.Open(path, kMaxVideoSide, 16, options, &error));
    EXPECT_EQ(error, "cannot write \"" + path +
                         "\": the mpeg4 encoder does not open: dimensions too large for MPEG-4");
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(folder.Names().empty());
}

TEST(VideoWriter, ReplacesAnOlderFileKeepingItsPermissionsAndWritesThroughALink) {
    if (VideoEncoderFor("x.webm").empty()) GTEST_SKIP() << "no VP9 encoder in this FFmpeg";
    TempFolder folder;
    const std::string file = folder.File("real.webm");
    std::ofstream(file) << "older";
    // 0640 differs from the 0644 a new file gets under the common umask of 022 and from the 0600
    // of a file made by mkstemp, so a replacement that did not carry the mode over would be
    // noticed.
    chmod(file.c_str(), 0640);
    const std::string link = folder.File("shown.webm");
    // The link's target is relative and is resolved from the link's own folder, not from the
    // working directory of the test.
    std::filesystem::create_symlink("real.webm", link);
    CVideoWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(link, 32, 24, kDefaultVideoFps, -1, &error)) << error;
    ASSERT_EQ(WritePattern(writer, 32, 24, EFramePixels::Rgb, false, 32 * 3, 3), "");
    ASSERT_TRUE(writer.Finish(&error)) << error;
    // Renaming the finished video onto the link's path would have replaced the link by a regular
    // file. The link must survive, and the mode and the 3 frames are then read from the file it
    // points to.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"real.webm", "shown.webm"}));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(static_cast<int>(Decode(file).rgb.size()), 3);
}

TEST(VideoWriter, ContainerByExtensionAndTheEncoderChosenForIt) {
    struct Case {
        const char* path;
        bool video;
        EVideoContainer container;
    };
    const Case cases[] = {
        {"a.mp4", true, EVideoContainer::Mp4},      {"dir/A.MP4", true, EVideoContainer::Mp4},
        {"a.webm", true, EVideoContainer::WebM},    {"a.WebM", true, EVideoContainer::WebM},
        {"a.mkv", false, EVideoContainer::Mp4},     {"a.mp4/b", false, EVideoContainer::Mp4},
        {"a.mp4.png", false, EVideoContainer::Mp4}, {"webm", false, EVideoContainer::Mp4},
    };
    const SVideoEncoders encoders = AvailableVideoEncoders();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Reset on every pass so that a WebM result cannot carry over to the next row. For names
        // that are no video only the return value and the empty encoder name are checked; their
        // container entry is a filler.
        EVideoContainer container = EVideoContainer::Mp4;
        EXPECT_EQ(VideoContainerOf(c.path, &container), c.video);
        const std::string expected = !c.video ? ""
                                     : c.container == EVideoContainer::WebM
                                         ? encoders.vp9
                                         : (!encoders.h264.empty() ? encoders.h264 : encoders.mpeg4);
        if (c.video) {
            EXPECT_EQ(container, c.container);
        }
        EXPECT_EQ(VideoEncoderFor(c.path), expected);
    }
    // FFmpeg always has its own MPEG-4 encoder, so an MP4 can always be written.
    EXPECT_EQ(encoders.mpeg4, "mpeg4");
}

TEST(VideoWriter, Mpeg4QuantiserFollowsTheRateFactorsStepSize) {
    struct Case {
        int crf, quantiser;
    };
    // The table pins the rounding step between 17 and 18 and both bounds, 2 at the fine end and 31
    // from 40 upwards. In between, 23, 29 and 35 give 4, 9 and 18. The tolerance of 1.5 used below
    // covers whole-number rounding: up to 0.5 on the larger value, plus 0.5 doubled on the smaller
    // one.
    const Case cases[] = {{0, 2},  {17, 2},  {18, 3},  {20, 3},  {23, 4},
                          {29, 9}, {35, 18}, {39, 28}, {40, 31}, {51, 31}};
    for (const Case& c : cases) EXPECT_EQ(MPEG4QuantiserForCrf(c.crf), c.quantiser) << "crf " << c.crf;
    // Six rate-factor steps double the quantiser wherever neither bound holds it.
    for (int crf = 20; crf + 6 <= 38; ++crf)
        EXPECT_NEAR(MPEG4QuantiserForCrf(crf + 6), 2.0 * MPEG4QuantiserForCrf(crf), 1.5) << "crf " << crf;
}

}  // namespace
