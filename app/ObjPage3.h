#pragma once

#include <QWidget>

class CMainFrame;
class QLineEdit;

// "DXF": the text height of the DXF export, and the export itself.
class ObjPage3 : public QWidget {
    Q_OBJECT
public:
    explicit ObjPage3(CMainFrame& frame);

    // The sheet closes: the text height typed is kept.
    void Store();
    // The text height typed, taken or refused with its message.
    bool TakeTyped() { return ReadTextHeight(); }

private:
    void OnCreateDxf();
    // A typed height (one differing from the height kept) in its range is
    // taken; false otherwise, with a message naming the field and its range,
    // and the field shows the kept height.
    bool ReadTextHeight();

    CMainFrame& frame_;
    QLineEdit* height_ = nullptr;
};
