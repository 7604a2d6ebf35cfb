// Tests, benchmarks and scripts are not checked.
#include "app/MainFrame.h"
#include "tests/support/TestEnvironment.h"
