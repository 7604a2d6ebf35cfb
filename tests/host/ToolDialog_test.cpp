#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <stdexcept>
#include <vector>

#include "host/DialogHost.h"
#include "host/HostView.h"
#include "host/ToolDialog.h"

namespace {

// A view that only counts what a tool dialog asks of it.
class FakeView : public HostView {
public:
    void TakeFocus() override { ++focused; }
    void Repaint() override {}
    bool StartPlacingPicture(Shape*) override { return false; }
    void LeaveCurrentTool() override {}
    void AddTypedLinePoint(PointD) override {}
    void SetNewShapeColor(int, int, int) override {}
    void ApplyTypedDistance(double) override {}
    void ApplyTypedRadius() override {}
    void FinishSpline() override {}
    void StartCrater() override {}

    int focused = 0;
};

// A host without the main window: one window, one active view, and the mode
// resets it was asked for. The document parts are not the tool dialog's.
class FakeHost : public DialogHost {
public:
    QWidget* MainWindow() override { return &window; }
    ViewId ActiveView() const override { return active; }
    HostView* ViewOf(ViewId v) const override {
        return v == ViewId::Plan && planShown ? const_cast<FakeView*>(&plan) : nullptr;
    }
    void RedrawView(ViewId) override {}
    void RedrawAllViews() override {}
    Manag* ShownPage(ViewId) const override { return nullptr; }
    Manag* ShownPlan() const override { return nullptr; }
    void ShowStatusText(const std::string&) override {}
    ProjectSettings& DocumentSettings() override { throw std::logic_error("not a tool dialog's"); }
    ProjectData& Project() override { throw std::logic_error("not a tool dialog's"); }
    CameraName DocumentCamera() const override { return {}; }
    void SetDocumentCamera(const CameraName&) override {}
    CameraModel& Camera() override { throw std::logic_error("not a tool dialog's"); }
    CameraBase* CameraDatabase() const override { return nullptr; }
    const PhotoSet& Photos() const override { throw std::logic_error("not a tool dialog's"); }
    PlanManagers& Plans() override { throw std::logic_error("not a tool dialog's"); }
    void RecomputeOrientation(bool) override {}
    void CameraAddedToDatabase() override {}
    bool ResetMode(bool hidePalettes) override {
        resets.push_back(hidePalettes);
        return true;
    }
    void RearmLineTool() override {}
    void OnCreateFragment() override {}

    QWidget window;
    FakeView plan;
    ViewId active = ViewId::Plan;
    bool planShown = true;
    std::vector<bool> resets;
};

class CountingDialog : public ToolDialog {
public:
    using ToolDialog::ToolDialog;
    int fieldsRead = 0;

protected:
    void ReadFields() override { ++fieldsRead; }
};

}  // namespace

// Esc and the close box end the tool through the host's mode reset, which
// keeps the palettes; the dialog belongs to the host's window.
TEST(ToolDialogTest, EscAndCloseBoxEndTheToolThroughTheHost) {
    FakeHost host;
    CountingDialog dialog(host);
    EXPECT_EQ(dialog.parentWidget(), &host.window);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(host.resets, std::vector<bool>{false});
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.close();
    EXPECT_EQ(host.resets, (std::vector<bool>{false, false}));
    EXPECT_EQ(dialog.fieldsRead, 0);
}

// Enter and the keypad's Enter take the fields and hand the keyboard to the
// active view, when there is one; the tool stays.
TEST(ToolDialogTest, EnterTakesTheFieldsAndGivesTheKeysToTheActiveView) {
    FakeHost host;
    CountingDialog dialog(host);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTest::keyClick(&dialog, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(host.plan.focused, 2);
    EXPECT_EQ(dialog.fieldsRead, 2);

    host.active = ViewId::LeftPhoto;  // no such view here
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(host.plan.focused, 2);
    EXPECT_EQ(dialog.fieldsRead, 3);
    EXPECT_TRUE(host.resets.empty());
    EXPECT_TRUE(dialog.isVisible());
}

// A dialog that keeps a typed value for correction stays open on Esc and
// the close box, and the tool goes on: no mode reset.
TEST(ToolDialogTest, ADialogThatRefusesItsFieldsStaysOpen) {
    class Refusing : public ToolDialog {
    public:
        using ToolDialog::ToolDialog;
        bool refuse = true;
        int asked = 0;

    protected:
        bool TakeFieldsBeforeClosing() override {
            ++asked;
            return !refuse;
        }
    };
    FakeHost host;
    Refusing dialog(host);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.close());
    EXPECT_EQ(dialog.asked, 2);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(host.resets.empty());
    dialog.refuse = false;
    EXPECT_TRUE(dialog.close());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(host.resets, std::vector<bool>{false});
}
