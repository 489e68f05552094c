#pragma once
// The figure's field image as SVG <image> elements: the captured pixels encoded as PNG in memory,
// base64, in data URIs. A URI longer than a viewer's XML parser takes (libxml2 refuses attribute
// values beyond about 10 MB) is split: the image becomes bands of whole rows, one element each,
// stacked without a seam.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Longest data URI the figure writes, in characters.
constexpr std::size_t kMaxFigureDataUri = 8000000;

// PNG (8-bit RGB, the alpha dropped) of `rows` rows of a capture: blue, green, red, alpha bytes,
// `width` pixels a row, top row first. False with a reason when encoding fails.
bool EncodePngRgbInMemory(const unsigned char* bgra, int width, int rows, std::string* png, std::string* error);

// Standard base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

// One band of the image: its first row, its number of rows and its "data:image/png;base64,..." URI.
struct SFigureImageTile {
    int row0 = 0;
    int rows = 0;
    std::string dataUri;
};

// The image as bands of whole rows, top first, each URI at most `maxUri` characters: one band when
// the whole image fits. False with a reason when encoding fails or a single row does not fit.
bool FigureImageTiles(const std::vector<unsigned char>& bgra, int width, int height, std::size_t maxUri,
                      std::vector<SFigureImageTile>* tiles, std::string* error);
