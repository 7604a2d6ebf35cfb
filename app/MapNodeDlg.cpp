#include "app/MapNodeDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "app/CMyListCtrl.h"
#include "app/MainFrame.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/NodeRef.h"
#include "model/NumberFormat.h"
#include "model/ToolMode.h"
#include "orientation/Stitch.h"

namespace {

MapNodeDlg* g_instance = nullptr;

const QString kMark = QStringLiteral(" +");

void ClearSelection() {
    MainFrameState& state = FrameState();
    state.iSelNode = state.iSelPage1 = state.iSelPage2 = state.iSelPage3 = NodeRef::kNone;
}

}  // namespace

MapNodeDlg* MapNodeDlgInstance() {
    return g_instance;
}

MapNodeDlg::MapNodeDlg(CMainFrame& frame) : ToolDialog(frame), frame_(frame) {
    g_instance = this;
    setWindowTitle(QStringLiteral("Установка точек"));

    pointList = new CMyListCtrl(this);
    pointList->setObjectName("1042");
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName("1093");
    showSightCheck = new QCheckBox(QStringLiteral("Показать прицел"), this);
    showSightCheck->setObjectName("10185");
    deleteButton = new QPushButton(QStringLiteral("Удалить точку"), this);
    deleteButton->setObjectName("1010");
    deleteButton->setToolTip(QStringLiteral("Удалить выделенную точку"));
    // Enter in the name field must not delete a point.
    deleteButton->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pointList);
    layout->addWidget(nameEdit);
    layout->addWidget(showSightCheck);
    layout->addWidget(deleteButton);

    connect(pointList, &QTableWidget::itemSelectionChanged, this, [this] { OnClickPointList(); });
    connect(nameEdit, &QLineEdit::textEdited, this, [this] { OnChangeNodeName(); });
    connect(showSightCheck, &QCheckBox::toggled, this, [this] { OnShowSight(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { OnDeletePoint(); });

    OnInitDialog();
}

MapNodeDlg::~MapNodeDlg() {
    if (g_instance == this)
        g_instance = nullptr;
}

Manag* MapNodeDlg::LeftPage() const {
    return frame_.ShownPage(ViewId::LeftPhoto);
}
Manag* MapNodeDlg::RightPage() const {
    return frame_.ShownPage(ViewId::RightPhoto);
}

void MapNodeDlg::CountPairs(int& left, int& right) {
    left = right = 0;
    errors.clear();
    bases.clear();
    Manag* l = LeftPage();
    Manag* r = RightPage();
    if (!l || !r)
        return;
    left = l->CollectPairResiduals(&r->nodeList, errors, bases);
    right = r->CollectPairResiduals(&l->nodeList, errors, bases);
}

void MapNodeDlg::SetRowText(int row, int column, const std::string& text) {
    QTableWidgetItem* cell = pointList->item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        pointList->setItem(row, column, cell);
    }
    cell->setText(QString::fromStdString(text));
}

void MapNodeDlg::ShowResiduals(int rows) {
    // Only pairs have a base and an error; a point on one photo has none.
    rows = std::min({rows, pointList->rowCount(), static_cast<int>(errors.size()),
                     static_cast<int>(bases.size())});
    for (int i = 0; i < rows; ++i) {
        SetRowText(i, 3, FormatShown(bases[i], 3));
        SetRowText(i, 4, FormatShown(errors[i], 3));
    }
    pointList->SetResiduals(std::vector<double>(errors.begin(), errors.begin() + rows),
                            std::vector<double>(bases.begin(), bases.begin() + rows));
    pointList->ApplyCellColors();
}

void MapNodeDlg::BuildRows(int left, int right) {
    const int n = std::max(left, right);
    pointList->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        SetRowText(i, 0, std::to_string(i + 1));
        SetRowText(i, 1, i < left ? " +" : "");
        SetRowText(i, 2, i < right ? " +" : "");
        SetRowText(i, 3, "");
        SetRowText(i, 4, "");
    }
    ShowResiduals(std::min(left, right));
}

std::array<MapNode*, 2> MapNodeDlg::PairNodes(int number) const {
    Manag* l = LeftPage();
    Manag* r = RightPage();
    if (!l || !r)
        return {nullptr, nullptr};
    return {l->FindMapNode(&r->nodeList, number), r->FindMapNode(&l->nodeList, number)};
}

// A point set on one photo only may have been named before its partner was
// set: either node's name is the point's.
std::string MapNodeDlg::PointName(int number) const {
    for (MapNode* node : PairNodes(number))
        if (node && node->pointName && !node->pointName->empty())
            return *node->pointName;
    return {};
}

void MapNodeDlg::SetPointName(int number, const std::string& name) {
    for (MapNode* node : PairNodes(number))
        if (node)
            node->pointName = name;
}

void MapNodeDlg::SetNameField(const QString& text) {
    // Filled by the program, not typed: no name changes.
    const QSignalBlocker block(nameEdit);
    nameEdit->setText(text);
}

void MapNodeDlg::OnInitDialog() {
    closing = false;
    int left = 0, right = 0;
    CountPairs(left, right);
    const int n = std::max(left, right);
    BuildRows(left, right);

    names.assign(n, std::string());
    for (int i = 0; i < n; ++i)
        names[i] = PointName(i + 1);

    frame_.EnablePhotoNavButtons(false);

    FrameState().iMode = ToolMode::MapNode;
    deleteButton->setEnabled(false);
    const QSignalBlocker block(showSightCheck);
    showSightCheck->setChecked(frame_.projectData.bShowSight);
}

// The photo's mark goes into column 1 (left) or 2 (right); a point new on
// both photos gets its row.
void MapNodeDlg::OnPointAdded(bool leftPhoto) {
    int left = 0, right = 0;
    CountPairs(left, right);
    const int count = leftPhoto ? left : right;
    const int column = leftPhoto ? 1 : 2;
    const int rows = pointList->rowCount();
    if (rows < count) {
        pointList->setRowCount(rows + 1);
        SetRowText(rows, 0, std::to_string(rows + 1));
        SetRowText(rows, column, " +");
        names.emplace_back();
    } else if (count >= 1) {
        SetRowText(count - 1, column, " +");
    }
    ShowResiduals(std::min(left, right));
}

void MapNodeDlg::FillPointList() {
    if (pointList->rowCount() > 0) {
        pointList->setRowCount(0);
        SetNameField(QString());
    }
    int left = 0, right = 0;
    CountPairs(left, right);
    BuildRows(left, right);
}

void MapNodeDlg::OnClickPointList() {
    MainFrameState& state = FrameState();
    const QList<QTableWidgetSelectionRange> ranges = pointList->selectedRanges();
    int row = -1;
    for (const QTableWidgetSelectionRange& range : ranges)
        if (row < 0 || range.topRow() < row)
            row = range.topRow();
    if (row >= 0) {
        if (static_cast<int>(names.size()) <= row)
            names.resize(row + 1);
        SetNameField(QString::fromStdString(names[row]));
        selectedRow = row;
        Manag* l = LeftPage();
        Manag* r = RightPage();
        const int p1 = l ? l->pageNumber : NodeRef::kNone;
        const int p2 = r ? r->pageNumber : NodeRef::kNone;
        state.iSelNode = row + 1;
        state.iSelPage1 = p1;
        state.iSelPage2 = p2;
        state.iSelPage3 = NodeRef::kNone;
        AddSelectedNode(state.listSelNodes, row + 1, p1, p2);
        frame_.RedrawAllViews();
        deleteButton->setEnabled(true);
    } else {
        selectedRow = -1;
        ClearSelection();
        deleteButton->setEnabled(false);
        frame_.RedrawAllViews();
    }
}

void MapNodeDlg::OnChangeNodeName() {
    if (selectedRow < 0)
        return;
    if (static_cast<int>(names.size()) <= selectedRow)
        names.resize(selectedRow + 1);
    names[selectedRow] = nameEdit->text().toStdString();
    SetPointName(selectedRow + 1, names[selectedRow]);
}

bool MapNodeDlg::ShowSight() const {
    return showSightCheck->isChecked();
}

void MapNodeDlg::OnShowSight() {
    frame_.RedrawView(ViewId::LeftPhoto);
    frame_.RedrawView(ViewId::RightPhoto);
}

void MapNodeDlg::OnDeletePoint() {
    MainFrameState& state = FrameState();
    const int k = state.iSelNode;
    Manag* l = LeftPage();
    Manag* r = RightPage();
    if (k >= 1 && l && r) {
        const std::size_t lines = StitchLineCount();
        MapNode* leftNode = state.iSelPage1 >= 1 ? l->DeleteMapNode(&r->nodeList, k) : nullptr;
        MapNode* rightNode = state.iSelPage2 >= 1 ? r->DeleteMapNode(&l->nodeList, k) : nullptr;
        // The pair's Plan node lives on the plan of the photos' series,
        // whichever plan the Plan view shows.
        if (leftNode && rightNode)
            frame_.plans.DeletePlanNodePair(*l, leftNode);
        // The point's name goes with it, so the renumbered points keep theirs.
        if ((leftNode || rightNode) && k <= static_cast<int>(names.size()))
            names.erase(names.begin() + (k - 1));
        // A stitch line ending at the point went with it.
        RestitchIfLinesWent(lines);
    }
    FillPointList();
    selectedRow = -1;
    ClearSelection();
    deleteButton->setEnabled(false);
    frame_.RedrawAllViews();
}

void MapNodeDlg::BalancePointCounts() {
    Manag* l = LeftPage();
    Manag* r = RightPage();
    if (!l || !r)
        return;
    l->RemoveLineViews();
    r->RemoveLineViews();
    std::vector<double> e, b;
    int left = l->CollectPairResiduals(&r->nodeList, e, b);
    int right = r->CollectPairResiduals(&l->nodeList, e, b);
    while (left != right) {
        Manag& more = left > right ? *l : *r;
        Manag& other = left > right ? *r : *l;
        // A count whose point cannot be found would never shrink.
        if (!more.DeleteMapNode(&other.nodeList, std::max(left, right)))
            break;
        left = l->CollectPairResiduals(&r->nodeList, e, b);
        right = r->CollectPairResiduals(&l->nodeList, e, b);
    }
}

void MapNodeDlg::OnFinish() {
    if (closing)
        return;
    BalancePointCounts();
    frame_.photoSet.UpdateNavigationButtons();
    closing = true;
    frame_.projectData.bShowSight = ShowSight();
    // The rows of points the balancing dropped keep no name.
    int rows = pointList->rowCount();
    if (LeftPage() && RightPage()) {
        int left = 0, right = 0;
        CountPairs(left, right);
        rows = std::max(left, right);
    }
    // Both photos' nodes of each pair get its row's name, also a partner set
    // after the name was typed.
    for (int i = 0; i < rows && i < static_cast<int>(names.size()); ++i)
        SetPointName(i + 1, names[i]);
    frame_.projectData.vecInfo = frame_.photoSet.StereoNamesByNumber();
    ClearSelection();
    if (g_instance == this)
        g_instance = nullptr;
}
