/*
 * Draws a gradient picture from a size and a seed and encodes it as PNG or TIFF in memory.
 * SimImage renders its pixels at first need, hands the same RGBA buffer to either encoder and
 * caches each result. Equal sizes and seeds give equal bytes. The encoders trust the buffer to
 * hold width * height * 4 bytes. Byte order differs by format: PNG numbers are written high byte
 * first, TIFF numbers and deflate block lengths low byte first.
 */
#include "platform/sim/Image.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::sim {

namespace {

void put32be(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void put16le(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32le(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Writes one PNG chunk. The length counts the data alone, while the checksum covers the type and
// the data. IEND has no data, so its length is 0 and its checksum covers just the four type
// letters.
void chunk(Bytes& out, const char type[4], const Bytes& data) {
    put32be(out, static_cast<uint32_t>(data.size()));
    // An index and not a pointer, because the inserts below may move the buffer.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, crc32(out.data() + typeAt, out.size() - typeAt));
}

// 32-bit FNV-1a: the XOR comes before the multiplication, and unsigned overflow wraps as the hash
// intends. Unlike std::hash, it gives the same value on every platform, so pictures stay
// reproducible.
uint32_t fnv1a(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

// The CRC-32 that PNG uses. The inversion on entry undoes the one on exit, so passing the result
// for one part as crc for the next gives the checksum of both joined.
uint32_t crc32(const uint8_t* bytes, size_t length, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::vector<uint8_t> renderPixels(int64_t width, int64_t height, const std::string& seed) {
    const uint32_t hash = fnv1a(seed);
    const uint8_t r0 = static_cast<uint8_t>(hash), g0 = static_cast<uint8_t>(hash >> 8),
                  b0 = static_cast<uint8_t>(hash >> 16);
    std::vector<uint8_t> rgba(static_cast<size_t>(width * height * 4));
    size_t at = 0;
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            // Scales the column to 0 to 255: a width of 3 gives 0, 127, 255. A single column or
            // row would divide by zero, so it gets 0.
            const int64_t fx = width > 1 ? x * 255 / (width - 1) : 0;
            const int64_t fy = height > 1 ? y * 255 / (height - 1) : 0;
            // Averaging with the seed's colour keeps the sum within a byte: 200 and 255 give 227.
            // Red rises to the right, green rises downwards and blue falls to the right.
            rgba[at++] = static_cast<uint8_t>((r0 + fx) / 2);
            rgba[at++] = static_cast<uint8_t>((g0 + fy) / 2);
            rgba[at++] = static_cast<uint8_t>((b0 + (255 - fx)) / 2);
            rgba[at++] = 255;
        }
    }
    return rgba;
}

Bytes encodePNG(int64_t width, int64_t height, const std::vector<uint8_t>& rgba) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32be(header, static_cast<uint32_t>(width));
    put32be(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filtering, no interlace
    chunk(out, "IHDR", header);

    // The scanlines, each after its filter byte (0: none).
    const size_t stride = static_cast<size_t>(width) * 4;
    Bytes raw;
    // Each row takes one byte more than its pixels. A 2 by 2 picture has a stride of 8 and 18 raw
    // bytes.
    raw.reserve((stride + 1) * static_cast<size_t>(height));
    for (int64_t y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * stride),
                   rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }

    // zlib stream of stored deflate blocks.
    Bytes z{0x78, 0x01};
    size_t offset = 0;
    do {
        // A stored block's length field has 16 bits, hence the limit. 70000 raw bytes become
        // blocks of 65535 and 4465, and only the second carries the final flag. The loop tests at
        // its end, so even empty data gets the one final block a stream needs.
        const size_t length = std::min<size_t>(65535, raw.size() - offset);
        const bool last = offset + length == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(length));
        z.push_back(static_cast<uint8_t>(length >> 8));
        // The length is repeated with its bits inverted, as the format requires: a length of 5 is
        // written 05 00 FA FF.
        z.push_back(static_cast<uint8_t>(~length));
        z.push_back(static_cast<uint8_t>(~length >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                 raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    // Adler-32 over the uncompressed bytes, not the blocks, and stored high byte first. A single
    // byte 1 gives a = 2 and b = 2, so 00 02 00 02.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(z, (b << 16) | a);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

Bytes encodeTIFF(int64_t width, int64_t height, const std::vector<uint8_t>& rgba) {
    // Layout: header, pixel strip, bits-per-sample values, then the directory.
    Bytes out{'I', 'I', 42, 0};
    const uint32_t stripOffset = 8;
    const uint32_t stripBytes = static_cast<uint32_t>(rgba.size());
    // The offsets count from the start of the file. A 2 by 2 picture has 16 pixel bytes, so these
    // values start at 24 and the directory at 32; the writes below must keep to that order.
    const uint32_t bitsOffset = stripOffset + stripBytes;
    const uint32_t ifdOffset = bitsOffset + 8;
    put32le(out, ifdOffset);
    out.insert(out.end(), rgba.begin(), rgba.end());
    for (int i = 0; i < 4; ++i) put16le(out, 8);

    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // TIFF wants the entries in ascending tag order, so a new one has to go in its place. Type 3
    // is a 16-bit value, type 4 a 32-bit one.
    const Entry entries[] = {
        {256, 4, 1, static_cast<uint32_t>(width)},   // ImageWidth
        {257, 4, 1, static_cast<uint32_t>(height)},  // ImageLength
        {258, 3, 4, bitsOffset},                     // BitsPerSample 8,8,8,8
        {259, 3, 1, 1},                              // Compression: none
        {262, 3, 1, 2},                              // PhotometricInterpretation: RGB
        {273, 4, 1, stripOffset},                    // StripOffsets
        {277, 3, 1, 4},                              // SamplesPerPixel
        {278, 4, 1, static_cast<uint32_t>(height)},  // RowsPerStrip
        {279, 4, 1, stripBytes},                     // StripByteCounts
        {284, 3, 1, 1},                              // PlanarConfiguration: chunky
        {338, 3, 1, 2},                              // ExtraSamples: unassociated alpha
    };
    put16le(out, static_cast<uint16_t>(std::size(entries)));
    for (const Entry& e : entries) {
        put16le(out, e.tag);
        put16le(out, e.type);
        put32le(out, e.count);
        // A lone 16-bit value sits in the first half of the four-byte field. BitsPerSample has
        // four values, which do not fit, so its field holds their offset instead.
        if (e.type == 3 && e.count == 1) {
            put16le(out, static_cast<uint16_t>(e.value));
            put16le(out, 0);
        } else {
            put32le(out, e.value);
        }
    }
    put32le(out, 0);  // no further directory
    return out;
}

// Renders at the first call and keeps the result, so the reference stays good as long as the image
// lives.
const std::vector<uint8_t>& SimImage::pixels() const {
    if (m_pixels.empty()) m_pixels = renderPixels(m_width, m_height, m_seed);
    return m_pixels;
}

std::optional<Bytes> SimImage::PNGRepresentation() const {
    // Encoded once; later calls return a copy of the cached bytes.
    if (!m_png) m_png = encodePNG(m_width, m_height, pixels());
    return m_png;
}

std::optional<Bytes> SimImage::TIFFRepresentation() const {
    if (!m_tiff) m_tiff = encodeTIFF(m_width, m_height, pixels());
    return m_tiff;
}

}  // namespace platform::sim
