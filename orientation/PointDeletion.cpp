/*
 * Counts what deleting one stereo or mono point would also remove, turns that count into a
 * question, and asks the user only when something beyond the point would go. The two loss
 * functions fill a PointLoss from the Plan drawings on the point's Plan node, the dimension lines
 * at its photo nodes and, for a pair, the stitch loss. PointDeletionQuestion builds the text from
 * that loss. The two confirm functions join both steps through Ask, which shows a Yes/No box.
 */
#include "orientation/PointDeletion.h"

#include "model/Manag.h"
#include "model/ManagPlan.h"
#include "model/ManagPlanSum.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "platform/MessageBox.h"

namespace {

// The drawings that go with the Plan node of a photo's point, as
// ManagPlan::RemoveDependants takes them (texts stay): on the plan of the
// page's series and, on the general plan, those drawn on its copy.
void CountPlanDrawings(const Manag& page, MapNode* photoNode, PointLoss& loss) {
    PlanManagers* plans = PlanManagersInstance();
    ManagPlan* plan = plans && photoNode ? plans->PlanOfPage(page) : nullptr;
    MapNode* planNode = plan ? plan->FindPlanNode(photoNode) : nullptr;
    // A missing Plan node, or a lookup that returns the photo node itself, adds no drawings.
    if (!planNode || planNode == photoNode)
        return;
    for (Shape* s : plan->drawList)
        loss.partialDrawings += ManagPlan::GoesWithNode(*s, planNode, false);
    // When the page's plan is the general plan, its drawings are already in partialDrawings, so
    // counting copies as well would count them twice.
    if (plan != &plans->General())
        loss.generalDrawings +=
            plans->General().CountGoingWithSourceNodes(*plan, {planNode}, false);
}

bool Ask(const std::string& point, const PointLoss& loss) {
    // Dimension lines alone never raise the box, because Unasked ignores photoLines.
    if (loss.Unasked())
        return true;
    return platform::ShowMessage(PointDeletionQuestion(point, loss), platform::MsgButtons::YesNo,
                                 platform::MsgIcon::Question) == platform::MsgResult::Yes;
}

}  // namespace

PointLoss PointLossOfPair(Manag& a, Manag& b, int number) {
    PointLoss loss;
    // Each lookup passes the other photo's node list, so onA is a's node paired with b.
    MapNode* onA = a.FindMapNode(&b.nodeList, number);
    MapNode* onB = b.FindMapNode(&a.nodeList, number);
    // The pair has one Plan node, found from either photo's point.
    CountPlanDrawings(onA ? a : b, onA ? onA : onB, loss);
    loss.photoLines = (onA ? a.CountDimLinesAt(onA) : 0) + (onB ? b.CountDimLinesAt(onB) : 0);
    loss.stitch = StitchLossOfPoint(a, b, number);
    return loss;
}

PointLoss PointLossOfMono(Manag& page, int number) {
    PointLoss loss;
    MapNodeMono* node = page.FindMapNodeMono(number);
    CountPlanDrawings(page, node, loss);
    loss.photoLines = node ? page.CountDimLinesAt(node) : 0;
    return loss;
}

std::string PointDeletionQuestion(const std::string& point, const PointLoss& loss) {
    std::string text = loss.stitch.Empty()
                           ? "Удаляется точка " + point + ".\n"
                           : "Точка " + point + " - конец линии связывания мерных объектов.\n";
    const int drawings = loss.partialDrawings + loss.generalDrawings;
    if (drawings > 0 || loss.photoLines > 0) {
        text += "Вместе с ней будут удалены ";
        // Each plan's share is said apart: the user may be showing the other.
        if (drawings > 0)
            text += "объекты Плана на этой точке: " + std::to_string(drawings) +
                    " (на частном плане: " + std::to_string(loss.partialDrawings) +
                    ", на общем плане: " + std::to_string(loss.generalDrawings) + ")";
        // With 1 partial drawing, 1 general drawing and 3 lines, the text reads "...: 2 (на
        // частном плане: 1, на общем плане: 1); размерные линии на снимках: 3."
        if (drawings > 0 && loss.photoLines > 0)
            text += "; ";
        if (loss.photoLines > 0)
            text += "размерные линии на снимках: " + std::to_string(loss.photoLines);
        text += ".\n";
    }
    if (!loss.stitch.Empty())
        text += StitchLossText(loss.stitch) + "\n";
    return text + "Отменить удаление будет нельзя.\n\nУдалить точку?";
}

bool ConfirmPairDeletion(Manag& a, Manag& b, int number) {
    return Ask(std::to_string(number), PointLossOfPair(a, b, number));
}

bool ConfirmMonoDeletion(Manag& page, int number) {
    return Ask(std::to_string(number) + " снимка " + std::to_string(page.pageNumber) + "(м.о.№" +
                   std::to_string(page.orientNumber) + ")",
               PointLossOfMono(page, number));
}
