#pragma once

#include <QWidget>

#include <string>

#include "fragments/ManagS.h"
#include "model/ViewPort.h"

// The creation dialog's page: the picture being made into a fragment,
// fitted to the page.
class FragPage1Dlg : public QWidget {
    Q_OBJECT
public:
    explicit FragPage1Dlg(QWidget* parent = nullptr);
    ~FragPage1Dlg() override;

    // Asks for a picture file and shows it; the picture shown before stays
    // when the user cancels or the file is no picture (the user is told).
    bool LoadPicture();
    // The same without asking.
    bool LoadPictureFile(const std::string& path);
    void FitToWindow();
    // Sizes the fragment and writes it to the path; the page is empty
    // afterwards. False (told) when it was not written.
    bool SaveFragment(double lengthMm, double widthMm, const std::string& path);

    bool HasPicture() const { return !manager_.IsEmpty(); }
    // The chosen picture's file name without its extension.
    const std::string& PictureName() const { return pictureName_; }
    ManagS& Manager() { return manager_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ManagS manager_;
    ViewPort port_;
    std::string pictureName_;
};
