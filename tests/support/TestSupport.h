// Helpers shared by the tests: fatal-line expectations, scratch files and small TGA fixtures.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Fatal lines go to standard output; death tests see standard error. Route one to the other.
void RouteStdoutToStderr();

// Runs statement in a child process and expects exactly output on standard output and status 1.
#define EXPECT_FATAL(statement, output)                                                                                \
    EXPECT_EXIT(                                                                                                       \
        {                                                                                                              \
            RouteStdoutToStderr();                                                                                     \
            statement;                                                                                                 \
        },                                                                                                             \
        ::testing::ExitedWithCode(1), ::testing::Eq(std::string(output)))

// A fresh path in this test's scratch folder; nothing exists there yet.
std::string ScratchPath(const std::string& name);
// Writes bytes to a fresh scratch file and returns its path.
std::string WriteScratch(const std::string& name, const Bytes& bytes);
Bytes ReadWhole(const std::string& path);

#ifndef _WIN32
// The names in path's folder that begin with "." and path's name: what a save leaves beside it.
std::vector<std::string> LeftBeside(const std::string& path);
// Files may grow no larger than bytes from now on; a write beyond fails instead of raising a
// signal. For a death test's child.
void LimitFileSize(unsigned long bytes);
#endif

// A TGA file, field by field, with the pixel data (raw bytes or packets) appended as given.
struct TgaFixture
{
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 2;
    uint16_t colorMapStart = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapDepth = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t pixelDepth = 32;
    uint8_t descriptor = 0x28; // top to bottom, 8 alpha bits
    Bytes id;
    Bytes colorMap;
    Bytes data;

    Bytes Header() const;
    Bytes Whole() const;
};

// Appends the little-endian bytes of value.
void PutU16(Bytes& bytes, uint16_t value);
