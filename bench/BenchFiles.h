// SPDX-License-Identifier: Zlib
// The pictures and TGA files the benchmarks load and save, made once at benchmark time.
#pragma once

#include <zorv/CColor.h>

#include <string>
#include <vector>

// The side of the big pictures: 4096, or ZORV_BENCH_SIDE for a quick run.
int BigSide();

// Noise-like pictures compress poorly; flat ones are large even areas.
enum class Content
{
    Noise,
    Flat,
};

std::vector<CColor> BigPicture(Content content);

// The first channels of red, green, blue and alpha of each pixel, in that order, as stb takes them.
std::vector<uint8_t> StbChannels(const std::vector<CColor>& pixels, int channels);

struct BenchFile
{
    std::string name; // also the benchmark's label
    std::string path;
};

// Every file of the load benchmarks; each is written on first use into BenchFolder().
const std::vector<BenchFile>& LoadFiles();
// ZORV_BENCH_DIR, or /dev/shm/zorv-bench (/tmp/zorv-bench without /dev/shm), with a folder for
// each side inside.
std::string BenchFolder();
// ZORV_BENCH_DISK_DIR, or /var/tmp/zorv-bench: a folder on a disk, for the saves that sync.
std::string DiskFolder();
