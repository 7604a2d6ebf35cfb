#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/XmlDoc.h"

// Every number a stored drawing, point or line holds, checked before it is
// read: the readers take a text that is no number for 0, and a value far
// beyond any scene would shrink everything else on the Plan to nothing. One
// table says what each value means in the user's words, what it may be, and
// what a damaged one costs: the object keeps a stated value, or is left out.

// A stored text as a message shows it: a long one cut short, so that no
// damaged value makes a message larger than the screen.
std::string ShortStoredText(std::string_view text);
// The same in «», as an open message quotes it.
std::string QuotedStoredValue(std::string_view text);

// Why the stored text `stored` is not a number from `lo` to `hi` (whole
// when `whole` is set), as the open names it ("«abc» не число", "«-1» вне
// пределов 0..255"); empty when it is one.
std::string StoredNumberFault(const std::string& stored, double lo, double hi, bool whole);

// What the drawing of an "Object" element of the Plan stream is, as the menus
// name it ("линия", "криволинейная линия №3", "текст «Дом»", "размер (XYZ)").
std::string DrawingKindInWords(const XmlDoc& xml, XmlRange el, const std::string& type);

// What the check of one stored object found.
struct CheckedValues {
    // The first value the object cannot be read with, said with where it
    // stands ("точка 6: координата x «nan» не число", "конец: номер точки
    // «abc» не число"); empty when there is none. The object is left out.
    std::string leftOut;
    // Values the object keeps a stated value for, each said with what it
    // takes ("высота текста «nan» не число — взято значение 1"), and stored
    // counts that disagree with the values stored, which are what is kept.
    std::vector<std::string> replaced;
    // The object's element as the reader is to take it, every replacement
    // made; empty when it is taken as stored.
    std::string text;
};

// Checks every stored value of the "Object" element `el` of kind `type`
// (places, sizes, counts, numbers of points and pages, colours, widths,
// heights, flags; "*" when the kind is not known: those of every kind).
// Places and distances must lie within `bound` of 0 (`limit` says the
// bound in words).
CheckedValues CheckStoredValues(const XmlDoc& xml, XmlRange el, const std::string& type,
                                double bound, const std::string& limit);

// The element of `checked.text` read into `doc`, when there is one; else
// `el` of `xml` as it is. What the object's reader is handed.
struct ObjectToRead {
    const XmlDoc* xml;
    XmlRange el;
};
ObjectToRead TakenAsChecked(const XmlDoc& xml, XmlRange el, const CheckedValues& checked,
                            XmlDoc& doc);
