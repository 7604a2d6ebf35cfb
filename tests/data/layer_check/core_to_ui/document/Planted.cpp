// A core source reaching into a dialog folder.
#include "shapes/Sline.h"
#include "shapes/ui/SplineDlg.h"
