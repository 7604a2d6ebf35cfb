// Allowed includes only, one file a folder: the layering check must pass here.
#include "platform/Folders.h"
#include <QString>
#include <opencv2/core.hpp>
#include "gsf/gsf-infile.h"
