// Builds the example illustrations over the example field with a headless interactive view and
// saves each as SVG at frame 0. The view has the client size of a desktop window, so sizes in
// pixels (arrow heads, line widths, fallback vortices) mean what they mean on screen.
// Usage: kelvane-make-example-illustrations FIELD.am FOLDER [NAME.svg ...]   (default: all four)
// A failure is one line on stderr and a non-zero exit: 2 for a bad command line, 1 for anything else.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "ExampleIllustrations.h"
#include "SvgWriter.h"

namespace {

constexpr int kClientWidth = 1200;
constexpr int kClientHeight = 400;

int Fail(int code, const std::string& why) {
    std::fprintf(stderr, "kelvane-make-example-illustrations: %s\n", why.c_str());
    return code;
}

int Run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2)
        return Fail(2, "usage: kelvane-make-example-illustrations FIELD.am FOLDER [NAME.svg ...]");
    std::vector<ExampleIllustrationFile> wanted;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const auto& all = ExampleIllustrationFiles();
        const auto found =
            std::find_if(all.begin(), all.end(), [&](const auto& f) { return args[i] == f.name; });
        if (found == all.end()) return Fail(2, "no example illustration is called \"" + args[i] + "\"");
        wanted.push_back(*found);
    }
    if (wanted.empty()) wanted = ExampleIllustrationFiles();

    CIllustrationSession session;
    std::string error;
    if (!session.Start(kClientWidth, kClientHeight, &error)) return Fail(1, "no headless view: " + error);
    if (!session.OpenField(args[0], &error)) return Fail(1, error);
    const std::filesystem::path folder(args[1]);
    for (const ExampleIllustrationFile& file : wanted) {
        BuildExampleIllustration(session.View(), file.kind);
        const std::string path = (folder / file.name).string();
        CKelvaneDoc& doc = session.Doc();
        if (!SaveSvg(doc, path, GetSvgScale(session.View().GetClientWidth(), doc), &error))
            return Fail(1, error);  // the reason names the file already
        std::fprintf(stderr, "%s: %zu objects\n", path.c_str(), doc.Objects().size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    }
}
