#pragma once

#include <string>

#include "orientation/Stitch.h"

class Manag;

// What deleting one situation point takes besides the point: the drawings
// on its Plan node (no undo brings them back), the dimension lines ending
// at it on its photos and the stitch lines it ends. Counted by the same
// rules the deletion follows, so that "Да" takes exactly what the question
// named.
struct PointLoss {
    int partialDrawings = 0;  // on the plan of the point's series
    int generalDrawings = 0;  // the general plan's own drawings on its copy
    int photoLines = 0;       // dimension lines on the point's photos
    StitchLoss stitch;
    // Nothing beyond the point and its photos' own lines goes: the user
    // sees those go and is not asked.
    bool Unasked() const { return partialDrawings == 0 && generalDrawings == 0 && stitch.Empty(); }
};

// Stereo point `number` of the photos `a` and `b`.
PointLoss PointLossOfPair(Manag& a, Manag& b, int number);
// Mono point `number` of the photo.
PointLoss PointLossOfMono(Manag& page, int number);

// The question for the loss; `point` names the point after the word
// "точка": "5", "2 снимка 3(м.о.№1)".
std::string PointDeletionQuestion(const std::string& point, const PointLoss& loss);

// The point is to be deleted: when it takes Plan drawings or a stitch line,
// the user is asked first. True to go on: nothing to ask, or "Да".
bool ConfirmPairDeletion(Manag& a, Manag& b, int number);
bool ConfirmMonoDeletion(Manag& page, int number);
