#include "model/MainFrameState.h"

MainFrameState& FrameState() {
    static MainFrameState state;
    return state;
}
