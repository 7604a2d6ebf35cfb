#pragma once

#include <QImage>

#include <string>

// A PNG decoded at 1/divisor of its size row by row, each block of
// divisor x divisor pixels averaged: memory holds one row of the file and the
// reduced image, never the full-size pixels, so a small file that claims a
// huge picture costs no more than what is shown of it.
//
// `handled` is false for what this decoder leaves to the general one
// (interlaced files, whose rows come in passes); the image is then null.
// Otherwise a null image means the file is damaged.
QImage DecodePngReduced(const std::string& bytes, int divisor, bool& handled);
