// A feature dialog reaching into the main window instead of its host.
#include "host/DialogHost.h"
#include "app/MainFrame.h"
