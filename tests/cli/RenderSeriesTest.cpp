// render over frames: the illustration's own frame drawn and saved as the file holds it, and every
// other frame reached from it one frame change at a time, so that a series split into parts gives
// the same files as the whole. Compared byte for byte; the pictures themselves are RenderTest's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "KelvaneDoc.h"
#include "SvgImport.h"
#include "SvgWriter.h"
#include "TimeLine.h"
#include "VortexObj.h"

namespace {

constexpr int kFrames = 8;
// The illustration stands at this frame, so that ranges lie on both sides of it.
constexpr unsigned kSavedFrame = 3;
// The width of the window the illustration was saved in; the client area below is another.
constexpr int kSavedWidth = 480;
const std::string kSize = "240x200";
const DomainRect kBox{0.0f, 0.0f, 3.0f, 2.0f};

// A Gaussian vortex (swirl peak / 2 at its centre, radius about sigma) carried along x, at
// (0.8 + 0.15 k, 1) in frame k.
Vec2 MovingVortex(float x, float y, int k) {
    const float cx = 0.8f + 0.15f * static_cast<float>(k), cy = 1.0f;
    const float dx = x - cx, dy = y - cy, r2 = dx * dx + dy * dy;
    const float s2 = 0.04f, peak = 120.0f;
    const float f = r2 < 1e-10f ? peak / 2.0f : peak * s2 / (2.0f * r2) * (1.0f - std::exp(-r2 / s2));
    return {-dy * f, dx * f};
}

// Starts `kelvane-cli ARGS...` as a process of its own, its output streams into files named after
// `log`; -1 when it could not be started.
pid_t StartTool(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> line = {KELVANE_CLI_EXE};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : line) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, (log + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, (log + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return failed == 0 ? pid : -1;
}

// The exit status of a process StartTool started; -1 when it did not exit by itself.
int WaitForTool(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RenderSeries : public ::testing::Test {
protected:
    ScratchDir dir;
    const std::string field = WriteVortexField();
    const std::string svg = WriteIllustration();

    std::string WriteVortexField() const {
        CAmiraVectorField2D f;
        FillField(f, 60, 40, kFrames, kBox, static_cast<float>(kFrames), MovingVortex);
        return WriteField(dir, "vortex.am", f);
    }

    // A vortex on the moving core and a time line across the flow, at frame 3, as the window writes
    // them when it saves an illustration it opened: that file reads back to the same bytes.
    std::string WriteIllustration() const {
        CKelvaneDoc doc;
        EXPECT_TRUE(doc.OnOpenDocument(field));
        const Color4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
        doc.GetField()->SetCurrentFrame(kSavedFrame);
        auto vortex = std::make_shared<CVortexObj>(Vec2{0.8f + 0.15f * kSavedFrame, 1.0f}, 0.12f, 0.12f, 0.05f, 0.3f,
                                                   red, 1.5f, 1, 1);
        doc.Objects().push_back(vortex);
        auto time = std::make_shared<CTimeLine>(Vec2{0.6f, 0.5f}, Vec2{0.6f, 1.5f}, 8, 20, 0.5f, 2.0f, blue);
        time->Recompute(doc.GetField(), {0.6f, 0.5f}, kBox);
        time->BoundingBoxFromPoints();
        doc.Objects().push_back(time);
        doc.SetFrame(kSavedFrame);
        std::string error;
        const std::string first = dir.File("first.svg");
        EXPECT_TRUE(SaveSvg(doc, first, GetSvgScale(kSavedWidth, doc), &error)) << error;
        CKelvaneDoc opened;
        EXPECT_TRUE(opened.OnOpenDocument(field));
        EXPECT_TRUE(ImportSvg(first, opened, GetSvgScale(kSavedWidth, opened), &error)) << error;
        const std::string path = dir.File("saved.svg");
        EXPECT_TRUE(SaveSvg(opened, path, GetSvgScale(kSavedWidth, opened), &error)) << error;
        return path;
    }

    // Renders with the illustration into files named after `tag`; the run must succeed.
    void Render(const std::string& tag, std::vector<std::string> options) const {
        std::vector<std::string> args = {"render", field, svg, "--size", kSize};
        const bool series = std::find(options.begin(), options.end(), "--frames") != options.end();
        args.insert(args.end(), {"-o", dir.File(tag + (series ? "_%d.png" : ".png")), "--save-svg",
                                 dir.File(tag + (series ? "_%d.svg" : ".svg"))});
        args.insert(args.end(), options.begin(), options.end());
        const CliResult r = RunTool(args);
        ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    }
    std::string Png(const std::string& tag, int frame) const {
        return ReadBytes(dir.File(tag + "_" + std::to_string(frame) + ".png"));
    }
    std::string Svg(const std::string& tag, int frame) const {
        return ReadBytes(dir.File(tag + "_" + std::to_string(frame) + ".svg"));
    }
};

TEST_F(RenderSeries, TheSavedFrameIsDrawnAndSavedAsTheFileHoldsIt) {
    const std::string saved = ReadBytes(svg);
    ASSERT_NE(saved.find("<timestep>3</timestep>"), std::string::npos);
    Render("own", {});
    Render("named", {"--frame", "3"});
    Render("range", {"--frames", "3:4"});
    EXPECT_EQ(ReadBytes(dir.File("own.svg")), saved) << "no frame-change pass at the saved frame";
    EXPECT_EQ(ReadBytes(dir.File("named.svg")), saved);
    EXPECT_EQ(Svg("range", 3), saved);
    const std::string image = ReadBytes(dir.File("own.png"));
    ASSERT_GT(image.size(), 100u);
    EXPECT_EQ(ReadBytes(dir.File("named.png")), image);
    EXPECT_EQ(Png("range", 3), image);
    // The next frame's pass does move the illustration on, so the comparisons above mean something.
    EXPECT_NE(Svg("range", 4), saved);
    EXPECT_NE(Png("range", 4), image);
}

TEST_F(RenderSeries, APartOfARangeGivesTheFilesOfTheWholeRange) {
    Render("whole", {"--frames", "0:7"});
    for (int f = 1; f < kFrames; ++f) EXPECT_NE(Svg("whole", f), Svg("whole", f - 1)) << "frame " << f;
    const struct {
        const char* tag;
        std::vector<std::string> options;
        int first, last;
    } parts[] = {
        {"low", {"--frames", "0:2"}, 0, 2},   {"high", {"--frames", "3:7"}, 3, 7},
        {"across", {"--frames", "1:5"}, 1, 5}, {"end", {"--frames", "6:7"}, 6, 7},
        {"one", {"--frame", "6"}, 6, 6},      {"below", {"--frame", "1"}, 1, 1},
    };
    for (const auto& part : parts) {
        SCOPED_TRACE(part.tag);
        Render(part.tag, part.options);
        for (int f = part.first; f <= part.last; ++f) {
            SCOPED_TRACE(f);
            const bool one = part.options[0] == "--frame";
            const std::string tag = part.tag;
            EXPECT_EQ(one ? ReadBytes(dir.File(tag + ".png")) : Png(tag, f), Png("whole", f));
            EXPECT_EQ(one ? ReadBytes(dir.File(tag + ".svg")) : Svg(tag, f), Svg("whole", f));
        }
    }
}

TEST_F(RenderSeries, PartsDrawnByProcessesSideBySideGiveTheBytesOfOneProcess) {
    Render("whole", {"--frames", "0:7"});
    // Into the same names of the same folder, as a series split over cores is run; the first part
    // walks backwards from the saved frame too.
    const std::string parts[] = {"0:3", "4:7"};
    std::vector<pid_t> running;
    for (const std::string& part : parts) {
        running.push_back(StartTool({"render", field, svg, "--size", kSize, "-o", dir.File("split_%d.png"),
                                     "--save-svg", dir.File("split_%d.svg"), "--frames", part},
                                    dir.File("log-" + part)));
        ASSERT_GT(running.back(), 0) << "cannot start " << KELVANE_CLI_EXE;
    }
    for (std::size_t p = 0; p < running.size(); ++p)
        EXPECT_EQ(WaitForTool(running[p]), CLI_EXIT_OK) << ReadBytes(dir.File("log-" + parts[p] + ".err"));
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(Png("split", f), Png("whole", f));
        EXPECT_EQ(Svg("split", f), Svg("whole", f));
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(RenderSeries, AFileThatCannotBeWrittenEndsTheSeriesThereWithItsReason) {
    const std::vector<std::string> args = {"render", field, "--size", kSize, "--frames", "0:5", "-o"};
    auto with = [&](const std::string& output) {
        std::vector<std::string> a = args;
        a.push_back(output);
        return a;
    };
    const CliResult good = RunTool(with(dir.File("good_%d.png")));
    ASSERT_EQ(good.code, CLI_EXIT_OK) << good.err;
    // A folder where frame 2's file goes: the files before it are written, none after it.
    const std::string blocked = dir.File("bad_2.png");
    std::filesystem::create_directory(blocked);
    const CliResult r = RunTool(with(dir.File("bad_%d.png")));
    EXPECT_EQ(r.code, CLI_EXIT_FAILURE);
    EXPECT_EQ(r.out, "");
    // Each frame is told as its file is written, the failed one too, and the reason starts a line.
    EXPECT_EQ(r.err, "frame 0 (1 of 6)\rframe 1 (2 of 6)\rframe 2 (3 of 6)\r\nkelvane-cli: cannot write \"" +
                         blocked + "\": Is a directory\n");
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        const std::string name = "_" + std::to_string(f) + ".png";
        ASSERT_TRUE(std::filesystem::exists(dir.File("bad" + name)));
        EXPECT_EQ(ReadBytes(dir.File("bad" + name)), ReadBytes(dir.File("good" + name)));
    }
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    for (int f = 3; f <= 5; ++f)
        EXPECT_FALSE(std::filesystem::exists(dir.File("bad_" + std::to_string(f) + ".png"))) << f;
}

TEST_F(RenderSeries, FrameNumbersMayBePaddedWithZeros) {
    const CliResult r = RunTool({"render", field, "-o", dir.File("p_%03d.png"), "--size", kSize, "--frames",
                                 "0:1", "--save-svg", dir.File("p_%01d.svg")});
    ASSERT_EQ(r.code, CLI_EXIT_OK) << r.err;
    const JsonValue json = ParseJsonOrThrow(r.out);
    const std::vector<std::string> want = {dir.File("p_000.png"), dir.File("p_0.svg"), dir.File("p_001.png"),
                                           dir.File("p_1.svg")};
    ASSERT_EQ(json["written"].items.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(json["written"][k].text, want[k]);
        EXPECT_TRUE(std::filesystem::exists(want[k])) << want[k];
    }
    // Up to nine digits.
    const CliResult wide = RunTool({"render", field, "-o", dir.File("q_%09d.png"), "--size", kSize, "--frames", "7:7"});
    ASSERT_EQ(wide.code, CLI_EXIT_OK) << wide.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("q_000000007.png")));
}

}  // namespace
