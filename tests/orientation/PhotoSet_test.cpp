/*
 * Exercises PhotoSet, which keeps an ordered list of photo pages (Manag) and two iterators,
 * leftPos and rightPos, naming the pages shown in the left and right photo views. Each test gets a
 * fresh PhotoSet and PlanManagers, a reset MainFrameState, and a ViewsShell installed as the shell
 * instance, so the shown pages, the active view and the navigation state can be checked; TearDown
 * puts back the previous shell. Most tests build pages directly into photos->pages and need no
 * image files; the ones that load pictures write small PNGs to a temporary directory. Plan nodes
 * are checked through PlanManagers, which deletion, renumbering and flag propagation must reach.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <map>

#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/PlanManagers.h"
#include "model/ShapeRegistry.h"
#include "model/ToolMode.h"
#include "model/TsNode.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "orientation/SceneShell.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The scene's own answers plus photo views that show what they are given.
struct ViewsShell : SceneShell {
    // Keeps the last page handed to each view, so a test can compare what the set asked the views
    // to show with its own cursors.
    std::map<ViewId, Manag*> shown;
    // Starts as Other, so a later LeftPhoto or RightPhoto proves that ShowPhoto activated a view.
    ViewId active = ViewId::Other;
    bool navEnabled = false;
    void ShowPage(ViewId v, Manag* page) override { shown[v] = page; }
    void ActivateView(ViewId v) override { active = v; }
    void EnablePhotoNavButtons(bool on) override { navEnabled = on; }
    ViewId ActiveView() const override { return active; }
};

// Gives the page a measuring object with corners on a 10 by 10 square and puts its camera at
// (camX, camY, 10); the renumbering tests expect pages to be ordered by this camera's x and y, and
// pages without an Orientir count as not oriented.
void Orient(Manag& page, double camX, double camY) {
    page.nodeList.Add(new Orientir(PointD{0, 0}, PointD{10, 0}, PointD{10, 10}, PointD{0, 10}));
    page.cameraPosition = {camX, camY, 10};
}

class PhotoSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterNodeShapes();
        RegisterOrientirShapes();
        // SetShellInstance returns the shell it replaces; TearDown reinstates it, so later tests
        // never see this fixture's ViewsShell.
        previous_ = SetShellInstance(&shell);
        // Frame state is global, so it is reset both here and in TearDown to keep the tests
        // independent of each other.
        FrameState() = MainFrameState{};
        photos = std::make_unique<PhotoSet>();
        plans = std::make_unique<PlanManagers>();
    }
    void TearDown() override {
        // The set and the plans are torn down while ViewsShell is still installed, before the
        // previous shell comes back.
        photos.reset();
        plans.reset();
        SetShellInstance(previous_);
        FrameState() = MainFrameState{};
    }
    // Appends pages until the set holds n, naming them by their page number.
    std::vector<Manag*> Pages(int n) {
        while (static_cast<int>(photos->pages.size()) < n) photos->pages.push_back(new Manag);
        // Copies the pointers after appending, so indices in the result match list order; only the
        // first n pages are renumbered, as 100, 101, and so on, which FindByNumber(101) relies on
        // below.
        std::vector<Manag*> out(photos->pages.begin(), photos->pages.end());
        for (int i = 0; i < n; ++i) out[i]->pageNumber = 100 + i;
        return out;
    }
    // Dereferences the cursor, so it is valid only while the iterator still points into pages.
    Manag* Left() { return *photos->leftPos; }
    Manag* Right() { return *photos->rightPos; }

    // Declared first, so it is constructed before, and destroyed after, the shell, the set and the
    // plans.
    ShapeRegistry::Scope scope;
    ViewsShell shell;
    Shell* previous_ = nullptr;
    std::unique_ptr<PhotoSet> photos;
    std::unique_ptr<PlanManagers> plans;
};

}  // namespace

// A fresh set holds two pages and becomes the PhotoSetInstance. It has nowhere to move to: the
// only other page is already on the right, so LeftNext leaves the left view alone and navigation
// stays off. The per-page lists still hold one entry per page, although no picture is loaded.
TEST_F(PhotoSetTest, NewSetHasTwoEmptyPagesAndNoNavigation) {
    EXPECT_EQ(photos->pages.size(), 2u);
    EXPECT_EQ(PhotoSetInstance(), photos.get());
    Manag* left = Left();
    photos->LeftNext();
    EXPECT_EQ(Left(), left);
    photos->UpdateNavigationButtons();
    EXPECT_FALSE(shell.navEnabled);
    double w, h;
    EXPECT_FALSE(photos->FirstImageSize(w, h));
    EXPECT_TRUE(photos->ImagePaths().empty());
    EXPECT_EQ(photos->OrientMarks().size(), 2u);
    EXPECT_EQ(photos->NodeMarks().size(), 2u);
    EXPECT_EQ(photos->PhotoSizes().size(), 2u);
    EXPECT_EQ(photos->Describe(), "");
}

// Adding a third, real 64 by 48 image appends a page, shows it on the right and turns navigation
// on; FirstImageSize reports width 64, and the size title is the bare file name.
TEST_F(PhotoSetTest, ThirdPhotoIsAppendedShownRightAndEnablesNavigation) {
    const std::string path = testenv::NewTempDir("photos") + "/third.png";
    QImage(64, 48, QImage::Format_RGB32).save(QString::fromStdString(path));
    photos->AddPhoto(path);
    ASSERT_EQ(photos->pages.size(), 3u);
    EXPECT_EQ(Right(), photos->pages.back());
    EXPECT_EQ(shell.shown[ViewId::RightPhoto], photos->pages.back());
    EXPECT_TRUE(shell.navEnabled);
    EXPECT_TRUE(photos->HasPhotoPath(path));
    EXPECT_FALSE(photos->HasPhotoPath(path + "x"));
    double w = 0, h = 0;
    ASSERT_TRUE(photos->FirstImageSize(w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(photos->PhotoSizes().back().title, "third.png");
}

TEST_F(PhotoSetTest, NavigationWrapsAndNeverShowsOnePageTwice) {
    auto p = Pages(3);  // A, B, C with A left and B right
    // Trace with A on the left and B on the right: LeftNext goes to C, then wraps to A because B
    // is taken; LeftPrevious from A wraps back to C, then skips B to reach A. RightNext from B
    // goes to C, then wraps past A, which the left view holds, back to B.
    photos->LeftNext();
    EXPECT_EQ(Left(), p[2]);
    photos->LeftNext();
    EXPECT_EQ(Left(), p[0]) << "wraps past B, which the right view shows";
    photos->LeftPrevious();
    EXPECT_EQ(Left(), p[2]);
    photos->LeftPrevious();
    EXPECT_EQ(Left(), p[0]);
    photos->RightNext();
    EXPECT_EQ(Right(), p[2]);
    photos->RightNext();
    EXPECT_EQ(Right(), p[1]) << "wraps past A";
}

TEST_F(PhotoSetTest, DeletingPhotosMovesTheViews) {
    {
        auto p = Pages(4);  // delete the left view's A from A, B, C, D with B on the right
        // The left view moves to the next page, B, and since B was on the right, the right view
        // moves on to C; the list is then B, C, D, so index 2 below is D.
        photos->DeletePhoto(0);
        EXPECT_EQ(Left(), p[1]);
        EXPECT_EQ(Right(), p[2]);
        EXPECT_EQ(photos->pages.size(), 3u);
        photos->DeletePhoto(2);  // D: neither view shows it
        EXPECT_EQ(Left(), p[1]);
        EXPECT_EQ(Right(), p[2]);
    }
    photos = std::make_unique<PhotoSet>();
    {
        auto p = Pages(3);  // the right view's B from A, B, C with A on the left
        // The right view moves to the next page, C, and the left view keeps A.
        photos->DeletePhoto(1);
        EXPECT_EQ(Left(), p[0]);
        EXPECT_EQ(Right(), p[2]);
    }
    photos = std::make_unique<PhotoSet>();
    {
        auto p = Pages(2);  // one of exactly two photos: its page is emptied
        // A number other than -1, so the check below shows that deletion resets it.
        p[0]->pageNumber = 5;
        photos->DeletePhoto(0);
        ASSERT_EQ(photos->pages.size(), 2u);
        EXPECT_EQ(Left(), p[1]) << "the remaining photo comes first, on the left";
        EXPECT_EQ(Right(), p[0]);
        EXPECT_EQ(p[0]->pageNumber, -1);
    }
    photos->DeletePhoto(7);  // no such page: nothing happens
    EXPECT_EQ(photos->pages.size(), 2u);
}

// Clearing the document forgets its stitch records too: the reconstruction
// reads them by series position and would apply a stale record.
TEST_F(PhotoSetTest, ClearLeavesTwoEmptyPagesAndNoStitches) {
    Pages(4);
    photos->stitches.push_back(StitchRecord{});
    // Clear reduces any number of pages to two empty ones and puts the cursors back at the front
    // and the back.
    photos->Clear();
    EXPECT_EQ(photos->pages.size(), 2u);
    EXPECT_TRUE(photos->stitches.empty());
    EXPECT_EQ(Left(), photos->pages.front());
    EXPECT_EQ(Right(), photos->pages.back());
}

// Whichever pages the views show, deleting one of two photos empties that
// photo's page and shows the other first, on the left; clearing empties
// every page, each once.
TEST_F(PhotoSetTest, DeletingOneOfTwoAndClearingEmptyTheRightPages) {
    const std::string dir = testenv::NewTempDir("two-of-two");
    // Writes a 64 by 48 PNG and loads it into the page, so HasPicture can tell which page was
    // emptied.
    auto loaded = [&](Manag* page, const char* name) {
        const std::string path = dir + "/" + name + ".png";
        QImage(64, 48, QImage::Format_RGB32).save(QString::fromStdString(path));
        ASSERT_TRUE(page->pagePicture->LoadFromFile(path));
    };
    // Covers all four cases, either photo deleted with the views in order or swapped, so the
    // result must not depend on which cursor showed the deleted page.
    for (int deleted = 0; deleted < 2; ++deleted)
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "photo " << deleted << " deleted, views "
                                              << (swapped ? "swapped" : "in order"));
            photos = std::make_unique<PhotoSet>();
            auto p = Pages(2);
            loaded(p[0], "a");
            loaded(p[1], "b");
            if (swapped)
                std::swap(photos->leftPos, photos->rightPos);
            // Preloads what the views show, so the checks below prove that the shell was sent the
            // new pages.
            shell.shown = {{ViewId::LeftPhoto, Left()}, {ViewId::RightPhoto, Right()}};
            photos->DeletePhoto(deleted);
            Manag* kept = p[1 - deleted];
            EXPECT_TRUE(kept->pagePicture->HasPicture());
            EXPECT_FALSE(p[deleted]->pagePicture->HasPicture());
            EXPECT_EQ(photos->pages.front(), kept);
            EXPECT_EQ(Left(), kept);
            // The emptied page stays in the list as the second page and goes to the right view.
            EXPECT_EQ(Right(), p[deleted]);
            EXPECT_EQ(shell.shown[ViewId::LeftPhoto], kept);
            EXPECT_EQ(shell.shown[ViewId::RightPhoto], p[deleted]);
        }
    // Clearing from four photos, the left view on each page in turn.
    for (int shownLeft = 0; shownLeft < 4; ++shownLeft) {
        SCOPED_TRACE(::testing::Message() << "left view on photo " << shownLeft);
        photos = std::make_unique<PhotoSet>();
        auto p = Pages(4);
        const char* names[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i)
            loaded(p[i], names[i]);
        // The right view follows the left one and wraps from the fourth page to the first, so in
        // every case both cursors sit on pages that Clear must drop or empty.
        photos->leftPos = std::next(photos->pages.begin(), shownLeft);
        photos->rightPos = std::next(photos->pages.begin(), (shownLeft + 1) % 4);
        photos->Clear();
        ASSERT_EQ(photos->pages.size(), 2u);
        for (Manag* page : photos->pages) {
            // The streamed path names the picture that is still loaded when the check fails.
            EXPECT_FALSE(page->pagePicture->HasPicture()) << page->pagePicture->GetFilePath();
            EXPECT_EQ(page->pageNumber, -1);
        }
        EXPECT_EQ(Left(), photos->pages.front());
        EXPECT_EQ(Right(), photos->pages.back());
    }
}

TEST_F(PhotoSetTest, DeletingAPhotoTakesItsPointsOffTheOtherPhotosAndThePlan) {
    auto p = Pages(3);
    // All three pages belong to series 1, which matches plan 1 below.
    for (Manag* page : p) page->orientNumber = 1;
    auto* a = new MapNode(PointD{1, 1}, "");
    // a and b are partners: each names the other page's node list, and the plan holds them as pair
    // number 1.
    a->SetNumberAndPartner(1, &p[1]->nodeList, 1);
    p[0]->nodeList.Add(a);
    auto* b = new MapNode(PointD{2, 2}, "");
    b->SetNumberAndPartner(1, &p[0]->nodeList, 2);
    p[1]->nodeList.Add(b);
    plans->Plan(1).AddNodePair(Point3D{}, 1, 1, 2, a, b);
    // Removing p0 must also remove b, a's partner on p1, and the plan pair built from them.
    photos->DeletePhoto(0);
    EXPECT_EQ(p[1]->CountMapNodes(), 0);
    EXPECT_TRUE(plans->Plan(1).nodeList.empty());
}

TEST_F(PhotoSetTest, RenumberingByCameraDirection) {
    struct Case {
        std::vector<std::pair<double, double>> cameras;  // NaN: not oriented
        std::vector<int> order;                          // original indices, new order
    } cases[] = {
        {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, {2, 3, 0, 1}},
        {{{0, 1}, {-1, 0}, {0, -1}, {1, 0}}, {1, 2, 3, 0}},
        {{{-1, -1}, {-2, -2}, {5, 0}}, {0, 1, 2}},  // one direction: the old order stays
        {{{NAN, NAN}, {1, 0}, {NAN, NAN}, {-1, 0}}, {3, 1, 0, 2}},
        {{{0, -3}, {0, 3}}, {0, 1}},  // both on the y axis
    };
    // First case traced: the directions (1,0), (0,1), (-1,0), (0,-1) are sorted as (-1,0), (0,-1),
    // (1,0), (0,1), which is indices 2, 3, 0, 1; the second case lists the same directions rotated
    // and lands on the same sequence. In the fourth case, the oriented pages 3 and 1 come first
    // and the unoriented pages 0 and 2 follow in their old order.
    for (const auto& c : cases) {
        photos = std::make_unique<PhotoSet>();
        auto p = Pages(static_cast<int>(c.cameras.size()));
        for (std::size_t i = 0; i < c.cameras.size(); ++i) {
            // Numbers start at -1, so the check below can tell a renumbered page from one that was
            // left alone.
            p[i]->pageNumber = -1;
            if (!std::isnan(c.cameras[i].first)) Orient(*p[i], c.cameras[i].first, c.cameras[i].second);
        }
        // bSameOrder only goes from true to false: it becomes false when this renumbering makes
        // orderAfter differ from orderBefore, and otherwise keeps its earlier value.
        const bool sameBefore = photos->bSameOrder;
        photos->Renumber();
        std::vector<int> order;
        for (Manag* page : photos->pages)
            order.push_back(static_cast<int>(std::find(p.begin(), p.end(), page) - p.begin()));
        EXPECT_EQ(order, c.order);
        // Oriented pages get 1, 2, and so on in list order; k counts only those pages.
        int k = 0;
        for (Manag* page : photos->pages)
            if (page->FindOrientir()) EXPECT_EQ(page->pageNumber, ++k);
            else EXPECT_EQ(page->pageNumber, -1) << "pages without a measuring object keep theirs";
        const bool changed = photos->orderAfter != photos->orderBefore;
        EXPECT_EQ(photos->bSameOrder, sameBefore && !changed);
        // The views keep the photos they showed, under their new numbers.
        EXPECT_EQ(Left(), p[0]);
        EXPECT_EQ(Right(), p[1]);
    }
}

TEST_F(PhotoSetTest, SavedNumbersFollowTheRenumbering) {
    auto p = Pages(3);
    Orient(*p[0], 1, 0);
    Orient(*p[1], -1, 0);
    Orient(*p[2], 0, -1);
    photos->Renumber();  // p1, p2, p0
    EXPECT_FALSE(photos->bSameOrder);
    // Saved numbers are old 1-based positions: saved 1 was p0, now third, so it gives 3; saved 2
    // was p1, now first, so it gives 1; 9 names no page and gives -1.
    EXPECT_EQ(photos->TranslateSavedNumber(1), 3);
    EXPECT_EQ(photos->TranslateSavedNumber(2), 1);
    EXPECT_EQ(photos->TranslateSavedNumber(9), -1);
}

TEST_F(PhotoSetTest, ShowingPhotosAndPairs) {
    auto p = Pages(4);
    for (int i = 0; i < 4; ++i) p[i]->pageNumber = i + 1;
    // Of the numbers 3 and 2, the lower one, 2, goes to the left view and 3 to the right.
    photos->ShowPair(3, 2);
    EXPECT_EQ(Left(), p[1]);
    EXPECT_EQ(Right(), p[2]);
    // A number already shown reports its view without moving anything; 1 is then shown by moving
    // the left view and 4 by moving the right one, while an unknown number gives Other.
    EXPECT_EQ(photos->ShowPhotoNumber(3), ViewId::RightPhoto);
    EXPECT_EQ(photos->ShowPhotoNumber(1), ViewId::LeftPhoto);
    EXPECT_EQ(Left(), p[0]);
    EXPECT_EQ(photos->ShowPhotoNumber(4), ViewId::RightPhoto);
    EXPECT_EQ(Right(), p[3]);
    EXPECT_EQ(photos->ShowPhotoNumber(9), ViewId::Other);
    // ShowPhoto takes a list index: index 0 is already on the left, so the left view is only
    // activated; index 2 (number 3) is moved to the right view, which becomes the active one.
    photos->ShowPhoto(0);
    EXPECT_EQ(shell.active, ViewId::LeftPhoto);
    photos->ShowPhoto(2);
    EXPECT_EQ(Right(), p[2]);
    EXPECT_EQ(shell.active, ViewId::RightPhoto);
}

TEST_F(PhotoSetTest, QueriesAndBroadcasts) {
    auto p = Pages(3);
    // Only p1 is oriented and only p2 has a node, so each mark list has a single + at that page's
    // index.
    Orient(*p[1], 0, 1);
    p[2]->nodeList.Add(new MapNodeMono);
    EXPECT_EQ(photos->OrientedIndexOf(p[1]), 1);
    EXPECT_EQ(photos->OrientedIndexOf(p[0]), 0);
    EXPECT_TRUE(photos->AnyOriented());
    EXPECT_EQ(photos->OrientMarks(), (std::vector<std::string>{"", "+", ""}));
    EXPECT_EQ(photos->NodeMarks(), (std::vector<std::string>{"", "", "+"}));
    // FindByOwnerList maps a node list back to its page; FindByNumber uses the 100+i numbers that
    // Pages gave.
    EXPECT_EQ(photos->FindByOwnerList(&p[2]->nodeList), p[2]);
    EXPECT_EQ(photos->FindByNumber(101), p[1]);
    // Given 7 and 8, GetCurrVert reports the single value 7 and the unoriented p0 stays at 0; an
    // empty list then leaves every page's value as it was.
    photos->SetCurrVert({7, 8});
    EXPECT_EQ(photos->GetCurrVert(), std::vector<int>{7});
    EXPECT_EQ(p[0]->currVert, 0);
    photos->SetCurrVert({});
    EXPECT_EQ(p[1]->currVert, 7) << "no value: the page keeps its own";
}

TEST_F(PhotoSetTest, FlagsReachThePartnerAndThePlanNodeOfThePair) {
    auto p = Pages(3);
    for (int i = 0; i < 3; ++i) p[i]->pageNumber = i + 1;
    // Makes a node numbered n on own, whose partner list is partner's node list.
    auto node = [](Manag& own, Manag& partner, int n) {
        auto* m = new MapNode(PointD{1, 1}, "");
        m->SetNumberAndPartner(n, &partner.nodeList, own.pageNumber);
        own.nodeList.Add(m);
        return m;
    };
    MapNode* a = node(*p[0], *p[1], 1);
    MapNode* b = node(*p[1], *p[0], 1);
    // other shares number 1 but pairs p2 with p0, so the flags must not reach it.
    MapNode* other = node(*p[2], *p[0], 1);  // the same number on another pair
    plans->Plan(1).AddNodePair(Point3D{}, 1, 1, 2, a, b);
    MapNode* plan = plans->Plan(1).FindNodeByNumber(1, 1, 2);
    a->bShowNomer = false;
    a->bShowInfo = true;
    a->SetInfo("столб");
    // Copying a's flags and info reaches its partner b and the plan node of pair (1, 1, 2), but
    // not other.
    photos->PropagateNodeFlags(*a);
    EXPECT_FALSE(b->bShowNomer);
    EXPECT_EQ(b->GetInfo(), "столб");
    EXPECT_EQ(plan->GetInfo(), "столб");
    EXPECT_TRUE(other->bShowNomer);
    EXPECT_EQ(other->GetInfo(), "");
}

// Renumbering relabels the Plan nodes and standpoints of every series, not
// only of the plan on show.
TEST_F(PhotoSetTest, RenumberingReachesThePlansOfEverySeries) {
    auto p = Pages(4);
    Orient(*p[0], 1, 0);   // series 1, becomes photo 4
    Orient(*p[1], -1, 0);  // series 1, photo 1
    Orient(*p[2], 0, -1);  // series 2, photo 2
    Orient(*p[3], 0.5, -1);  // series 2, photo 3
    // Moves p2 and p3 into series 2.
    p[2]->orientNumber = p[3]->orientNumber = 2;
    auto pair = [](Manag& a, Manag& b) {
        auto* na = new MapNode(PointD{1, 1}, "");
        na->SetNumberAndPartner(1, &b.nodeList, 0);
        a.nodeList.Add(na);
        auto* nb = new MapNode(PointD{2, 2}, "");
        nb->SetNumberAndPartner(1, &a.nodeList, 0);
        b.nodeList.Add(nb);
        return std::make_pair(na, nb);
    };
    auto [a1, b1] = pair(*p[0], *p[1]);
    auto [a2, b2] = pair(*p[2], *p[3]);
    // Both plans get pair 1 with page numbers 9 and 9, which Renumber must replace with the new
    // photo numbers.
    plans->Plan(1).AddNodePair(Point3D{}, 1, 9, 9, a1, b1);
    plans->Plan(2).AddNodePair(Point3D{}, 1, 9, 9, a2, b2);
    // Standpoints are counted below as TsNode objects on plan 2, and there must be two of them,
    // numbered after p2 and p3.
    for (Manag* page : p) plans->UpdateCameraStandpoint(*page);
    // Plan 1 is on show, so the checks on plan 2 prove that Renumber does not stop at the shown
    // plan.
    plans->Show(1);
    photos->Renumber();
    // The new order is p1, p2, p3, p0, by the camera directions (-1,0), (0,-1), (0.5,-1), (1,0);
    // so series 2's pair reads pages 2 and 3, and series 1's pair reads pages 4 and 1.
    MapNode* n2 = plans->Plan(2).FindPlanNode(a2);
    ASSERT_NE(n2, nullptr);
    EXPECT_EQ(n2->page1, 2);
    EXPECT_EQ(n2->page2, 3);
    MapNode* n1 = plans->Plan(1).FindPlanNode(a1);
    EXPECT_EQ(n1->page1, 4);
    EXPECT_EQ(n1->page2, 1);
    int standpoints2 = 0;
    for (Shape* s : plans->Plan(2).nodeList)
        if (auto* t = dynamic_cast<TsNode*>(s)) {
            ++standpoints2;
            EXPECT_TRUE(t->number == 2 || t->number == 3) << t->number;
        }
    EXPECT_EQ(standpoints2, 2);
    // Deleting a photo of series 2 takes its Plan node off plan 2 (the
    // photo's nodes are gone with it, so count what is left on the plan).
    photos->DeletePhoto(1);
    int pairs2 = 0;
    for (Shape* s : plans->Plan(2).nodeList)
        if (dynamic_cast<MapNode*>(s) && !dynamic_cast<TsNode*>(s)) ++pairs2;
    EXPECT_EQ(pairs2, 0);
}
