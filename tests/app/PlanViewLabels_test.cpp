#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <string>
#include <vector>

#include "document/ProjectData.h"
#include "shapes/DimPlan.h"
#include "tests/app/PlanStage.h"
#include "tests/app/WindowGrab.h"

// A dimension on a Plan fitted to the window: its figures on screen are at
// least nine device pixels tall, while painting the same Plan for paper
// keeps the document's size.
namespace {

class PlanViewLabelsTest : public PlanStage {
protected:
    void SetUp() override { StartThroughProgram({}); }

    // The height of the figures inside the label's box: the first run of
    // inked rows from the top (the dimension line lies below the figures,
    // past an empty gap).
    int FigureHeight(const QImage& img, const DimPlan& dim) {
        const QTransform toDevice = view->Port().Transform();
        QRectF box;
        for (const PointD& c : dim.labelBox.corners)
            box |= QRectF(toDevice.map(QPointF(c.x, c.y)), QSizeF(0.001, 0.001));
        const QRect r = box.toAlignedRect();
        int first = -1, last = -1;
        for (int y = r.top() - 2; y <= r.bottom() + 2; ++y) {
            bool inked = false;
            for (int x = r.left(); x <= r.right() && !inked; ++x) {
                const QRgb c = img.pixel(x, y);
                inked = 255 - std::min({qRed(c), qGreen(c), qBlue(c)}) >= 64;
            }
            if (inked && first < 0)
                first = y;
            if (inked)
                last = y;
            else if (first >= 0)
                break;
        }
        return first < 0 ? 0 : last - first + 1;
    }
};

}  // namespace

TEST_F(PlanViewLabelsTest, DimensionFiguresAtTheFitZoomAreAtLeastNinePixelsTall) {
    // A 40 m site: the document's label size is a few pixels at the fit zoom.
    auto* dim = new DimPlan;
    dim->bPlan = true;
    dim->SetPoints(Free(0, 0), Free(40, 0), Free(20, 2));
    dim->ComputeLegs(PointD{20, 2});
    dim->FollowNodes();
    Plan().drawList.Add(dim);
    dim->SetOwner(&Plan().nodeList);
    ASSERT_FALSE(dim->label.empty());
    view->FitToWindow();

    const QImage screen = windowgrab::Shown(view);
    EXPECT_GE(FigureHeight(screen, *dim), 9) << "on screen";

    // Painted as for paper (no screen), with the same view: the document's size.
    QImage paper(view->size(), QImage::Format_ARGB32);
    paper.fill(Qt::white);
    {
        QPainter g(&paper);
        g.setRenderHint(QPainter::Antialiasing);
        Plan().PaintPlan(g, view->Port());
    }
    const double scale = view->Port().GetMatrix().m11;
    const double asSet = 0.716 * ProjectDataInstance().dimFontPlan * 16 * scale;
    ASSERT_LT(asSet, 8) << "the case needs a label too small as set";
    EXPECT_NEAR(FigureHeight(paper, *dim), asSet, 1.5) << "on paper";
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{});
}
