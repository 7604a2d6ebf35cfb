#pragma once

#include <string>

#include "host/ToolDialog.h"

class FragPage1Dlg;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "Создание фрагмента": a picture file becomes a fragment file of the
// user's library. The user loads the picture, types its real length in
// millimetres and, if wanted, its width, names the file and saves.
class FragSheetDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit FragSheetDlg(DialogHost& host);

    // Run by the main window's mode reset.
    void OnFinish() {}

    void OnLoadPicture();
    void OnDefaultWidth();
    // Checks the fields and writes the file; true when it was written.
    bool OnSave();

    // The file in the user's library for a typed name (".frag" added when
    // missing); empty, with the reason in `error`, for a name that is empty
    // or would lead out of the library folder.
    static std::string TargetPath(const std::string& folder, const std::string& name,
                                  std::string& error);

    FragPage1Dlg* Page() const { return page_; }

    QTabWidget* tabs = nullptr;              // 1088
    QLineEdit* lengthEdit = nullptr;         // 1109, mm
    QCheckBox* defaultWidthCheck = nullptr;  // 10245
    QLineEdit* widthEdit = nullptr;          // 10271, mm
    QLineEdit* nameEdit = nullptr;           // the file's name in the library
    QPushButton* loadButton = nullptr;       // 1032
    QPushButton* saveButton = nullptr;       // 1110

    double length = 0;  // mm
    double width = 0;   // mm

protected:
    void ReadFields() override;

private:
    FragPage1Dlg* page_ = nullptr;
};
