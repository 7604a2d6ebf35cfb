#pragma once

#include "model/BmpRect.h"

// A picture read from a document stream (LoadFromStream).
class BmpRectStream : public BmpRect {
public:
    BmpRectStream();
};
