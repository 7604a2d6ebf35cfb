#pragma once

#include <string>

#include "model/XmlDoc.h"

// The places and sizes a stored drawing holds, checked before it is read:
// the readers take a text that is no number for 0, and a value far beyond
// any scene would shrink everything else on the Plan to nothing. A drawing
// with such a value is left out and named, never moved.

// What the drawing of an "Object" element of the Plan stream is, as the menus
// name it ("линия", "криволинейная линия №3", "текст «Дом»", "размер (XYZ)").
std::string DrawingKindInWords(const XmlDoc& xml, XmlRange el, const std::string& type);

// The first value of the element (its points' x, y, z, an arc's centre and
// radius, a fragment's offset, a dimension's leader) that is no finite
// number within `bound` of 0, said with where it stands in the drawing
// ("точка 6: координата x «nan» не число", "конец: координата y «1e300»
// вне пределов ±100 км", `limit` saying the bound); empty when all are sound.
std::string ImpossibleStoredValue(const XmlDoc& xml, XmlRange el, double bound,
                                  const std::string& limit);
