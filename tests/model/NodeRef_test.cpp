#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPen>

#include "document/ProjectData.h"
#include "model/MainFrameState.h"
#include "model/NodeRef.h"

TEST(NodeRef, SelectionWithAndWithoutCtrl) {
    NodeRefList list;
    FrameState().bCtrlDown = false;
    AddSelectedNode(list, 3, 1, 2);
    AddSelectedNode(list, 4, 1, 2);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front(), (NodeRef{4, 1, 2, -2}));

    FrameState().bCtrlDown = true;
    AddSelectedNode(list, 5, 2, 3);
    AddSelectedNode(list, 4, 3, 1);  // the same number on another pair
    FrameState().bCtrlDown = false;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.back(), (NodeRef{4, 3, 1, -2}));

    // The first entry with the number answers, whatever its pages.
    NodeRef* found = FindSelectedNode(list, 4);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &list.front());
    EXPECT_EQ(FindSelectedNode(list, 9), nullptr);
    NodeRefList empty;
    EXPECT_EQ(FindSelectedNode(empty, 4), nullptr);
}

TEST(NodeRef, SightFollowsRadiusAndStretch) {
    struct Case {
        float radius, stretch;
    } cases[] = {{40, 1.0f}, {40, 1.5f}, {30, 0.5f}};
    for (const auto& c : cases) {
        ProjectDataInstance().sightRadius = c.radius;
        ProjectDataInstance().sightStretch = c.stretch;
        QImage img(300, 300, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter g(&img);
        DrawCursorMarker(g, QPen(Qt::black, 1), PointD{150, 150});
        g.end();
        // Find the ellipse's extent along the two axes through the centre.
        int left = 300, top = 300;
        for (int x = 0; x < 300; ++x)
            if (qGray(img.pixel(x, 150)) < 128) left = std::min(left, x);
        for (int y = 0; y < 300; ++y)
            if (qGray(img.pixel(150, y)) < 128) top = std::min(top, y);
        EXPECT_NEAR(150 - left, c.radius * c.stretch, 1.5) << c.radius << " " << c.stretch;
        EXPECT_NEAR(150 - top, c.radius, 1.5);
    }
    ProjectDataInstance() = ProjectData{};
}
