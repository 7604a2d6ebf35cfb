#pragma once

#include <string>

#include "model/XmlDoc.h"

// A stored Plan drawing said in the user's words, for the messages about
// what a document's Plan could not take: its kind as the menus name it
// ("размер (XYZ)", "линия", "фрагмент" ...) and where it is, by its figure
// (a text's words, a fragment's picture) or its points (a corner of the
// measuring object, a point by its number, a place in metres).

// The kind of a Plan object by its stored type ("DimLine" -> "размер (XYZ)").
std::string PlanKindInWords(const std::string& type);

// The kind and place of the stored object `el` (an "Object" element).
std::string PlanObjectInWords(const XmlDoc& xml, XmlRange el);
