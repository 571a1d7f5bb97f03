/*
 * Reads and writes fixed-width little-endian integers, floats and zero-terminated 8- and 16-bit
 * strings on the engine's file interfaces. Integer reads share one helper that assembles up to
 * four bytes, and integer and float writes share one that splits a value into bytes. Every
 * function does nothing and returns zero or an empty string when given a null file.
 */
#include "io/FileHelpers.h"

#include <cstring>

namespace kiln::io {

namespace {
// Reads `n` bytes as an unsigned little-endian number; missing bytes count as 0.
uint32_t readLE(IReadFile* file, int n) {
    // The read count is ignored; bytes not delivered stay 0, so reading 0x34 then end of data with
    // n = 2 gives 0x0034.
    uint8_t b[4] = {0, 0, 0, 0};
    if (file)
        file->read(b, n);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

void writeLE(IWriteFile* file, uint32_t v, int n) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    if (file)
        file->write(b, n);
}
} // namespace

int32_t readInt32(IReadFile* file) { return static_cast<int32_t>(readLE(file, 4)); }
// Only the low 16 bits are kept, so bytes 0xFF 0xFF read as -1.
int16_t readInt16(IReadFile* file) { return static_cast<int16_t>(readLE(file, 2)); }
uint8_t readByte(IReadFile* file) { return static_cast<uint8_t>(readLE(file, 1)); }

float readFloat32(IReadFile* file) {
    uint8_t b[4];
    // A float is all-or-nothing: a short read gives 0.0 instead of a value built from partial
    // bytes.
    if (!file || file->read(b, 4) != 4)
        return 0.0f;
    const uint32_t bits = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                          (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    float f;
    // memcpy reinterprets the bits without breaking aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
}

stringc readString(IReadFile* file) {
    // Gathered in chunks of 255 so that long strings do not cost one append per byte.
    stringc out;
    if (!file)
        return out;
    char chunk[255];
    int n = 0;
    char c;
    while (file->read(&c, 1) == 1 && c != 0) {
        chunk[n++] = c;
        if (n == 255) {
            out.append(chunk, n);
            n = 0;
        }
    }
    // The final, possibly empty, partial chunk is appended after the loop ends at a 0 byte or end
    // of data.
    out.append(chunk, n);
    return out;
}

stringw readWideString(IReadFile* file) {
    stringw out;
    if (!file)
        return out;
    char16_t chunk[255];
    int n = 0;
    uint8_t b[2];
    while (file->read(b, 2) == 2) {
        // Each unit is low byte first; an odd trailing byte is dropped with the loop's end.
        const char16_t c = static_cast<char16_t>(b[0] | (b[1] << 8));
        if (c == 0)
            break;
        chunk[n++] = c;
        if (n == 255) {
            out.append(chunk, n);
            n = 0;
        }
    }
    out.append(chunk, n);
    return out;
}

void writeInt32(IWriteFile* file, int32_t value) { writeLE(file, static_cast<uint32_t>(value), 4); }
void writeInt16(IWriteFile* file, int16_t value) { writeLE(file, static_cast<uint16_t>(value), 2); }
void writeByte(IWriteFile* file, uint8_t value) { writeLE(file, value, 1); }

void writeFloat32(IWriteFile* file, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writeLE(file, bits, 4);
}

void writeString(IWriteFile* file, const stringc& text) {
    if (!file)
        return;
    if (!text.empty())
        file->write(text.data(), static_cast<int32_t>(text.size()));
    const char zero = 0;
    // The terminator is written even for an empty string, so readString always has a 0 to stop on.
    file->write(&zero, 1);
}

void writeWideString(IWriteFile* file, const stringw& text, bool terminate) {
    if (!file)
        return;
    stringc bytes;
    bytes.reserve(text.size() * 2 + 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    if (terminate)
        bytes.append(2, '\0');
    // An empty unterminated string writes nothing at all.
    if (!bytes.empty())
        file->write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

} // namespace kiln::io
