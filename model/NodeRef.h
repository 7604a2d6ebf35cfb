#pragma once

#include <list>

#include "model/PointD.h"

class MapNode;
class QPainter;
class QPen;

// A selected node: number and photo pages, laid out like the node reference
// of a DimPoint; -2 is "none".
struct NodeRef {
    static constexpr int kNone = -2;
    int number = kNone;
    int page1 = kNone;
    int page2 = kNone;
    int page3 = kNone;

    friend bool operator==(const NodeRef&, const NodeRef&) = default;
};

using NodeRefList = std::list<NodeRef>;

// Unless Ctrl is held (the main frame's flag) the list is emptied first; then
// {number, page1, page2, -2} is appended.
void AddSelectedNode(NodeRefList& list, int number, int page1, int page2);
// The same for a clicked photo node: {number, partner page, own page, -2}.
void AddSelectedNodeFromNode(NodeRefList& list, const MapNode& node);
// The first entry with that number, or null. Only the number is compared;
// the caller compares the pages.
NodeRef* FindSelectedNode(NodeRefList& list, int number);
NodeRef* FindSelectedNode(NodeRefList& list, const MapNode& node);

// The sight: an ellipse round the point (device pixels, after the world
// transform was reset) with half-height sightRadius and half-width
// sightRadius * sightStretch from the document settings.
void DrawCursorMarker(QPainter& g, const QPen& pen, PointD point);
