#pragma once

#include <QWidget>

class CMainFrame;
class QLineEdit;

// "DXF": the text height of the DXF export, and the export itself.
class ObjPage3 : public QWidget {
    Q_OBJECT
public:
    explicit ObjPage3(CMainFrame& frame);

    // The sheet closes: the text height is kept.
    void Store();

private:
    void OnCreateDxf();
    // A typed height in its range is taken; false otherwise, with a message
    // naming the range unless quiet, and the field shows the kept height.
    bool ReadTextHeight(bool quiet = false);

    CMainFrame& frame_;
    QLineEdit* height_ = nullptr;
};
