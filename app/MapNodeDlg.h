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
// deletion of a pair and the aiming marker. Row i of the list is point i + 1.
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
    // The pairs of both photos: L and R, the points of each photo that pair
    // with the other; errors and bases from the right photo's count.
    void CountPairs(int& left, int& right);
    void BuildRows(int left, int right);
    void ShowResiduals(int rows);
    void SetRowText(int row, int column, const std::string& text);
    void SetNameField(const QString& text);
    // The two photos' nodes of point `number` of the shown pair (null where
    // a photo has none); its name lives on them.
    std::array<MapNode*, 2> PairNodes(int number) const;
    std::string PointName(int number) const;
    void SetPointName(int number, const std::string& name);

    bool closing = false;
    std::vector<double> errors;
    std::vector<double> bases;
    // The row whose name the edit shows and takes; -1: none.
    int selectedRow = -1;
    std::vector<std::string> names;
    QLineEdit* nameEdit = nullptr;        // 1093
    CMyListCtrl* pointList = nullptr;     // 1042
    QCheckBox* showSightCheck = nullptr;  // 10185
    QPushButton* deleteButton = nullptr;  // 1010

    CMainFrame& frame_;
};

// The open stereo-point dialog, or null.
MapNodeDlg* MapNodeDlgInstance();
