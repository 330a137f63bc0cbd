// SPDX-License-Identifier: Zlib
// The name of a save's temporary file in its target's folder, the same on POSIX systems and Windows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// A name for the temporary file of a save to a file called name, most likely one that no file has
// yet: the name with a dot before and six letters after (".photo.tga.Ab3xYz"). Where that would be
// longer than longest, ".zorv." and the six letters. entropy is the process and the time, which
// tell this save's names from another program's; a counter tells them from this program's own.
template <typename Char>
std::basic_string<Char> TemporaryName(const std::basic_string<Char>& name, size_t longest, uint64_t entropy)
{
    static std::atomic<uint64_t> counter{0};
    uint64_t seed = (counter.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9E3779B97F4A7C15ull ^ entropy;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::basic_string<Char> letters;
    for (int k = 0; k < 6; ++k, seed /= 62)
        letters += Char(kLetters[seed % 62]);
    const std::basic_string<Char> named = Char('.') + name + Char('.') + letters;
    if (named.size() <= longest)
        return named;
    const char kShort[] = ".zorv.";
    return std::basic_string<Char>(kShort, kShort + sizeof kShort - 1) + letters;
}
