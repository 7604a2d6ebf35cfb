#pragma once

#include <set>
#include <string>
#include <utility>

#include "host/ToolDialog.h"

class FragShowDlg;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// "Фрагмент": the fragment library. The tree lists the fragment files of the
// installed library and of the user's; the chosen one is previewed, a click
// on it marks the anchor, and "Установить фрагмент" hands an anchored copy
// to the Plan to be placed. It also holds the placing options.
class FragSetDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit FragSetDlg(DialogHost& host);
    ~FragSetDlg() override;

    // Run by the main window's mode reset.
    void OnFinish() {}

    void OnPlaceFragment();
    void OnCreateFragment();
    void OnFitToWindow();
    void OnCancelPlacing();
    // The length label, millimetres.
    void ShowLength(double lengthMm);
    // The file of a tree item; empty for a folder.
    static std::string ItemPath(const QTreeWidgetItem* item);

    FragShowDlg* Preview() const { return preview_; }

    QTabWidget* tabs = nullptr;           // 1043
    QTreeWidget* tree = nullptr;          // 1106
    QLabel* cursorLabel = nullptr;        // 1108
    QLabel* lengthLabel = nullptr;        // 1113
    QPushButton* createButton = nullptr;  // 10270
    QPushButton* fitButton = nullptr;     // 1025
    QPushButton* placeButton = nullptr;   // 1107
    QPushButton* cancelButton = nullptr;  // 1111
    QCheckBox* noRotateCheck = nullptr;   // 10248
    QCheckBox* scalingCheck = nullptr;    // 10244
    QCheckBox* scaleXCheck = nullptr;     // 10378
    QCheckBox* scaleYCheck = nullptr;     // 10379

protected:
    // + and - typed anywhere in the dialog stretch the fragment waiting to
    // be placed, as on the Plan: the keyboard stays here after the click on
    // "Установить фрагмент".
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillTree();
    void FillFolder(QTreeWidgetItem* parent, const std::string& library,
                    const std::string& relative);
    void OnItemChosen(QTreeWidgetItem* item);
    void ReadChecks();

    FragShowDlg* preview_ = nullptr;
    // The folders (device and inode) being listed, from the library down.
    std::set<std::pair<unsigned long long, unsigned long long>> openFolders_;
};

// The library dialog while it is open, else null.
FragSetDlg* FragSetDlgInstance();
