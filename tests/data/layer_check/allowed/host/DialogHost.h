#pragma once
#include "host/ToolDialog.h"
#include "platform/ui/NumberEdit.h"
#include "model/ManagPlan.h"
