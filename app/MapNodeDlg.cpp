#include "app/MapNodeDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/CMyListCtrl.h"
#include "app/MainFrame.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/MapNode.h"
#include "model/MapNodeMono.h"
#include "model/NodeRef.h"
#include "model/NumberFormat.h"
#include "model/ToolMode.h"
#include "orientation/PointDeletion.h"
#include "orientation/Stitch.h"
#include "platform/MessageBox.h"

namespace {

MapNodeDlg* g_instance = nullptr;

const QString kMark = QStringLiteral(" +");

// Nothing picked: the list too, which the highlight is drawn from.
void ClearSelection() {
    MainFrameState& state = FrameState();
    state.iSelNode = state.iSelPage1 = state.iSelPage2 = state.iSelPage3 = NodeRef::kNone;
    state.listSelNodes.clear();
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

void MapNodeDlg::SetRowText(int row, int column, const std::string& text) {
    QTableWidgetItem* cell = pointList->item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        pointList->setItem(row, column, cell);
    }
    cell->setText(QString::fromStdString(text));
}

std::vector<int> MapNodeDlg::PointNumbers() const {
    std::vector<int> numbers;
    Manag* l = LeftPage();
    Manag* r = RightPage();
    if (!l || !r)
        return numbers;
    for (const auto& [page, other] : {std::pair{l, r}, std::pair{r, l}})
        for (Shape* s : page->nodeList)
            if (auto* node = dynamic_cast<MapNode*>(s);
                node && !dynamic_cast<MapNodeMono*>(node) && node->partnerList == &other->nodeList)
                numbers.push_back(node->number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

int MapNodeDlg::NumberOfRow(int row) const {
    return row >= 0 && row < static_cast<int>(rowNumbers.size()) ? rowNumbers[row] : row + 1;
}

// A row a point: its number, a mark for each photo that has it, and the
// base and error of a pair (the right photo's, as the pair's count takes
// them); a point on one photo only has neither.
void MapNodeDlg::BuildRows() {
    rowNumbers = PointNumbers();
    const int n = static_cast<int>(rowNumbers.size());
    pointList->setRowCount(n);
    std::vector<double> rowErrors(n, std::nan("")), rowBases(n, std::nan(""));
    for (int i = 0; i < n; ++i) {
        const std::array<MapNode*, 2> nodes = PairNodes(rowNumbers[i]);
        SetRowText(i, 0, std::to_string(rowNumbers[i]));
        SetRowText(i, 1, nodes[0] ? " +" : "");
        SetRowText(i, 2, nodes[1] ? " +" : "");
        const bool pair = nodes[0] && nodes[1];
        SetRowText(i, 3, pair ? FormatShown(nodes[1]->base, 3) : "");
        SetRowText(i, 4, pair ? FormatShown(nodes[1]->delt, 3) : "");
        if (pair) {
            rowErrors[i] = nodes[1]->delt;
            rowBases[i] = nodes[1]->base;
        }
    }
    pointList->SetResiduals(rowErrors, rowBases);
    pointList->ApplyCellColors();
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
    BuildRows();
    const int n = static_cast<int>(rowNumbers.size());
    names.assign(n, std::string());
    for (int i = 0; i < n; ++i)
        names[i] = PointName(rowNumbers[i]);

    frame_.EnablePhotoNavButtons(false);

    FrameState().iMode = ToolMode::MapNode;
    deleteButton->setEnabled(false);
    const QSignalBlocker block(showSightCheck);
    showSightCheck->setChecked(frame_.projectData.bShowSight);
}

// The photo's mark goes into column 1 (left) or 2 (right); a point new on
// both photos gets its row, the last: a new point's number is above the
// others, or that of its partner's row.
void MapNodeDlg::OnPointAdded(bool) {
    BuildRows();
    if (names.size() < rowNumbers.size())
        names.resize(rowNumbers.size());
}

void MapNodeDlg::FillPointList() {
    if (pointList->rowCount() > 0) {
        pointList->setRowCount(0);
        SetNameField(QString());
    }
    BuildRows();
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
        state.iSelNode = NumberOfRow(row);
        state.iSelPage1 = p1;
        state.iSelPage2 = p2;
        state.iSelPage3 = NodeRef::kNone;
        AddSelectedNode(state.listSelNodes, state.iSelNode, p1, p2);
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
    SetPointName(NumberOfRow(selectedRow), names[selectedRow]);
}

bool MapNodeDlg::ShowSight() const {
    return showSightCheck->isChecked();
}

void MapNodeDlg::OnShowSight() {
    frame_.RedrawView(ViewId::LeftPhoto);
    frame_.RedrawView(ViewId::RightPhoto);
}

bool MapNodeDlg::ConfirmPointLoss(int number) {
    Manag* l = LeftPage();
    Manag* r = RightPage();
    return !l || !r || ConfirmPairDeletion(*l, *r, number);
}

void MapNodeDlg::OnDeletePoint() {
    MainFrameState& state = FrameState();
    // The point of the selected row, whatever number the row shows.
    const int row = selectedRow;
    const int k = row >= 0 ? NumberOfRow(row) : state.iSelNode;
    Manag* l = LeftPage();
    Manag* r = RightPage();
    if (k >= 1 && l && r) {
        if (!ConfirmPointLoss(k))
            return;
        const std::size_t lines = StitchLineCount();
        MapNode* leftNode = state.iSelPage1 >= 1 ? l->DeleteMapNode(&r->nodeList, k) : nullptr;
        MapNode* rightNode = state.iSelPage2 >= 1 ? r->DeleteMapNode(&l->nodeList, k) : nullptr;
        // The pair's Plan node lives on the plan of the photos' series,
        // whichever plan the Plan view shows.
        if (leftNode && rightNode)
            frame_.plans.DeletePlanNodePair(*l, leftNode);
        // The point's name goes with it, so the renumbered points keep theirs.
        if ((leftNode || rightNode) && row >= 0 && row < static_cast<int>(names.size()))
            names.erase(names.begin() + row);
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
        // Its highest point that the other photo lacks, by number: the
        // numbers need not run from 1.
        int alone = 0;
        for (Shape* s : more.nodeList)
            if (auto* node = dynamic_cast<MapNode*>(s);
                node && !dynamic_cast<MapNodeMono*>(node) && node->partnerList == &other.nodeList &&
                !other.FindMapNode(&more.nodeList, node->number))
                alone = std::max(alone, node->number);
        // A count whose point cannot be found would never shrink.
        if (alone == 0 || !more.DeleteMapNode(&other.nodeList, alone))
            break;
        left = l->CollectPairResiduals(&r->nodeList, e, b);
        right = r->CollectPairResiduals(&l->nodeList, e, b);
    }
}

void MapNodeDlg::OnFinish() {
    if (closing)
        return;
    // Both photos' nodes of each pair get its row's name, also a partner set
    // after the name was typed; a point the balancing drops takes its name
    // with it.
    if (LeftPage() && RightPage())
        for (int i = 0;
             i < static_cast<int>(rowNumbers.size()) && i < static_cast<int>(names.size()); ++i)
            SetPointName(rowNumbers[i], names[i]);
    BalancePointCounts();
    frame_.photoSet.UpdateNavigationButtons();
    closing = true;
    frame_.projectData.bShowSight = ShowSight();
    frame_.projectData.vecInfo = frame_.photoSet.StereoNamesByNumber();
    ClearSelection();
    if (g_instance == this)
        g_instance = nullptr;
}
