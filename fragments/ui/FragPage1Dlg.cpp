/*
 * Loads a picture file into a BmpRectFrag held by the page's shape manager, fits the view port to
 * its bounds and paints it on white; saving sizes that fragment and writes it out. A successful
 * load clears the manager before adding the new fragment, while a failed one deletes the fragment
 * and leaves the manager as it was.
 */
#include "fragments/ui/FragPage1Dlg.h"

#include <QPainter>

#include "fragments/BmpRectFrag.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

FragPage1Dlg::FragPage1Dlg(QWidget* parent) : QWidget(parent) {
    setObjectName("145");
    setMinimumSize(320, 240);
    port_.InitMatrix();
    port_.Resize(width(), height());
}

FragPage1Dlg::~FragPage1Dlg() {
    manager_.Clear();
}

bool FragPage1Dlg::LoadPicture() {
    const std::optional<std::string> path =
        platform::AskOpenFileName("Укажите файл рисунка", {{"GIF", "*.GIF"},
                                                           {"JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
                                                           {"BMP", "*.BMP;*.DIB;*.RLE"},
                                                           {"TIFF", "*.TIF;*.TIFF"},
                                                           {"PNG (*.PNG)", "*.PNG"}});
    // An empty optional means the user cancelled, so no message is shown, unlike an empty path.
    if (!path)
        return false;
    if (path->empty()) {
        platform::ShowMessage("Неправильный путь");
        return false;
    }
    return LoadPictureFile(*path);
}

bool FragPage1Dlg::LoadPictureFile(const std::string& path) {
    auto* fragment = new BmpRectFrag;
    if (!fragment->LoadPictureFile(path)) {
        std::string text = "Не удалось загрузить рисунок " + path;
        if (!fragment->LoadProblem().empty())
            text += ": " + fragment->LoadProblem();
        // The fragment was never handed to the manager, so it is deleted here.
        delete fragment;
        platform::ShowMessage(text);
        update();
        return false;
    }
    // Clearing only after a successful load keeps the previous picture on a failure.
    manager_.Clear();
    manager_.AddShape(fragment);
    FitToWindow();
    pictureName_ = fragment->pictureTitle;
    update();
    return true;
}

void FragPage1Dlg::FitToWindow() {
    // With nothing loaded the port keeps its current view.
    if (manager_.IsEmpty())
        return;
    port_.FitToBounds(manager_.Bounds(), 0);
    update();
}

bool FragPage1Dlg::SaveFragment(double lengthMm, double widthMm, const std::string& path) {
    // When sizing is refused, nothing is written and no repaint is requested.
    if (!manager_.SetFragmentSize(lengthMm, widthMm))
        return false;
    const bool saved = manager_.SaveFragmentFile(path);
    update();
    return saved;
}

void FragPage1Dlg::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), Qt::white);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    manager_.PaintCopy(g, port_);
}

void FragPage1Dlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The port takes the new size before fitting, or the fit would use the old window size.
    port_.Resize(width(), height());
    FitToWindow();
}
