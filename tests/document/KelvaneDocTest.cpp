#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AmiraExport.h"
#include "FieldFixtures.h"
#include "KelvaneDoc.h"

namespace {

// Records what the document tells its view, in order.
class CRecordingView : public IDocumentView {
public:
    void OnNewIllustration() override { calls.push_back("new"); }
    void OnFieldReset() override { calls.push_back("reset"); }
    void OnFrameChanged() override { calls.push_back("frame"); }
    void OnSvgLoaded() override { calls.push_back("svg"); }
    void OnObjectsChanged(const ObjectList& objects) override {
        calls.push_back("objects:" + std::to_string(objects.size()));
    }
    std::vector<std::string> calls;
};

class CDot : public CDrawingObject {
public:
    CDot() : CDrawingObject(64, RectF{}, Color4{}) {}
    void Draw() override {}
    DrawingObjectPtr Clone() const override { return std::make_shared<CDot>(); }
};

// Written through a temporary and a rename, so that a field still mapping the old file keeps reading
// whole pages; `offset` is added to every x component.
std::string WriteField(const TempDir& dir, int nt, float offset = 0.0f) {
    CAmiraVectorField2D field;
    FillSeries(field, 4, 3, nt, DomainRect{0, 0, 3, 2}, 1.0f, [offset](int i, int j, int k) {
        return Vec2{static_cast<float>(i + k) + offset, static_cast<float>(j)};
    });
    std::string error;
    const std::string path = dir.File("f.am");
    EXPECT_TRUE(ExportAmiraMesh(field, path, 0, nt, field.GetBoundingBox(), &error)) << error;
    return path;
}

}  // namespace

TEST(KelvaneDoc, OpensFieldsAndReportsRefusals) {
    TempDir dir;
    CKelvaneDoc doc;
    CRecordingView view;
    doc.SetView(&view);
    doc.Objects().push_back(std::make_shared<CDot>());
    doc.SetModified();
    ASSERT_TRUE(doc.OnOpenDocument(WriteField(dir, 5)));
    ASSERT_NE(doc.GetField(), nullptr);
    EXPECT_EQ(doc.GetField()->GetFrameCount(), 5u);
    EXPECT_TRUE(doc.Objects().empty());
    EXPECT_TRUE(doc.IsFieldChanged());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reset"}));
    EXPECT_EQ(doc.GetTitle(), "f.am");

    // A refused file leaves the field and no objects, and the reason reaches the caller.
    doc.Objects().push_back(std::make_shared<CDot>());
    std::string error;
    EXPECT_FALSE(doc.OnOpenDocument(dir.Write("bad.am", "not a field"), &error));
    EXPECT_NE(doc.GetField(), nullptr);
    EXPECT_EQ(doc.Objects().size(), 1u);
    EXPECT_NE(error.find("not a binary little-endian AmiraMesh"), std::string::npos) << error;
    // Without a field, stepping does nothing.
    CKelvaneDoc empty;
    empty.SetView(&view);
    view.calls.clear();
    empty.StepFrame();
    EXPECT_TRUE(view.calls.empty());
}

TEST(KelvaneDoc, ARefusedFileChangesNothing) {
    TempDir dir;
    const std::string good = WriteField(dir, 5);
    // The same field with its data cut short: the header is read, the data refused.
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 64u);
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"not an AmiraMesh file", dir.Write("bad.am", "not a field")},
        {"data shorter than the header says", dir.Write("short.am", bytes.substr(0, bytes.size() - 40))},
        {"missing file", dir.File("missing.am")},
        {"a folder", dir.File("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKelvaneDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(good));
        doc.SetFrame(3);
        CRecordingView view;
        doc.SetView(&view);
        const CAmiraVectorField2D* field = doc.GetField();
        const auto dot = std::make_shared<CDot>();
        doc.Objects().push_back(dot);
        doc.SetModified();
        doc.SetFieldChanged(false);
        doc.SetPathName("/illustrations/kept.svg");

        std::string error;
        EXPECT_FALSE(doc.OnOpenDocument(c.path, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(doc.GetField(), field);
        EXPECT_EQ(doc.GetField()->GetFrameCount(), 5u);
        EXPECT_EQ(doc.GetField()->GetCurrentFrame(), 3u);
        EXPECT_EQ(doc.Objects(), ObjectList{dot});
        EXPECT_EQ(doc.GetPathName(), "/illustrations/kept.svg");
        EXPECT_TRUE(doc.IsModified());
        EXPECT_FALSE(doc.IsFieldChanged());
        EXPECT_TRUE(view.calls.empty());
        // The field kept is whole: it still serves the frames it had.
        doc.SetFrame(4);
        EXPECT_EQ(doc.GetField()->GetCurrentFrame(), 4u);
        EXPECT_EQ(doc.GetField()->GetFrameNode(3, 2, 4).x, 7.0f);
        EXPECT_EQ(doc.GetField()->GetFrameNode(3, 2, 4).y, 2.0f);
    }
}

TEST(KelvaneDoc, StepsAndSetsFrames) {
    TempDir dir;
    CKelvaneDoc doc;
    CRecordingView view;
    ASSERT_TRUE(doc.OnOpenDocument(WriteField(dir, 3)));
    doc.SetView(&view);
    doc.SetFieldChanged(false);
    doc.StepFrame();
    doc.StepFrame();
    EXPECT_EQ(doc.GetField()->GetCurrentFrame(), 2u);
    // At the last frame the frame stays, and the flag and the notice come all the same.
    doc.SetFieldChanged(false);
    doc.StepFrame();
    EXPECT_EQ(doc.GetField()->GetCurrentFrame(), 2u);
    EXPECT_TRUE(doc.IsFieldChanged());
    EXPECT_EQ(view.calls.size(), 3u);
    doc.SetFrame(1);
    EXPECT_EQ(doc.GetField()->GetCurrentFrame(), 1u);
    doc.SetFrame(3);  // the frame count: ignored, still told
    EXPECT_EQ(doc.GetField()->GetCurrentFrame(), 1u);
    EXPECT_EQ(view.calls, (std::vector<std::string>(5, "frame")));
    // Frame changes are not changes of the illustration.
    EXPECT_FALSE(doc.IsModified());
}

TEST(KelvaneDoc, NewKeepsTheFieldAndEmptiesTheIllustration) {
    TempDir dir;
    CKelvaneDoc doc;
    CRecordingView view;
    ASSERT_TRUE(doc.OnOpenDocument(WriteField(dir, 4)));
    doc.SetFrame(2);
    doc.SetView(&view);
    doc.Objects().push_back(std::make_shared<CDot>());
    doc.SetModified();
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(doc.Objects().empty());
    ASSERT_NE(doc.GetField(), nullptr);
    EXPECT_EQ(doc.GetField()->GetCurrentFrame(), 2u);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"objects:0", "new"}));
}

// The window offers it when the open field's file changed on disk: the field is read again whole,
// and the illustration and the frame stay.
TEST(KelvaneDoc, ReloadFieldReadsTheFileAgainAndKeepsTheIllustration) {
    TempDir dir;
    CKelvaneDoc doc;
    const std::string path = WriteField(dir, 5);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.SetFrame(3);
    const auto dot = std::make_shared<CDot>();
    doc.Objects().push_back(dot);
    doc.SetModified();
    CRecordingView view;
    doc.SetView(&view);
    doc.SetFieldChanged(false);

    ASSERT_EQ(WriteField(dir, 5, 100.0f), path);
    std::string error;
    ASSERT_TRUE(doc.ReloadField(&error)) << error;
    EXPECT_EQ(doc.GetField()->GetFrameNode(3, 2, 4).x, 107.0f);
    EXPECT_EQ(doc.GetField()->GetCurrentFrame(), 3u);
    EXPECT_EQ(doc.Objects(), ObjectList{dot});
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.IsFieldChanged());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reset"}));

    // Fewer frames now: the frame becomes the last one.
    ASSERT_EQ(WriteField(dir, 2, 50.0f), path);
    ASSERT_TRUE(doc.ReloadField(&error)) << error;
    EXPECT_EQ(doc.GetField()->GetFrameCount(), 2u);
    EXPECT_EQ(doc.GetField()->GetCurrentFrame(), 1u);
    EXPECT_EQ(doc.GetField()->GetFrameNode(3, 2, 1).x, 54.0f);
    EXPECT_EQ(doc.Objects(), ObjectList{dot});
}

TEST(KelvaneDoc, AFailedReloadChangesNothing) {
    TempDir dir;
    CKelvaneDoc doc;
    const std::string path = WriteField(dir, 5);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.SetFrame(3);
    const auto dot = std::make_shared<CDot>();
    doc.Objects().push_back(dot);
    CRecordingView view;
    doc.SetView(&view);
    doc.SetFieldChanged(false);
    const CAmiraVectorField2D* field = doc.GetField();

    // Replaced (not rewritten in place) by a file that is no field.
    const std::string bad = dir.Write("bad.am", "not a field");
    ASSERT_EQ(std::rename(bad.c_str(), path.c_str()), 0);
    std::string error;
    EXPECT_FALSE(doc.ReloadField(&error));
    EXPECT_NE(error.find("not a binary little-endian AmiraMesh"), std::string::npos) << error;
    EXPECT_EQ(doc.GetField(), field);
    EXPECT_EQ(doc.GetField()->GetCurrentFrame(), 3u);
    EXPECT_EQ(doc.GetField()->GetFrameNode(3, 2, 4).x, 7.0f);
    EXPECT_EQ(doc.Objects(), ObjectList{dot});
    EXPECT_FALSE(doc.IsFieldChanged());
    EXPECT_TRUE(view.calls.empty());

    // Gone altogether, and a field that was never read from a file.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_FALSE(doc.ReloadField(&error));
    EXPECT_EQ(doc.GetField(), field);
    CKelvaneDoc installed;
    auto generated = std::make_unique<CAmiraVectorField2D>();
    generated->CreateInMemory(4, 3, 2, DomainRect{0, 0, 3, 2}, 1.0f);
    installed.SetField(std::move(generated));
    error.clear();
    EXPECT_FALSE(installed.ReloadField(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(installed.GetField(), nullptr);
    CKelvaneDoc empty;
    EXPECT_FALSE(empty.ReloadField(&error));
    EXPECT_EQ(empty.GetField(), nullptr);
}
