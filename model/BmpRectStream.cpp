#include "model/BmpRectStream.h"

BmpRectStream::BmpRectStream() = default;
