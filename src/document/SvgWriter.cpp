#include "SvgWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "AtomicFile.h"
#include "PolyLine.h"
#include "SvgContext.h"

namespace {

// Every header line but the last ends in four tabs.
constexpr const char* kHeaderEnd = "\t\t\t\t\n";
constexpr std::size_t kBlockBytes = 1 << 20;

// About what an object's elements take, so that the text is allocated once instead of doubling
// its way up through a large illustration: the attributes and a line's arrow heads, and some 20
// bytes a point.
std::size_t EstimateBytes(const CDrawingObject& object) {
    std::size_t bytes = 2048;
    if (const auto* line = dynamic_cast<const CPolyLine*>(&object)) bytes += 20 * line->Points().size();
    for (const auto& child : object.GetChildren()) bytes += EstimateBytes(*child);
    return bytes;
}

// Whether the object is written as someone's child: the import keeps an object whose parent is not a
// speed line both in the list and under its parent, and writing it at top level as well would add a
// copy on every save.
bool WrittenUnderParent(const CDrawingObject& object,
                        const std::unordered_set<const CDrawingObject*>& listed) {
    const CDrawingObject* root = object.GetParent();
    if (root == nullptr) return false;
    // Bounded, so that a chain that loops cannot hang the save.
    const std::size_t longest = listed.size() + 256;
    for (std::size_t depth = 0; root->GetParent() != nullptr && root != &object && depth < longest; ++depth)
        root = root->GetParent();
    return root != &object && root->GetParent() == nullptr && listed.count(root) != 0;
}

}  // namespace

float GetSvgScale(int viewWidthPixels, const CKelvaneDoc& doc) {
    const CAmiraVectorField2D* field = doc.GetField();
    if (viewWidthPixels <= 0 || field == nullptr) return 1.0f;
    const DomainRect& box = field->GetBoundingBox();
    const float width = box.xmax - box.xmin;
    // A degenerate domain would give an infinite scale and stroke widths of zero.
    if (!(width > 0.0f) || !std::isfinite(width)) return 1.0f;
    return static_cast<float>(viewWidthPixels) / width;
}

std::string WriteSvgDocument(const CKelvaneDoc& doc, float scale) {
    return WriteSvgFigureDocument(doc, scale, SSvgFigureParts{});
}

std::string WriteSvgFigureDocument(const CKelvaneDoc& doc, float scale, const SSvgFigureParts& parts) {
    const CAmiraVectorField2D* field = doc.GetField();
    if (field == nullptr) return {};
    if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
    const DomainRect& box = field->GetBoundingBox();
    std::unordered_set<const CDrawingObject*> listed;
    for (const DrawingObjectPtr& object : doc.Objects()) listed.insert(object.get());
    std::vector<const DrawingObjectPtr*> written;
    written.reserve(doc.Objects().size());
    for (const DrawingObjectPtr& object : doc.Objects())
        if (!WrittenUnderParent(*object, listed)) written.push_back(&object);
    std::string text;
    std::size_t estimate = 1024;
    for (const DrawingObjectPtr* object : written) estimate += EstimateBytes(**object);
    text.reserve(estimate);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";
    text += kHeaderEnd;
    text += "<svg";
    text += kHeaderEnd;
    text += "xmlns=\"http://www.w3.org/2000/svg\"";
    text += kHeaderEnd;
    if (parts.svgAttributes.empty()) {
        AppendFormat(text, "width=\"%dpx\"%s", field->Nx(), kHeaderEnd);
        AppendFormat(text, "height=\"%dpx\"%s", field->Ny(), kHeaderEnd);
    } else {
        text += parts.svgAttributes;
        text += kHeaderEnd;
    }
    text += "version=\"1.1\"";
    text += kHeaderEnd;
    // Under the group's scale(1,-1) the domain lies at -ymax ... -ymin; a box starting at ymin would
    // show nothing unless the domain were symmetric about y = 0.
    if (parts.viewBox.empty())
        AppendFormat(text, "viewBox=\"%f %f %f %f\">\n", static_cast<double>(box.xmin), static_cast<double>(-box.ymax),
                     static_cast<double>(box.xmax - box.xmin), static_cast<double>(box.ymax - box.ymin));
    else
        text += "viewBox=\"" + parts.viewBox + "\">\n";
    text += "\t\t\t\t<g transform=\"";
    text += parts.groupTransform.empty() ? std::string("scale(1,-1)") : parts.groupTransform;
    text += "\">\n";
    AppendFormat(text, "\t\t\t\t<timestep>%d</timestep>\n", static_cast<int>(field->GetCurrentFrame()));
    text += "\n";
    // The field image lies under every object.
    text += parts.underObjects;
    CSvgContext context(scale);
    context.SetPresentation(parts.presentation);
    for (const DrawingObjectPtr* object : written) (*object)->WriteSvgElement(text, context);
    text += "\n</g>\n";
    text += parts.afterGroup;
    text += "\n</svg>";
    return text;
}

bool SaveSvg(CKelvaneDoc& doc, const std::string& path, float scale, std::string* error) {
    // Without a field there is no illustration to write (no domain, no frame); writing the empty
    // text would wipe the file the user pointed at.
    if (doc.GetField() == nullptr) {
        if (error != nullptr) *error = kSvgNoField;
        return false;
    }
    const std::string text = WriteSvgDocument(doc, scale);
    // Line feeds become CR LF on the way out, a block at a time, so that a large illustration is
    // not held twice in memory.
    const bool written = WriteFileAtomically(
        path,
        [&text](std::FILE* out, std::string* reason) {
            std::string block;
            block.reserve(kBlockBytes + kBlockBytes / 4);
            for (std::size_t at = 0; at < text.size();) {
                block.clear();
                while (at < text.size() && block.size() < kBlockBytes) {
                    const std::size_t lf = text.find('\n', at);
                    const std::size_t end = lf == std::string::npos ? text.size() : lf;
                    block.append(text, at, end - at);
                    if (lf != std::string::npos) block += "\r\n";
                    at = end + (lf != std::string::npos ? 1 : 0);
                }
                if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
                    *reason = std::strerror(errno);
                    return false;
                }
            }
            return true;
        },
        error);
    if (!written) return false;
    doc.SetPathName(path);
    doc.SetModified(false);
    return true;
}
