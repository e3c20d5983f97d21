#pragma once
// Writes a rendered bitmap as a binary PNM (P6 for colour, P5 for grey) or
// as a PNG file, its rows filtered and deflated here (no compression
// library needed).

#include <string>

struct SplashRasterBitmap;

bool writePnm(const SplashRasterBitmap* bitmap, const std::string& path);
bool writePng(const SplashRasterBitmap* bitmap, const std::string& path);
