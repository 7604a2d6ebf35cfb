#pragma once

#include <array>
#include <optional>
#include <string>

// "mrv.txt" in the user's Documents folder: the sides A->B, B->C and the
// diagonal A->C of the last measuring object, so that a new document starts
// with them. Three lines, each a number as a C++ stream writes a double
// (6 significant digits), ending in CR LF.
namespace sizesfile {

// Empty when the Documents folder cannot be found.
std::string Path();
bool Exists();
// The three values, or nothing when the file is missing, a value cannot be
// read, or a value is not a finite number greater than 0.
std::optional<std::array<double, 3>> Read();
// Replaces the file; false when the folder is missing or the write failed.
bool Write(double ab, double bc, double ca);

}  // namespace sizesfile
