#pragma once

#include "model/BmpRect.h"

// A picture the user picks from a file when the shape is made.
class BmpRectFile : public BmpRect {
public:
    // Asks for the file; on cancel the shape stays without a picture.
    BmpRectFile();
};
