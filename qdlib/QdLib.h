#pragma once
// The library's one export. `command` is a length-prefixed Windows-1251 text (a length
// byte and up to 255 characters); the answer goes to `result` as a length-prefixed text
// of at most min(maxLength, 255) characters, so `result` needs maxLength + 1 bytes (at
// most 256). Nothing is kept of either buffer after the call.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) void ExecQdLibCmd(const unsigned char* command, unsigned char* result,
                                                         int32_t maxLength);
}
