// A feature dialog reaching into another feature's dialogs.
#include "platform/ui/NumberEdit.h"
#include "fragments/ui/FragSetDlg.h"
