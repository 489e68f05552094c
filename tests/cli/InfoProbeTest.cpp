// info and probe: what a file holds and what the flow is at a point.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "CliTestSupport.h"
#include "VectorField2D.h"

namespace {

JsonValue RunJson(const std::vector<std::string>& args) {
    const CliResult r = RunTool(args);
    EXPECT_EQ(r.code, CLI_EXIT_OK) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line of output";
    return ParseJsonOrThrow(r.out);
}

TEST(Info, DescribesFieldsBuiltInCodeAndRealOnes) {
    ScratchDir dir;
    const struct {
        std::string path;
        int nx, ny, nt;
        float bbox[4];
        float timeExtent;
    } cases[] = {
        {WriteUniformField(dir), 11, 6, 3, {0.0f, 10.0f, 0.0f, 5.0f}, 3.0f},
        {WriteRotationField(dir), 21, 21, 4, {-1.0f, 1.0f, -1.0f, 1.0f}, 2.0f},
        // Written by another program: "BoundingBox -1 0 0 1 -0.5 0.5", 4 x 6 nodes, 8 steps.
        {RealDataFile("testvector2c.am"), 4, 6, 8, {-1.0f, 0.0f, 0.0f, 1.0f}, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const JsonValue v = RunJson({"info", c.path});
        EXPECT_EQ(v["file"].text, c.path);
        EXPECT_EQ(v["nx"].Integer(), c.nx);
        EXPECT_EQ(v["ny"].Integer(), c.ny);
        EXPECT_EQ(v["nt"].Integer(), c.nt);
        ASSERT_EQ(v["bbox"].items.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(v["bbox"][k].Float(), c.bbox[k]) << k;
        EXPECT_EQ(v["timeExtent"].Float(), c.timeExtent);
        EXPECT_EQ(v["bytes"].Integer(), static_cast<long long>(std::filesystem::file_size(c.path)));
    }
}

// A linear field u = a x + b y, v = c x + d y over [-1, 1]^2 (cells of 0.1), scaled by s(k) in frame k.
std::string WriteLinearField(const ScratchDir& dir, const std::string& name, float a, float b, float c,
                             float d) {
    CAmiraVectorField2D f;
    // Frame 0 turns the other way, so that a classification from the wrong frame shows.
    const float scale[] = {-1.0f, 1.0f, 3.0f};
    FillField(f, 21, 21, 3, {-1.0f, -1.0f, 1.0f, 1.0f}, 3.0f, [&](float x, float y, int k) {
        return Vec2{scale[k] * (a * x + b * y), scale[k] * (c * x + d * y)};
    });
    return WriteField(dir, name, f);
}

TEST(Probe, ClassifiesTheFrameTheTimeFallsIn) {
    ScratchDir dir;
    const struct {
        const char* name;
        float a, b, c, d;
        int critical;
        const char* kind;
    } cases[] = {
        {"source", 1, 0, 0, 1, CP_REPELLING_NODE, "repelling node"},
        {"sink", -1, 0, 0, -1, CP_ATTRACTING_NODE, "attracting node"},
        {"spiral-out", 1, -2, 2, 1, CP_REPELLING_FOCUS, "repelling focus"},
        {"spiral-in", -1, -2, 2, -1, CP_ATTRACTING_FOCUS, "attracting focus"},
        {"centre", 0, -1, 1, 0, CP_SADDLE_OR_CENTRE, "saddle or centre"},
        {"saddle", 1, 0, 0, -1, CP_SADDLE_OR_CENTRE, "saddle or centre"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteLinearField(dir, std::string(c.name) + ".am", c.a, c.b, c.c, c.d);
        const float x = 0.25f, y = -0.4f, t = 1.75f;
        const JsonValue v = RunJson({"probe", path, "--at", "0.25,-0.4", "--frame", "1.75"});
        EXPECT_EQ(v["x"].Float(), x);
        EXPECT_EQ(v["y"].Float(), y);
        EXPECT_EQ(v["frame"].Float(), t);
        EXPECT_EQ(v["critical"].Integer(), c.critical);
        EXPECT_EQ(v["criticalKind"].text, c.kind);
        // The velocity blends frames 1 and 2 (scales 1 and 3); the vorticity is frame 1's, per cell.
        const float s = 1.0f + 2.0f * (t - 1.0f);
        EXPECT_NEAR(v["u"].Float(), s * (c.a * x + c.b * y), 1e-5);
        EXPECT_NEAR(v["v"].Float(), s * (c.c * x + c.d * y), 1e-5);
        EXPECT_NEAR(v["vorticity"].Float(), (c.c - c.b) * 0.1f, 1e-5);
    }
}

TEST(Probe, MatchesTheFieldAtFramesAndBetweenThem) {
    ScratchDir dir;
    const std::string path = WriteRotationField(dir);
    CAmiraVectorField2D field;
    ASSERT_TRUE(field.GetReader().Load(path.c_str(), &field)) << field.GetReader().GetError();
    const struct {
        const char* at;
        const char* frame;  // nullptr: the default
        float x, y, t;
        bool interior;  // away from the upper edges, where the differences see clamped values
    } cases[] = {
        {"0.3,0.2", nullptr, 0.3f, 0.2f, 0.0f, true},
        {"0.3,0.2", "2", 0.3f, 0.2f, 2.0f, true},
        {"-0.55,0.125", "0.5", -0.55f, 0.125f, 0.5f, true},
        {"-1,0", "2.999", -1.0f, 0.0f, 2.999f, true},
        {"1,-1", "3", 1.0f, -1.0f, 3.0f, false},  // a corner at the last frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        std::vector<std::string> args = {"probe", path, "--at", c.at};
        if (c.frame != nullptr) args.insert(args.end(), {"--frame", c.frame});
        const JsonValue v = RunJson(args);
        const Vec2 g = field.DomainToGrid({c.x, c.y});
        const Vec3 expected = field.Sample(g.x, g.y, 0.0f, c.t);
        EXPECT_EQ(v["u"].Float(), expected.x);
        EXPECT_EQ(v["v"].Float(), expected.y);
        // Solid-body rotation: (-w y, w x) with w = 1 + t, vorticity 2 w per unit, 0.2 w per cell.
        EXPECT_NEAR(v["u"].Float(), -RotationSpeed(c.t) * c.y, 1e-4);
        EXPECT_NEAR(v["v"].Float(), RotationSpeed(c.t) * c.x, 1e-4);
        field.SetCurrentFrame(static_cast<unsigned>(std::floor(c.t)));
        EXPECT_EQ(v["vorticity"].Float(), field.GetVorticity(c.x, c.y));
        EXPECT_EQ(v["critical"].Integer(), field.ClassifyCriticalPoint({c.x, c.y}));
        if (c.interior) {
            EXPECT_NEAR(v["vorticity"].Float(), 0.2f * RotationSpeed(std::floor(c.t)), 1e-5);
            EXPECT_EQ(v["critical"].Integer(), CP_SADDLE_OR_CENTRE);
        }
    }
}

TEST(Probe, UniformFlowHasNoCriticalPoint) {
    ScratchDir dir;
    const JsonValue v = RunJson({"probe", WriteUniformField(dir), "--at", "3.3,4.1", "--frame", "1"});
    EXPECT_EQ(v["u"].Float(), 1.0f);
    EXPECT_EQ(v["v"].Float(), 0.0f);
    EXPECT_EQ(v["vorticity"].Float(), 0.0f);
    EXPECT_EQ(v["critical"].Integer(), CP_NONE);
    EXPECT_EQ(v["criticalKind"].text, "none");
}

TEST(Probe, AnEdgeOfAnExportedSubDomainIsInsideWithinRounding) {
    // A field over [-1.3, 2.1] with cells of 0.1, exported up to x = 0.4: in floats the export's right
    // edge is -1.3 + 17 x 0.1, a unit in the last place short of 0.4, and --at 0.4 must still be on it.
    ScratchDir dir;
    CAmiraVectorField2D f;
    FillField(f, 35, 11, 2, {-1.3f, -0.5f, 2.1f, 0.5f}, 2.0f, [](float x, float y, int) { return Vec2{1.0f + x, y}; });
    const std::string whole = WriteField(dir, "whole.am", f);
    const std::string part = dir.File("part.am");
    ASSERT_EQ(RunTool({"export", whole, part, "--rect", "-1.3,-0.5,0.4,0.5"}).code, CLI_EXIT_OK);
    const JsonValue info = RunJson({"info", part});
    const float right = info["bbox"][1].Float();
    ASSERT_NE(right, 0.4f) << "the edge this test is about";
    ASSERT_NEAR(right, 0.4f, 1e-6f);

    const JsonValue onEdge = RunJson({"probe", part, "--at", "0.4,0.1"});
    // Sampled on the edge: the last column of nodes, u = 1 + x.
    EXPECT_EQ(onEdge["x"].Float(), right);
    EXPECT_NEAR(onEdge["u"].Float(), 1.4f, 1e-5f);
    EXPECT_NEAR(onEdge["v"].Float(), 0.1f, 1e-5f);
    const CliResult seed = RunTool({"trace", part, "--kind", "stream", "--seed", "0.4,0.1", "--steps", "3",
                                    "--step-len", "0.5", "--backward"});
    EXPECT_EQ(seed.code, CLI_EXIT_OK) << seed.err;
    // Traced backwards, the list still runs with the flow: it ends at the seed.
    EXPECT_EQ(ParsePointBlocks(seed.out, ' ').front().back().x, right) << seed.out;
    // A point beyond the edge by more than rounding is still outside.
    for (const char* at : {"0.4001,0.1", "0.4,0.5001", "-1.3001,0"}) {
        SCOPED_TRACE(at);
        const CliResult r = RunTool({"probe", part, "--at", at});
        EXPECT_EQ(r.code, CLI_EXIT_REFUSED);
        EXPECT_NE(r.err.find("lies outside the field's domain"), std::string::npos) << r.err;
    }
}

}  // namespace
