#pragma once
// Little-endian value helpers used by every binary format of the engine. Short reads yield
// zero for the missing bytes, so a truncated file reads as zeros at its tail.
#include <cstdint>

#include "core/Strings.h"
#include "io/IReadFile.h"
#include "io/IWriteFile.h"

namespace kiln::io {

int32_t readInt32(IReadFile* file);
int16_t readInt16(IReadFile* file);
uint8_t readByte(IReadFile* file);
float readFloat32(IReadFile* file);
// 8-bit characters up to (excluding) a 0 byte, or up to the end of data.
stringc readString(IReadFile* file);
// 16-bit units up to (excluding) a 0 unit, or up to the end of data.
stringw readWideString(IReadFile* file);

void writeInt32(IWriteFile* file, int32_t value);
void writeInt16(IWriteFile* file, int16_t value);
void writeByte(IWriteFile* file, uint8_t value);
// The raw bits through writeInt32.
void writeFloat32(IWriteFile* file, float value);
// Every character, then one 0 byte.
void writeString(IWriteFile* file, const stringc& text);
// Every 16-bit unit, then a 0 unit when `terminate` is set.
void writeWideString(IWriteFile* file, const stringw& text, bool terminate);

} // namespace kiln::io
