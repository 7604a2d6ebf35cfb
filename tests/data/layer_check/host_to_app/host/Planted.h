#pragma once
// A shared dialog part reaching up into the main window.
#include "platform/ui/NumberEdit.h"
#include "app/ViewWidget.h"
