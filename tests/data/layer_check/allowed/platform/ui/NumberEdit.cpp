#include "platform/ui/NumberEdit.h"
#include "platform/Folders.h"
