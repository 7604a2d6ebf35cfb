// A core source reaching into the main window.
#include "document/ProjectData.h"
#include "app/MainFrame.h"
