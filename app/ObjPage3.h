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
    // A typed height above zero is taken, another number shows the kept one
    // again; false when the text is no number (a message unless quiet): it
    // stays for correction.
    bool ReadTextHeight(bool quiet = false);

    CMainFrame& frame_;
    QLineEdit* height_ = nullptr;
};
