// Feeds arbitrary bytes to the SVG import, once into a document without a field and once into one
// over a small field, and checks what the document then holds: the loading flag cleared, nothing
// added by a refused file, no speed line at top level, every child pointing back at its parent, no
// chain of children deeper than the import allows, the frame one of the field's. Then it does the
// geometry work the view does with a loaded illustration before drawing it: vortex shapes, arrow
// heads and bands.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "AmiraVectorField2D.h"
#include "KelvaneDoc.h"
#include "PolyLine.h"
#include "SpeedLine.h"
#include "StreamLine.h"
#include "SvgImport.h"
#include "VortexObj.h"

namespace {

// One deeper than the longest chain of parents the import builds (256 objects).
constexpr int kMaxTreeDepth = 257;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_svg_import: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

volatile float g_sink;

void Exercise(CDrawingObject& object) {
    const RectF box = object.GetBoundingBox();
    g_sink = box.left + box.bottom;
    g_sink = static_cast<float>(object.GetParams()->Size());
    if (auto* vortex = dynamic_cast<CVortexObj*>(&object)) {
        vortex->RebuildShape();
        g_sink = static_cast<float>(vortex->Arm1()->Points().size() + vortex->GetArrowHeads().size());
    }
    if (auto* line = dynamic_cast<CStreamLine*>(&object)) {
        line->RebuildArrowHeads();
        g_sink = static_cast<float>(line->GetArrowHeads().size());
    }
    if (auto* line = dynamic_cast<CPolyLine*>(&object)) {
        g_sink = static_cast<float>(BuildBand(line->Points(), line->Params(), 0.01f).size());
    }
}

void CheckTree(CDrawingObject& object, int depth) {
    Check(depth <= kMaxTreeDepth, "a chain of children deeper than the import allows");
    Exercise(object);
    for (const DrawingObjectPtr& child : object.GetChildren()) {
        Check(child != nullptr, "a null child");
        Check(child->GetParent() == &object, "a child that does not point back at its parent");
        CheckTree(*child, depth + 1);
    }
}

void ImportInto(CKelvaneDoc& doc, std::string_view bytes, float scale) {
    std::string error;
    const bool ok = ImportSvgText(bytes, doc, scale, &error);
    Check(!doc.IsSvgLoading(), "the loading flag is still set after the import");
    if (!ok) {
        Check(!error.empty(), "a refused file without a reason");
        Check(doc.Objects().empty(), "a refused file added objects");
    }
    for (const DrawingObjectPtr& object : doc.Objects()) {
        Check(object != nullptr, "a null object in the list");
        Check(object->GetType() != OT_SPEED_LINE, "a speed line at top level");
        CheckTree(*object, 0);
    }
    if (const CAmiraVectorField2D* field = doc.GetField())
        Check(field->GetCurrentFrame() < field->GetFrameCount(), "the frame is beyond the field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        CKelvaneDoc doc;
        ImportInto(doc, bytes, 1.0f);
    }
    {
        CKelvaneDoc doc;
        auto field = std::make_unique<CAmiraVectorField2D>();
        field->CreateInMemory(3, 3, 4, DomainRect{0.0f, 0.0f, 2.0f, 2.0f}, 1.0f);
        doc.SetField(std::move(field));
        doc.GetField()->SetCurrentFrame(2);
        ImportInto(doc, bytes, 2.5f);
    }
    return 0;
}
