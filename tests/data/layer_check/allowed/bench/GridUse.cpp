#include "tests/orientation/SyntheticScene.h"
