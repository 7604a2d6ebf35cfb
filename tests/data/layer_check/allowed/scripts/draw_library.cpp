#include "scripts/FragmentFileWriter.h"
