#pragma once
// Images of the simulated world: real bitmaps of the size the world gives, encoded as PNG and TIFF
// on demand. The pixels are a gradient coloured after a seed text (the player's or leaderboard's id),
// so different images look different and the same image always has the same bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit.h"

namespace platform::sim {

// RGBA pixels, row by row, 8 bits per sample.
std::vector<uint8_t> renderPixels(int64_t width, int64_t height, const std::string& seed);
// A PNG file (colour type 6, 8-bit RGBA, zlib stored blocks) of those pixels.
Bytes encodePNG(int64_t width, int64_t height, const std::vector<uint8_t>& rgba);
// A baseline TIFF file (uncompressed RGBA, one strip, little-endian) of those pixels.
Bytes encodeTIFF(int64_t width, int64_t height, const std::vector<uint8_t>& rgba);

uint32_t crc32(const uint8_t* bytes, size_t length, uint32_t crc = 0);

class SimImage : public Image {
public:
    SimImage(int64_t width, int64_t height, std::string seed)
        : m_width(width), m_height(height), m_seed(std::move(seed)) {}

    std::vector<ImageRepresentation> representations() const override { return {{m_width, m_height}}; }
    std::optional<Bytes> TIFFRepresentation() const override;
    std::optional<Bytes> PNGRepresentation() const override;

private:
    const std::vector<uint8_t>& pixels() const;

    int64_t m_width;
    int64_t m_height;
    std::string m_seed;
    mutable std::vector<uint8_t> m_pixels;
    mutable std::optional<Bytes> m_png;
    mutable std::optional<Bytes> m_tiff;
};

}  // namespace platform::sim
