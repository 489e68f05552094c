/*
 * Turns VTK files into frames of a CFieldBuilder and reports a failure as one sentence in an
 * SFlowReadError. ReadVtkXml loads the markup once and branches on its type: a collection goes to
 * ReadCollection, anything else is inspected as a single image. ReadVtkLegacy handles the other
 * format, and both single cases end in ReadSingle. On each path the grid is known before
 * builder.Begin, and Begin precedes the decoding into Frame. The source description is filled in
 * last, after every frame has been decoded.
 */
#include "VtkReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "VtkLegacy.h"
#include "VtkXmlImage.h"

namespace {

// Steps that differ from their mean by more than this fraction are worth a note.
constexpr double kUnevenSteps = 1e-4;

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Returns false in every case, so that a caller can fill the error and leave in one statement.
bool Refuse(SFlowReadError* error, std::string reason) {
    if (error != nullptr) {
        error->kind = EFlowReadFailure::REFUSED;
        error->reason = std::move(reason);
    }
    return false;
}

std::string CannotRead(const std::string& path, const std::string& clause) {
    return "cannot read " + Quote(path) + ": " + clause;
}

// Called only after decoding, so a failed read leaves the source as it was.
void Describe(SFlowSource* source, const char* format, const std::string& array, std::size_t missing) {
    if (source == nullptr) return;
    source->format = format;
    source->uName = array;
    source->missingNodes = missing;
}

// One image (a .vti or a legacy file) as the only frame, one unit of time long.
template <typename File>
bool ReadSingle(const std::string& path, File& file, CFieldBuilder& builder, SFlowSource* source,
                SFlowReadError* error, const char* format) {
    std::string why;
    // Needs a file whose Open or Inspect has succeeded, since the grid is taken from it here.
    // Begin has to precede Frame(0), which Decode writes into.
    const SVtkGrid& grid = file.Grid();
    if (!builder.Begin(grid.nx, grid.ny, 1, grid.box, 1.0f, &why))
        return Refuse(error, CannotRead(path, why));
    std::size_t missing = 0;
    if (!file.Decode(builder.Frame(0), &missing, &why)) return Refuse(error, CannotRead(path, why));
    Describe(source, format, file.ArrayName(), missing);
    return true;
}

struct SDataSet {
    double time = 0.0;
    std::string file;  // as the collection names it
    std::string path;  // as it is opened
};

// "runs/a.pvd" gives "runs", "/a.pvd" gives "/" and a bare "a.pvd" gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool EndsWithVti(const std::string& path) {
    // Without this check size() - 4 would wrap round for a shorter name.
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".vti";
}

// A .pvd collection: one frame per data set, in the order of their time steps, every one a .vti of
// the same grid. The time steps become the frame times: nt frames over nt mean steps.
bool ReadCollection(const std::string& path, const CVtkXmlFile& xml, CFieldBuilder& builder,
                    SFlowSource* source, SFlowReadError* error) {
    const pugi::xml_node collection = xml.Root().child("Collection");
    if (!collection) return Refuse(error, CannotRead(path, "it has no Collection element"));
    std::vector<SDataSet> sets;
    int timed = 0;
    for (const pugi::xml_node node : collection.children("DataSet")) {
        SDataSet set;
        set.file = node.attribute("file").as_string();
        const std::string ordinal = "its data set number " + std::to_string(sets.size() + 1);
        // Checked before front() is called on the name further down.
        if (set.file.empty()) return Refuse(error, CannotRead(path, ordinal + " names no file"));
        // Parts are the pieces of one time step (blocks of a multi-block output); a flow field is
        // one grid, so a collection of several is refused rather than read in part.
        if (const pugi::xml_attribute part = node.attribute("part");
            part && std::strcmp(part.value(), "0") != 0) {
            return Refuse(error,
                          CannotRead(path, "it holds more than one part (" + Quote(set.file) + " is part " +
                                               Quote(part.value()) +
                                               "); only collections of one part per time step are read"));
        }
        if (const pugi::xml_attribute step = node.attribute("timestep")) {
            // from_chars skips neither white space nor a leading plus, so both are taken off by
            // hand: " +0.5 " is read as 0.5.
            const char* text = step.value();
            const char* end = text + std::strlen(text);
            while (text < end && std::isspace(static_cast<unsigned char>(*text))) ++text;
            while (end > text && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
            if (text < end && *text == '+') ++text;
            const std::from_chars_result r = std::from_chars(text, end, set.time);
            // The trimmed text must be used up completely, so "0.5s" is refused, and so is a blank
            // value. isfinite is needed because from_chars also accepts "inf" and "nan", and a NaN
            // would break the ordering of the sort below.
            if (r.ec != std::errc() || r.ptr != end || text == end || !std::isfinite(set.time)) {
                return Refuse(error, CannotRead(path, "the timestep " + Quote(step.value()) + " of " +
                                                          Quote(set.file) + " is not a finite number"));
            }
            ++timed;
        } else {
            // Without time steps the position in the list stands in: 0, 1, 2 and so on, an order
            // the sort leaves as it is.
            set.time = static_cast<double>(sets.size());
        }
        // A relative name counts from the collection's folder, not from the working directory:
        // "step.vti" in "runs/a.pvd" is opened as "runs/step.vti".
        set.path = set.file.front() == '/' ? set.file : FolderOf(path) + "/" + set.file;
        sets.push_back(std::move(set));
    }
    const std::size_t nt = sets.size();
    if (nt == 0) return Refuse(error, CannotRead(path, "it lists no data sets"));
    // Mixing would compare real times with list positions, so it is all of them or none.
    if (timed != 0 && static_cast<std::size_t>(timed) != nt) {
        return Refuse(error,
                      CannotRead(path, "it gives a timestep to some of its data sets but not to others"));
    }
    if (nt > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return Refuse(error, CannotRead(path, "it lists more data sets than frames can be held"));
    }
    // Every data set is looked at before any memory is set aside: a regular .vti file (so that a
    // collection cannot name itself, another collection, a FIFO or a device).
    for (const SDataSet& set : sets) {
        if (!EndsWithVti(set.file)) {
            return Refuse(
                error,
                CannotRead(path, "its data set " + Quote(set.file) +
                                     " is not a .vti file; only image data is read from a collection"));
        }
        struct stat st {};
        if (stat(set.path.c_str(), &st) != 0) {
            return Refuse(error, CannotRead(path, "its data set " + Quote(set.file) + " cannot be opened (" +
                                                      std::strerror(errno) + ")"));
        }
        if (!S_ISREG(st.st_mode)) {
            return Refuse(error,
                          CannotRead(path, "its data set " + Quote(set.file) + " is not a regular file"));
        }
    }
    // From here on equal times sit side by side, which lets the next loop find a duplicate by
    // comparing neighbours. Past that loop every step is greater than zero.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const SDataSet& a, const SDataSet& b) { return a.time < b.time; });
    for (std::size_t k = 1; k < nt; ++k) {
        if (sets[k].time == sets[k - 1].time) {
            return Refuse(
                error, CannotRead(path, "it lists the time step " + Number(sets[k].time) + " twice (" +
                                            Quote(sets[k - 1].file) + " and " + Quote(sets[k].file) + ")"));
        }
    }
    double timeExtent = 1.0;
    std::vector<std::string> notes;
    if (nt > 1) {
        // Each frame stands for one mean step, the last one too, so the extent is one step longer
        // than the span: times 0, 0.5 and 1 give a mean of 0.5 and an extent of 1.5.
        const double mean = (sets[nt - 1].time - sets[0].time) / static_cast<double>(nt - 1);
        timeExtent = mean * static_cast<double>(nt);
        double least = mean, most = mean;
        for (std::size_t k = 1; k < nt; ++k) {
            const double step = sets[k].time - sets[k - 1].time;
            least = std::min(least, step);
            most = std::max(most, step);
        }
        // Compares the shortest step with the longest, relative to the mean: times 0, 1 and 3 have
        // steps of 1 and 2 and a mean of 1.5, and their spread of 1 is far above 0.00015.
        // Unevenness is noted, not refused.
        if (most - least > kUnevenSteps * mean) {
            notes.push_back("the time steps are uneven (from " + Number(least) + " to " + Number(most) +
                            "); the frames are shown at their mean step of " + Number(mean));
        }
    }
    // Written as a negation so that a NaN would be refused too. An infinite extent, from times
    // whose difference overflows a double, also ends here, before the cast to float.
    if (!(timeExtent <= static_cast<double>(std::numeric_limits<float>::max()))) {
        return Refuse(error, CannotRead(path, "its time steps span " + Number(timeExtent) +
                                                  ", more than a float can hold"));
    }
    if (timed == 0) notes.push_back("the data sets give no timestep: they are taken one unit of time apart");

    SVtkGrid first;
    std::string arrayName;
    std::size_t missing = 0;
    for (std::size_t k = 0; k < nt; ++k) {
        const SDataSet& set = sets[k];
        // Lives for one turn of the loop, so only one data set's descriptor and markup are held at
        // a time.
        CVtkImageFile image;
        std::string why;
        if (!image.Open(set.path, &why)) {
            return Refuse(error,
                          "cannot read " + Quote(set.path) + " (a data set of " + Quote(path) + "): " + why);
        }
        // The earliest data set, not the first listed, fixes the grid and the reported array name.
        // Begin waits until that grid is known and is called once for all nt frames.
        if (k == 0) {
            first = image.Grid();
            arrayName = image.ArrayName();
            if (!builder.Begin(first.nx, first.ny, static_cast<int>(nt), first.box,
                               static_cast<float>(timeExtent), &why))
                return Refuse(error, CannotRead(path, why));
        } else if (!image.Grid().SameAs(first)) {
            return Refuse(error, CannotRead(path, "its data set " + Quote(set.file) + " has a grid of " +
                                                      image.Grid().Describe() + ", its first (" +
                                                      Quote(sets[0].file) + ") one of " + first.Describe() +
                                                      "; every data set must have the same grid"));
        }
        std::size_t frameMissing = 0;
        if (!image.Decode(builder.Frame(static_cast<int>(k)), &frameMissing, &why)) {
            return Refuse(error,
                          "cannot read " + Quote(set.path) + " (a data set of " + Quote(path) + "): " + why);
        }
        missing += frameMissing;
    }
    Describe(source, "VTK collection", arrayName, missing);
    if (source != nullptr) source->notes = std::move(notes);
    return true;
}

}  // namespace

// The type found in the markup decides, whatever the file is called. Inspect is used rather than
// Open, which would load the same file a second time; the collection path borrows only the loaded
// markup of this image object.
bool ReadVtkXml(const std::string& path, CFieldBuilder& builder, SFlowSource* source, SFlowReadError* error) {
    CVtkImageFile image;
    std::string why;
    if (!image.Xml().Load(path, &why)) return Refuse(error, CannotRead(path, why));
    if (image.Xml().Type() == "Collection") return ReadCollection(path, image.Xml(), builder, source, error);
    if (!image.Inspect(&why)) return Refuse(error, CannotRead(path, why));
    return ReadSingle(path, image, builder, source, error, "VTK image data");
}

bool ReadVtkLegacy(const std::string& path, CFieldBuilder& builder, SFlowSource* source,
                   SFlowReadError* error) {
    CVtkLegacyFile file;
    std::string why;
    if (!file.Open(path, &why)) return Refuse(error, CannotRead(path, why));
    return ReadSingle(path, file, builder, source, error, "VTK legacy structured points");
}
