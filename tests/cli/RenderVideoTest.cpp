// render -o OUT.mp4|OUT.webm: one video of the very pictures the image series gives, read back with
// FFmpeg's own demuxer and decoder; refusals on the command line and failures that leave no file.

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "VideoDecode.h"
#include "VideoWriter.h"

namespace {

// Runs the render command and judges it from outside, by exit code, text output and the files it
// leaves. The first test renders the same field and view twice, as numbered PNGs and as a video,
// then compares the decoded video with the PNGs frame by frame. The PNGs are the reference, so
// they must be rendered successfully before the comparison. The second test feeds in command lines
// that must fail and then counts what is left in the scratch folder.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// A PNG that can't be opened is recorded as a non-fatal failure and returns an empty 0 x 0
// picture, so the caller carries on with its other checks.
Picture ReadRgbPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return p;
    }
    // The format must be set before the buffer is sized, because PNG_IMAGE_SIZE depends on it: 200
    // x 150 in RGB takes 200 * 150 * 3 = 90000 bytes.
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) ADD_FAILURE() << image.message;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

// Only the extension matters here; an empty result from VideoEncoderFor counts as having no
// encoder.
bool Encodes(const std::string& extension) { return !VideoEncoderFor("x." + extension).empty(); }

}  // namespace

TEST(RenderVideo, TheVideoHoldsThePicturesOfTheImageSeries) {
    ScratchDir dir;
    const std::string field = WriteRotationField(dir);
    const struct {
        const char* extension;
        const char* size;  // odd sides are padded to even in the video
        const char* fps;
    } cases[] = {
        {"mp4", "200x150", nullptr},
        {"mp4", "211x147", "10"},
        {"webm", "211x147", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " " + c.size);
        if (!Encodes(c.extension)) GTEST_SKIP() << "no encoder for ." << c.extension;
        // Both commands share these arguments, so a difference between the outputs can't come from
        // a different view. The range 0:3 includes both ends, hence the four frames expected
        // below.
        const std::vector<std::string> view = {"--frames", "0:3", "--size", c.size, "--mode", "Vector magnitude"};
        std::vector<std::string> images = {"render", field, "-o", dir.File("shot_%d.png")};
        images.insert(images.end(), view.begin(), view.end());
        ASSERT_EQ(RunTool(images).code, CLI_EXIT_OK);
        const std::string path = dir.File(std::string("movie.") + c.extension);
        std::vector<std::string> video = {"render", field, "-o", path};
        video.insert(video.end(), view.begin(), view.end());
        if (c.fps != nullptr) video.insert(video.end(), {"--fps", c.fps});
        const CliResult r = RunTool(video);
        ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
        EXPECT_NE(r.err.find("frame 3 (4 of 4)"), std::string::npos) << "the progress line";
        const JsonValue written = ParseJsonOrThrow(r.out);
        EXPECT_EQ(written["written"][0].text, path);
        EXPECT_EQ(written["frames"].Integer(), 4);

        const DecodedVideo decoded = Decode(path);
        ASSERT_EQ(decoded.rgb.size(), 4u);
        // The 10.0 stands for any case that sets fps, so a case with another rate needs this line
        // changed too. Without --fps, 25 is expected.
        EXPECT_EQ(decoded.frameRate, c.fps != nullptr ? 10.0 : 25.0);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const Picture png = ReadRgbPng(dir.File("shot_" + std::to_string(k) + ".png"));
            // Rounds up to the next even number: 211 gives 212 / 2 * 2 = 212, while 200 gives 201
            // / 2 * 2 = 200 by integer division.
            EXPECT_EQ(decoded.width, (png.width + 1) / 2 * 2);
            EXPECT_EQ(decoded.height, (png.height + 1) / 2 * 2);
            const std::vector<double> diff =
                MeanDifference(decoded.rgb[k], decoded.width, png.rgb, png.width, png.height);
            // Lossy encoding rules out an exact match, so the difference is bounded per channel
            // instead.
            for (int channel = 0; channel < 3; ++channel) EXPECT_LE(diff[channel], 3.0) << "channel " << channel;
        }
    }
}

TEST(RenderVideo, RefusalsAndFailuresLeaveNoFile) {
    ScratchDir dir;
    const std::string field = WriteRotationField(dir);
    // Each reason is a fragment that must appear in the error text; it also labels the case in the
    // trace.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* reason;
    } cases[] = {
        {{"-o", dir.File("a.mp4")}, CLI_EXIT_REFUSED, "a video needs --frames A:B"},
        {{"-o", dir.File("a_%d.mp4"), "--frames", "0:1"}, CLI_EXIT_REFUSED, "holds a %"},
        {{"-o", dir.File("a.mp4"), "--frames", "0:1", "--fps", "0"}, CLI_EXIT_REFUSED, "--fps must be 1 ... 1000"},
        {{"-o", dir.File("a.webm"), "--frames", "0:1", "--crf", "64"}, CLI_EXIT_REFUSED, "--crf must be 0 ... 63"},
        {{"-o", dir.File("a_%d.png"), "--frames", "0:1", "--crf", "20"}, CLI_EXIT_REFUSED, "--fps and --crf are for a video"},
        {{"-o", dir.File("no/such/folder/a.mp4"), "--frames", "0:1"}, CLI_EXIT_FAILURE, "no/such/folder/a.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<std::string> args = {"render", field};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunTool(args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Nothing written, not even a temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "only the field";
}
