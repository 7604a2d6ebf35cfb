/*
 * Keeps one handler for shape parameters and one for node information in function-local statics.
 * The Ask functions call them and fail when none is set. The Set functions swap in a new handler
 * and return the old one, so a caller can restore it.
 */
#include "shapes/ParamDialogs.h"

#include <utility>

namespace {

ShapeParamsHandler& ParamsHandler() {
    static ShapeParamsHandler handler;
    return handler;
}

NodeInfoHandler& InfoHandler() {
    static NodeInfoHandler handler;
    return handler;
}

}  // namespace

bool AskShapeParams(ShapeParams& params) {
    if (!ParamsHandler())
        return false;
    // The handler edits a copy, so params change only when it accepts.
    ShapeParams edited = params;
    if (!ParamsHandler()(edited))
        return false;
    params = edited;
    return true;
}

bool AskNodeInfo(MapNode& node) {
    return InfoHandler() && InfoHandler()(node);
}

ShapeParamsHandler SetShapeParamsHandler(ShapeParamsHandler handler) {
    return std::exchange(ParamsHandler(), std::move(handler));
}

NodeInfoHandler SetNodeInfoHandler(NodeInfoHandler handler) {
    return std::exchange(InfoHandler(), std::move(handler));
}

bool HasParamDialogHandlers() {
    return ParamsHandler() && InfoHandler();
}
