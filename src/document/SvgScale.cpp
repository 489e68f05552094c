#include "SvgScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "SvgImport.h"
#include "SvgWriter.h"

namespace {

// "%f" rounds to the nearest millionth; a little more covers the float the text was printed from.
constexpr double kHalfDigit = 6e-7;
// Beyond these the file is not what the writer makes, and checking every width would take long.
constexpr std::size_t kMostLines = 64;
constexpr long kMostWidths = 20000;

// One stroked line as the file stores it: thickness in pixels, stroke width as written.
struct StrokedLine {
    float thickness;
    std::string strokeWidth;
    double width;
};

// The text of the style's stroke-width declaration; empty without one.
std::string StrokeWidthText(std::string_view style) {
    constexpr std::string_view kName = "stroke-width:";
    const std::size_t at = style.find(kName);
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + kName.size();
    const std::size_t end = style.find(';', from);
    return std::string(style.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
}

// Every element with a thickness and a stroke width, in document order; pugixml walks the tree
// without recursion, so however deep a file nests its groups the stack stays flat.
class CStrokedLineCollector : public pugi::xml_tree_walker {
public:
    explicit CStrokedLineCollector(std::vector<StrokedLine>& lines) : lines_(lines) {}

    bool for_each(pugi::xml_node& node) override {
        if (node.type() != pugi::node_element) return true;
        const pugi::xml_attribute thickness = node.attribute("thickness");
        const pugi::xml_attribute style = node.attribute("style");
        if (!thickness || !style) return true;
        const float t = ParseSvgFloat(thickness.value());
        const std::string text = StrokeWidthText(style.value());
        const double w = ParseSvgFloat(text);
        const bool known = std::any_of(lines_.begin(), lines_.end(), [&](const StrokedLine& l) {
            return l.thickness == t && l.strokeWidth == text;
        });
        if (t > 0.0f && std::isfinite(t) && w > 0.0 && std::isfinite(w) && !known) lines_.push_back({t, text, w});
        return lines_.size() < kMostLines;
    }

private:
    std::vector<StrokedLine>& lines_;
};

// How many of the lines the writer would give the same stroke width with this scale.
int Reproduced(const std::vector<StrokedLine>& lines, float scale) {
    int count = 0;
    char text[64];
    for (const StrokedLine& line : lines) {
        // As the writer computes it: the float quotient, printed with six decimals.
        std::snprintf(text, sizeof text, "%f", static_cast<double>(line.thickness / scale));
        if (line.strokeWidth == text) ++count;
    }
    return count;
}

}  // namespace

float InferSvgScale(std::string_view svgText, const CKelvaneDoc& doc) {
    const float fallback = GetSvgScale(kDefaultSvgViewWidth, doc);
    pugi::xml_document xml;
    if (!xml.load_buffer(svgText.data(), svgText.size(), pugi::parse_default, pugi::encoding_auto)) return fallback;
    std::vector<StrokedLine> lines;
    CStrokedLineCollector collector(lines);
    xml.traverse(collector);
    if (lines.empty()) return fallback;

    // The scales every line allows: its thickness over its stroke width give or take half a digit.
    double lo = 0.0;
    double hi = std::numeric_limits<double>::infinity();
    for (const StrokedLine& line : lines) {
        lo = std::max(lo, line.thickness / (line.width + kHalfDigit));
        if (line.width > kHalfDigit) hi = std::min(hi, line.thickness / (line.width - kHalfDigit));
    }
    const CAmiraVectorField2D* field = doc.GetField();
    if (field != nullptr && lo <= hi) {
        const double domainWidth = field->GetBoundingBox().xmax - field->GetBoundingBox().xmin;
        const double middle = std::isfinite(hi) ? (lo + hi) / 2.0 * domainWidth : lo * domainWidth;
        const double first = std::max(1.0, std::floor(lo * domainWidth) - 1.0);
        const double last = std::isfinite(hi) ? std::ceil(hi * domainWidth) + 1.0 : first + kMostWidths;
        if (domainWidth > 0.0 && std::isfinite(first) && last - first <= kMostWidths) {
            int best = 0;
            float scale = fallback;
            double distance = std::numeric_limits<double>::infinity();
            for (double w = first; w <= last; w += 1.0) {
                const float s = GetSvgScale(static_cast<int>(w), doc);
                const int n = Reproduced(lines, s);
                if (n > best || (n == best && n > 0 && std::fabs(w - middle) < distance)) {
                    best = n;
                    scale = s;
                    distance = std::fabs(w - middle);
                }
            }
            if (best > 0) return scale;
        }
    }
    if (lo <= hi && std::isfinite(hi)) return static_cast<float>((lo + hi) / 2.0);
    return static_cast<float>(lines.front().thickness / lines.front().width);
}
