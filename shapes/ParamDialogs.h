#pragma once

#include <functional>

class MapNode;

// The two modal dialogs of the change-parameters tool, asked for by the core.
// The interface installs handlers that show the real dialogs; tests install
// ones that answer from a script. With no handler nobody is asked and the
// answer is a cancel.

// What the object-parameter dialog shows and gives back.
struct ShapeParams {
    int r = 0, g = 0, b = 0;
    int layer = 0;          // draw order
    bool lineMode = false;  // a straight line or a curve: width and type are offered
    double width = 0;       // pen width in world units
    int dashType = 0;       // the line type given; on OK the one chosen
};

// True on OK with `params` changed to the user's values; on Cancel `params`
// is left alone.
using ShapeParamsHandler = std::function<bool(ShapeParams& params)>;
// Shows the node's number and description; on OK the dialog itself stores
// the display flags and the description, and passes them on to the node's
// other copies. True on OK.
using NodeInfoHandler = std::function<bool(MapNode& node)>;

bool AskShapeParams(ShapeParams& params);
bool AskNodeInfo(MapNode& node);

// Install a handler and return the one they replace.
ShapeParamsHandler SetShapeParamsHandler(ShapeParamsHandler handler);
NodeInfoHandler SetNodeInfoHandler(NodeInfoHandler handler);
// Whether anybody answers the two dialogs.
bool HasParamDialogHandlers();
