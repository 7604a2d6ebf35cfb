#include "exports/PixelExport.h"
#include "platform/Folders.h"
