#pragma once

#include "host/ToolDialog.h"

#include <array>
#include <string>
#include <vector>

class CMainFrame;
class CMyListCtrl;
class Manag;
class MapNode;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The modeless dialog that goes with setting stereo situation points: the
// list of point pairs with their base and error, a name for each point, the
// deletion of a pair and the aiming marker. The rows list the points' numbers
// in order, whatever they run from (a document made elsewhere may number a
// series 7, 8, ...); a row stands for its point.
class MapNodeDlg : public ToolDialog {
    Q_OBJECT
public:
    explicit MapNodeDlg(CMainFrame& frame);
    ~MapNodeDlg() override;

    // A stereo point was placed on the left (or else the right) photo.
    void OnPointAdded(bool leftPhoto);
    // The rows are built again from the two photos; the names stay.
    void FillPointList();
    // The selected row becomes the main window's selected point.
    void OnClickPointList();
    void OnChangeNodeName();
    void OnShowSight();
    void OnDeletePoint();
    // Points set on one photo only are dropped, highest numbers first.
    void BalancePointCounts();
    // Run by the main window's mode reset, once.
    void OnFinish();

    bool ShowSight() const;
    CMyListCtrl* PointList() const { return pointList; }

private:
    void OnInitDialog();
    Manag* LeftPage() const;
    Manag* RightPage() const;
    // The numbers of the points of the shown pair on either photo, in order:
    // the rows' points.
    std::vector<int> PointNumbers() const;
    int NumberOfRow(int row) const;
    void BuildRows();
    // Drawings on the point's Plan node, or a stitch line ending at it (the
    // series it placed moves), go with it: the user is asked first. True to
    // go on.
    bool ConfirmPointLoss(int number);
    void SetRowText(int row, int column, const std::string& text);
    void SetNameField(const QString& text);
    // The two photos' nodes of point `number` of the shown pair (null where
    // a photo has none); its name lives on them.
    std::array<MapNode*, 2> PairNodes(int number) const;
    std::string PointName(int number) const;
    void SetPointName(int number, const std::string& name);

    bool closing = false;
    // The row whose name the edit shows and takes; -1: none.
    int selectedRow = -1;
    std::vector<std::string> names;
    std::vector<int> rowNumbers;          // the point of each row
    QLineEdit* nameEdit = nullptr;        // 1093
    CMyListCtrl* pointList = nullptr;     // 1042
    QCheckBox* showSightCheck = nullptr;  // 10185
    QPushButton* deleteButton = nullptr;  // 1010

    CMainFrame& frame_;
};

// The open stereo-point dialog, or null.
MapNodeDlg* MapNodeDlgInstance();
