#pragma once

#include "host/ToolDialog.h"

class FragPage1Dlg;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "Создание фрагмента": a picture file becomes a fragment file. The user
// loads the picture, types its real length in millimetres and, if wanted,
// its width, and saves it where the file dialog says, the user's library
// offered first.
class FragSheetDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit FragSheetDlg(DialogHost& host);

    // Run by the main window's mode reset.
    void OnFinish() {}

    void OnLoadPicture();
    void OnDefaultWidth();
    // Checks the fields, asks for the file and writes it; true when it was
    // written.
    bool OnSave();

    FragPage1Dlg* Page() const { return page_; }

    QTabWidget* tabs = nullptr;              // 1088
    QLineEdit* lengthEdit = nullptr;         // 1109, mm
    QCheckBox* defaultWidthCheck = nullptr;  // 10245
    QLineEdit* widthEdit = nullptr;          // 10271, mm
    QPushButton* loadButton = nullptr;       // 1032
    QPushButton* saveButton = nullptr;       // 1110

    double length = 0;  // mm
    double width = 0;   // mm

protected:
    void ReadFields() override;

private:
    FragPage1Dlg* page_ = nullptr;
};
