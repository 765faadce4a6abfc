#pragma once
// Block transfers with a sticky error variable: every routine does nothing once the
// variable is non-zero, so a sequence stops at the first failure and keeps its code.
// Files are untyped (record size 1); the codes are the I/O results of platform.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class RecordFile;
}

namespace kv {

void WriteBlockChecked(int& err, platform::RecordFile& file, const void* data, size_t n);
void ReadBlockChecked(int& err, platform::RecordFile& file, void* buffer, size_t n);
// int32 length, then the characters (none when empty).
void WriteFileText32(int& err, platform::RecordFile& file, std::string_view text);
// Length byte, then the characters (texts are cut to 255).
void WriteFileText(int& err, platform::RecordFile& file, std::string_view text);
void ReadFileText(int& err, platform::RecordFile& file, std::string& text);

// Bounded memory blocks: a transfer that would pass `capacity` sets `err` to 1 and
// moves nothing.
void PutBufferBytes(int& err, const void* source, int32_t n, int32_t capacity, int32_t& position,
                    uint8_t* block);
void GetBufferBytes(int& err, void* destination, int32_t n, int32_t capacity, int32_t& position,
                    const uint8_t* block);
// int32 length (0..255) and the characters; a stored length outside 0..255 sets `err`
// to 1 and leaves `text` and the position alone.
void PutBufferText(int& err, std::string_view text, int32_t capacity, int32_t& position, uint8_t* block);
void GetBufferText(int& err, std::string& text, int32_t capacity, int32_t& position, const uint8_t* block);

}  // namespace kv
