#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <string>
#include <vector>

#include "model/TsNode.h"
#include "tests/app/SceneDocument.h"
#include "tests/app/UserMenu.h"
#include "tests/app/WindowGrab.h"

// "Установка ориентира" → «Расп. квадрат» on four photos loaded in an order
// that is not the order of their directions: the photos are numbered anew.
// The photo views go on showing the photos the user had in them, under their
// new numbers; the photo list and the Plan show the new numbering at once,
// and the next command shows the same photos still.
namespace {

class RecognitionRenumberingTest : public FourPhotosTest {
protected:
    std::string FileOf(const Manag* page) {
        const std::string path = page->pagePicture->GetFilePath();
        return path.substr(path.rfind('/') + 1);
    }

    // The share of pixels of two grabs of one size that agree, but for the
    // caption's corner and a hair of shading.
    static double Agreement(const QImage& a, const QImage& b) {
        if (a.size() != b.size())
            return 0;
        long same = 0, all = 0;
        for (int y = 40; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                ++all;
                same += std::abs(qRed(p) - qRed(q)) <= 24 &&
                        std::abs(qGreen(p) - qGreen(q)) <= 24 &&
                        std::abs(qBlue(p) - qBlue(q)) <= 24;
            }
        return all ? double(same) / all : 0;
    }

    // The rows of the open «Загрузка снимков» list: number and file.
    std::vector<std::string> ListRows() {
        std::vector<std::string> rows;
        QDialog* d = Dialog(D::BmpPath);
        auto* list = d ? d->findChild<QTableWidget*>() : nullptr;
        EXPECT_NE(list, nullptr);
        if (!list)
            return rows;
        for (int r = 0; r < list->rowCount(); ++r) {
            const std::string path = list->item(r, 1)->text().toStdString();
            rows.push_back(list->item(r, 0)->text().toStdString() + " " +
                           path.substr(path.rfind('/') + 1));
        }
        return rows;
    }
    std::vector<std::string> PagesInOrder() {
        std::vector<std::string> rows;
        for (const Manag* page : frame->photoSet.pages)
            rows.push_back(std::to_string(page->pageNumber) + " " + FileOf(page));
        return rows;
    }

    // What the window shows: each photo view its photo (as grabbed before)
    // under the photo's number, and the Plan every photo's standpoint under
    // its number.
    void ExpectShown(Manag* left, Manag* right, const QImage& leftShot, const QImage& rightShot,
                     const std::string& when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(FileOf(Page(ViewId::LeftPhoto)), FileOf(left)) << "the left view changed photo";
        ASSERT_EQ(FileOf(Page(ViewId::RightPhoto)), FileOf(right))
            << "the right view changed photo";
        for (auto [v, page, shot] : {std::tuple{ViewId::LeftPhoto, left, &leftShot},
                                     std::tuple{ViewId::RightPhoto, right, &rightShot}}) {
            EXPECT_EQ(View(v)->Caption(), std::to_string(page->pageNumber));
            const QImage now = windowgrab::SettledShown(View(v));
            EXPECT_GT(Agreement(*shot, now), 0.9) << "the view shows another picture";
        }
        // The Plan: a standpoint per photo, numbered as the photos are, and
        // drawn.
        std::vector<int> standpoints;
        for (Shape* s : frame->plans.Plan(1).nodeList)
            if (auto* t = dynamic_cast<TsNode*>(s))
                if (const Manag* page = frame->photoSet.FindByOwnerList(t->photoList))
                    standpoints.push_back(page->pageNumber);
        std::sort(standpoints.begin(), standpoints.end());
        EXPECT_EQ(standpoints, (std::vector<int>{1, 2, 3, 4}));
        FitPlan();
        EXPECT_GT(windowgrab::Coloured(View(ViewId::Plan)), 500) << "the Plan is empty";
    }
};

}  // namespace

TEST_F(RecognitionRenumberingTest, TheViewsKeepTheirPhotosAndEverythingShowsTheNewNumbers) {
    ASSERT_NO_FATAL_FAILURE(
        LoadPhotosWithCamera(scenedoc::kMake, scenedoc::kModel, scenedoc::kSerial));
    // The user looks at the second and the third photo loaded.
    ASSERT_NO_FATAL_FAILURE(ShowPair("right", "third"));
    Manag* left = Page(ViewId::LeftPhoto);
    Manag* right = Page(ViewId::RightPhoto);
    const std::vector<std::string> loaded = PagesInOrder();
    CloseWithEsc(D::BmpPath);
    const QImage leftShot = windowgrab::SettledShown(View(ViewId::LeftPhoto));
    const QImage rightShot = windowgrab::SettledShown(View(ViewId::RightPhoto));
    // The grabs tell the photos apart.
    ASSERT_LT(Agreement(leftShot, rightShot), 0.7);

    // «Расп. квадрат»: the photos get measuring objects, poses and numbers.
    frame->Action(32775)->trigger();
    ASSERT_TRUE(frame->IsDialogOpen(D::Orient));
    Press(Control<QPushButton>(D::Orient, "10428"));
    ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    // Numbered by their directions, which is not the order they were loaded in.
    const std::vector<std::string> numbered{"1 fourth.jpg", "2 left.jpg", "3 right.jpg",
                                            "4 third.jpg"};
    ASSERT_EQ(loaded.size(), 4u);
    ASSERT_EQ(loaded.front().find("fourth.jpg"), std::string::npos)
        << "loaded first: nothing tested";
    EXPECT_EQ(PagesInOrder(), numbered) << "not numbered at once";
    ExpectShown(left, right, leftShot, rightShot, "after «Расп. квадрат»");

    CloseWithEsc(D::Orient);
    EXPECT_EQ(PagesInOrder(), numbered);
    ExpectShown(left, right, leftShot, rightShot, "after the dialog closed");

    // The list of photos, opened twice, shows them in the new order with
    // their numbers.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("«Загрузка снимков» opened, time " + std::to_string(opening));
        usermenu::Choose(*frame, "Обработка снимков", 32776);
        ASSERT_TRUE(frame->IsDialogOpen(D::BmpPath));
        EXPECT_EQ(ListRows(), numbered);
        CloseWithEsc(D::BmpPath);
        ExpectShown(left, right, leftShot, rightShot, "after the list closed");
    }

    // The next command works on the photos in view.
    usermenu::Choose(*frame, "Обработка снимков", 32774);
    ASSERT_TRUE(frame->IsDialogOpen(D::MapNode));
    ExpectShown(left, right, leftShot, rightShot, "in «Установка Стерео СТ»");
    CloseWithEsc(D::MapNode);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
}
