#pragma once

// memmem and memrchr, GNU C library extensions the byte searches of the codec
// and the data packets use, for the Windows C runtime, which lacks them. The
// Windows build includes this header into every C++ file (see
// src/CMakeLists.txt), so those sources stay as they are.

#include <cstddef>
#include <cstring>
#include <string_view>

inline void *memmem(const void *haystack, std::size_t haystackLen, const void *needle, std::size_t needleLen)
{
    if (needleLen == 0)
        return const_cast<void *>(haystack);
    const std::string_view h(static_cast<const char *>(haystack), haystackLen);
    const std::size_t at = h.find(std::string_view(static_cast<const char *>(needle), needleLen));
    return at == std::string_view::npos ? nullptr : const_cast<char *>(h.data() + at);
}

inline void *memrchr(const void *s, int c, std::size_t n)
{
    const auto *p = static_cast<const unsigned char *>(s);
    while (n > 0) {
        --n;
        if (p[n] == static_cast<unsigned char>(c))
            return const_cast<unsigned char *>(p + n);
    }
    return nullptr;
}
