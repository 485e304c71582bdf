#pragma once

#include <string>

namespace oskel::test {

// Pictures for the network tests, encoded by the system's image library: a
// solid square of the given size.
std::string pngPicture(int width, int height);
std::string jpegPicture(int width, int height);
// An icon file whose single entry is the PNG of a square (as modern favicons
// store their large sizes).
std::string icoWithPngEntry(int side);
// An icon file as the image library writes it (uncompressed entries).
std::string icoPicture(int side);
// A valid PNG header that claims a picture of width × height pixels,
// followed by no real pixel data.
std::string pngHeaderClaiming(unsigned width, unsigned height);

} // namespace oskel::test
