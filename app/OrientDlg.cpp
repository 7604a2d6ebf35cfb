#include "app/OrientDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/MainFrame.h"
#include "app/SizesFile.h"
#include "app/ViewWidget.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/NewShape.h"
#include "model/XmlDoc.h"
#include "orientation/Calculate.h"
#include "orientation/MZavod3.h"
#include "orientation/Orientir.h"
#include "orientation/PhotoSet.h"
#include "platform/Desktop.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "platform/ui/NumberEdit.h"

namespace {

OrientDlg* g_orientDlg = nullptr;

constexpr const char* kObjectSet = " Мерн.объект установлен";
constexpr const char* kObjectNotSet = " не установлен";

// As the edits always showed a double: up to 15 significant digits.
QString SideText(double value) {
    return QString::fromStdString(platform::FormatGeneral(value, 15));
}

// Sides are lengths in the scene, typed with a point or a comma.
constexpr numberedit::Rules kSideRules{.comma = true, .length = numberedit::Length::Metres};

// A side typed in an edit: one number a measuring object's side may be,
// nothing else but spaces around it; as the document and the sizes file
// keep it (six significant digits), which is what the edit then shows.
std::optional<double> ParseSide(const QString& text) {
    const std::optional<double> value = numberedit::Value(text, kSideRules);
    if (!value || !SideUsable(*value))
        return std::nullopt;
    return XmlDoc::StoredDouble(*value);
}

// To 4 decimals, as "%.4lf" prints it.
double Round4(double value) {
    double out = value;
    platform::ParseDoublePrefix(platform::FormatFixedPoint(value, 4, false), out);
    return out;
}

Orientir* ArmedOrientir(Manag* page) {
    if (!page || page->currentTool != &page->newShapeTool)
        return nullptr;
    return dynamic_cast<Orientir*>(page->newShapeTool.shape);
}

// The photo's measuring object has its four corners: one short of a corner
// is still to be set.
bool ObjectSet(Manag* page) {
    return page && page->HasCompleteOrientir();
}

// The photos whose objects are short of a corner.
std::vector<Manag*> Unfinished(const PhotoSet& photos) {
    std::vector<Manag*> out;
    for (Manag* page : photos.pages)
        if (page->FindUnfinishedOrientir())
            out.push_back(page);
    return out;
}

}  // namespace

OrientDlg* OrientDlgInstance() {
    return g_orientDlg;
}

OrientDlg::OrientDlg(CMainFrame& frame) : QDialog(&frame), frame_(frame) {
    g_orientDlg = this;
    setWindowTitle(QString::fromUtf8("Установка ориентира"));

    auto* sizes = new QGroupBox(QString::fromUtf8("Размеры сторон"), this);
    auto* grid = new QGridLayout(sizes);
    editAB_ = new QLineEdit(sizes);
    editAB_->setObjectName("1036");
    editBC_ = new QLineEdit(sizes);
    editBC_->setObjectName("1037");
    kind_ = new QComboBox(sizes);
    kind_->setObjectName("10153");
    grid->addWidget(new QLabel(QStringLiteral("A --> B"), sizes), 0, 0);
    grid->addWidget(editAB_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("B --> C"), sizes), 1, 0);
    grid->addWidget(editBC_, 1, 1);
    grid->addWidget(kind_, 2, 0, 1, 2);
    objectNumber_ = new QSpinBox(sizes);
    objectNumber_->setObjectName("orientNumber");
    objectNumber_->setRange(1, 6);
    grid->addWidget(new QLabel(QString::fromUtf8("Мерн.объект №"), sizes), 3, 0);
    grid->addWidget(objectNumber_, 3, 1);

    auto photoBox = [this](const char* title, const char* statusId, const char* undoId,
                           QLabel*& status, QPushButton*& undo) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        auto* row = new QHBoxLayout(box);
        status = new QLabel(box);
        status->setObjectName(statusId);
        // Room for the longer status from the start: the panel does not
        // widen (past the screen's edge) once the object is set.
        status->setMinimumWidth(
            std::max(status->fontMetrics().horizontalAdvance(QString::fromUtf8(kObjectSet)),
                     status->fontMetrics().horizontalAdvance(QString::fromUtf8(kObjectNotSet))) +
            2 * status->margin() + 2);
        undo = new QPushButton(QStringLiteral("<<"), box);
        undo->setObjectName(undoId);
        row->addWidget(status, 1);
        row->addWidget(undo);
        return box;
    };
    QGroupBox* left = photoBox("Левый снимок", "1054", "1027", statusLeft_, undoLeft_);
    QGroupBox* right = photoBox("Правый снимок", "1055", "10320", statusRight_, undoRight_);

    recognise_ = new QPushButton(QString::fromUtf8("Расп. квадрат"), this);
    recognise_->setObjectName("10428");
    arucoFolder_ = new QPushButton(this);
    arucoFolder_->setObjectName("10481");
    arucoFolder_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    progress_ = new QProgressBar(this);
    progress_->setObjectName("10432");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    auto* markerRow = new QHBoxLayout;
    markerRow->addWidget(recognise_);
    markerRow->addWidget(arucoFolder_);
    markerRow->addWidget(progress_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sizes);
    layout->addWidget(left);
    layout->addWidget(right);
    layout->addLayout(markerRow);

    // Enter belongs to the dialog (it ends the typing), not to a button.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(undoLeft_, &QPushButton::clicked, this, [this] { OnUndoCorner(ViewId::LeftPhoto); });
    connect(undoRight_, &QPushButton::clicked, this, [this] { OnUndoCorner(ViewId::RightPhoto); });
    connect(recognise_, &QPushButton::clicked, this, [this] { OnRecognizeAruco(); });
    connect(arucoFolder_, &QPushButton::clicked, this, [this] { OnOpenArucoFolder(); });
    connect(kind_, &QComboBox::activated, this, [this] { OnSelchangeKind(); });
    connect(objectNumber_, &QSpinBox::valueChanged, this,
            [this](int number) { OnObjectNumberChanged(number); });
    // The keys reach the dialog before the control that has the focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    OnInitDialog();
}

OrientDlg::~OrientDlg() {
    if (g_orientDlg == this)
        g_orientDlg = nullptr;
}

void OrientDlg::OnInitDialog() {
    closing = false;
    RefreshStatus();
    const PhotoSet& photos = frame_.photoSet;
    sideAB = photos.dABi;
    sideBC = photos.dBCi;
    sideCA = photos.dCAi;
    // A new piece of work starts with the sides of the last measuring object.
    if (!photos.AnyOriented()) {
        if (const std::optional<std::array<double, 3>> last = sizesfile::Read()) {
            sideAB = (*last)[0];
            sideBC = (*last)[1];
            sideCA = (*last)[2];
        } else {
            // Missing or unreadable: it gets the document's sides.
            WriteSizeFile();
        }
    }
    const QString undoTip = QString::fromUtf8("Отменить предыдущую точку мерн.объекта");
    undoLeft_->setToolTip(undoTip);
    undoRight_->setToolTip(undoTip);
    recognise_->setToolTip(QString::fromUtf8("Распознать квадратный маркер Aruco"));
    kind_->clear();
    kind_->addItem(QString::fromUtf8("Квадрат"));
    kind_->addItem(QString::fromUtf8("Прямоугольник"));
    UpdateKindControls();
    UpdateControls();
}

void OrientDlg::RefreshStatus() {
    for (auto [view, status, undo] : {std::tuple{ViewId::LeftPhoto, &leftStatus, undoLeft_},
                                      std::tuple{ViewId::RightPhoto, &rightStatus, undoRight_}}) {
        Manag* page = frame_.ShownPage(view);
        if (ObjectSet(page)) {
            *status = QString::fromUtf8(kObjectSet);
            undo->setEnabled(false);
        } else {
            // A photo already placing its corners keeps them: stepping the
            // other view must not restart it.
            if (!ArmedOrientir(page))
                frame_.ArmMeasuringObject(view);
            *status = QString::fromUtf8(kObjectNotSet);
            undo->setEnabled(true);
        }
    }
    // The number of the photos being set up; photos already set keep theirs.
    Manag* left = frame_.ShownPage(ViewId::LeftPhoto);
    Manag* right = frame_.ShownPage(ViewId::RightPhoto);
    Manag* shown = left && !left->FindOrientir()     ? left
                   : right && !right->FindOrientir() ? right
                                                     : left;
    {
        const QSignalBlocker quiet(objectNumber_);
        objectNumber_->setValue(shown ? std::clamp(shown->orientNumber, 1, 6) : 1);
    }
    objectNumber_->setEnabled((left && !left->FindOrientir()) || (right && !right->FindOrientir()));
    // The sides stay as typed: a photo stepped to is no reason to drop them.
    ShowStatus();
}

void OrientDlg::OnObjectNumberChanged(int number) {
    bool changed = false;
    for (ViewId view : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        Manag* page = frame_.ShownPage(view);
        if (!page || page->FindOrientir())
            continue;
        page->orientNumber = number;
        if (Orientir* o = ArmedOrientir(page))
            o->orientNumber = number;
        changed = true;
    }
    if (!changed)
        return;
    ProjectData& pd = frame_.projectData;
    pd.iMultiOrient = std::max(pd.iMultiOrient, number);
    FrameState().bModified = true;
    for (ViewId view : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (ViewWidget* shown = frame_.View(view))
            shown->UpdateCaption(pd.iMultiOrient);
    frame_.RedrawAllViews();
}

bool OrientDlg::ReadFields() {
    // Both sides or neither; a refused text stays in its edit for correction.
    // A square's second side is its first: its hidden edit may hold what a
    // document brought, which the user could not see to correct.
    const bool square = frame_.projectData.iMoType == 0;
    for (QLineEdit* edit : {editAB_, editBC_}) {
        if (square && edit == editBC_)
            continue;
        // One message, naming the range, for whatever is refused.
        if (!ParseSide(edit->text())) {
            platform::ShowMessage(kBadSideMessage);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    sideAB = *ParseSide(editAB_->text());
    sideBC = square ? sideAB : *ParseSide(editBC_->text());
    // As taken: what the document will keep.
    UpdateControls();
    return true;
}

void OrientDlg::UpdateControls() {
    editAB_->setText(SideText(sideAB));
    editBC_->setText(SideText(sideBC));
    ShowStatus();
}

void OrientDlg::ShowStatus() {
    statusLeft_->setText(leftStatus);
    statusRight_->setText(rightStatus);
}

void OrientDlg::OnSelchangeKind() {
    ReadFields();
    frame_.projectData.iMoType = kind_->currentIndex();
    UpdateKindControls();
}

void OrientDlg::UpdateKindControls() {
    const int kind = frame_.projectData.iMoType;
    editBC_->setHidden(false);
    progress_->setEnabled(true);
    kind_->setCurrentIndex(kind == 0 || kind == 1 ? kind : -1);
    if (kind == 1) {
        progress_->setEnabled(false);
        recognise_->setEnabled(false);
    } else if (kind == 0) {
        editBC_->setHidden(true);
        recognise_->setEnabled(true);
    }
}

void OrientDlg::OnUndoCorner(ViewId view) {
    if (Orientir* o = ArmedOrientir(frame_.ShownPage(view)))
        o->UndoPoint();
    frame_.RedrawView(view);
}

namespace {

// Nothing but the progress bar is painted while a recognition pass and
// what it computes run: the views once it is over. Paints and the display
// decodes they start would take the processor from the work.
struct HeldRedraws {
    bool was = FrameState().bRedraw;
    HeldRedraws() { FrameState().bRedraw = false; }
    // Also when the work throws: the program must not stay undrawn.
    ~HeldRedraws() { FrameState().bRedraw = was; }
    HeldRedraws(const HeldRedraws&) = delete;
    HeldRedraws& operator=(const HeldRedraws&) = delete;
};

}  // namespace

void OrientDlg::OnRecognizeAruco() {
    if (frame_.RefusedWhileBusy())
        return;
    // The poses are computed with the sides typed, whether or not Enter
    // ended the typing; a side refused stops here, told why.
    if (!TakeSides())
        return;
    // The search pumps the window's events while its workers run.
    const CMainFrame::Work work(frame_, "распознавание мерного объекта");
    const bool planWasEmpty = frame_.plans.Shown().nodeList.empty();
    const std::vector<Manag*> unfinished = Unfinished(frame_.photoSet);
    {
        const HeldRedraws held;
        try {
            RecognizeArucoMarkers(frame_.photoSet.pages);
        } catch (const std::exception& e) {
            // An error escaping a button's handler would end the program.
            platform::ShowMessage(e.what());
        }
    }
    // A photo whose marker was found is done: its unplaced corners are
    // dropped, so further clicks cannot give it a second measuring object.
    for (auto [view, status, undo] : {std::tuple{ViewId::LeftPhoto, &leftStatus, undoLeft_},
                                      std::tuple{ViewId::RightPhoto, &rightStatus, undoRight_}}) {
        Manag* page = frame_.ShownPage(view);
        if (!ObjectSet(page))
            continue;
        if (page->bCreating && dynamic_cast<Orientir*>(page->newShapeTool.shape))
            page->EndCurrentTool();
        *status = QString::fromUtf8(kObjectSet);
        undo->setEnabled(false);
    }
    // The number field too: out of reach once both shown photos have theirs.
    RefreshStatus();
    frame_.plans.EnsureOrientirs();
    // The photos found their measuring objects: their poses, numbers and
    // Plan points are what the window shows from now on, not only once the
    // dialog closes.
    if (frame_.photoSet.AnyOriented()) {
        const HeldRedraws held;
        // Objects short of a corner that a marker completed bring their
        // photos' points onto the Plan.
        frame_.camera->RecomputeWithCompleted(
            std::any_of(unfinished.begin(), unfinished.end(), ObjectSet));
        if (planWasEmpty)
            frame_.FitToWindow(ViewId::Plan);
        RefreshStatus();
    }
    frame_.RedrawAllViews();
}

void OrientDlg::OnOpenArucoFolder() {
    const std::string folder = platform::DataFolder() + "Aruco";
    platform::OpenWithDesktop(folder, "Не удалось открыть папку " + folder);
}

void OrientDlg::OnObjectSet() {
    if (!TakeSides())
        return;
    const ViewId active = frame_.ActiveView();
    Manag* resumed = nullptr;
    if (active == ViewId::LeftPhoto || active == ViewId::RightPhoto) {
        if (Manag* page = frame_.ShownPage(active)) {
            if (page->currentTool == &page->newShapeTool && page->newShapeTool.resumed)
                resumed = page;
            page->EndCurrentTool();
        }
        const bool left = active == ViewId::LeftPhoto;
        (left ? leftStatus : rightStatus) = QString::fromUtf8(kObjectSet);
        (left ? undoLeft_ : undoRight_)->setEnabled(false);
    }
    frame_.plans.EnsureOrientirs();
    // An object the open left short of a corner poses its photo at once:
    // its points wait for nothing else.
    if (resumed && ObjectSet(resumed))
        frame_.camera->RecomputeWithCompleted(true);
    UpdateControls();
}

void OrientDlg::ReloadMeasuredSides() {
    const PhotoSet& photos = frame_.photoSet;
    sideAB = Round4(photos.dAB);
    sideBC = Round4(photos.dBC);
    sideCA = Round4(photos.dCA);
    UpdateControls();
}

void OrientDlg::StoreSides() {
    switch (frame_.projectData.iMoType) {
        case 0:
            sideBC = sideAB;
            sideCA = std::sqrt(sideAB * sideAB + sideBC * sideBC);
            break;
        case 1:
            sideCA = std::sqrt(sideAB * sideAB + sideBC * sideBC);
            break;
        default:
            break;
    }
    PhotoSet& photos = frame_.photoSet;
    photos.dABi = sideAB;
    photos.dBCi = sideBC;
    photos.dCAi = sideCA;
}

bool OrientDlg::TakeSides() {
    if (!ReadFields())
        return false;
    StoreSides();
    WriteSizeFile();
    return true;
}

void OrientDlg::WriteSizeFile() {
    sizesfile::Write(sideAB, sideBC, sideCA);
}

// The close routine both ways out share; false when it already ran.
bool OrientDlg::KeepSidesAndRecompute(bool setNodeSize) {
    if (closing)
        return false;
    closing = true;
    ReadFields();
    StoreSides();
    WriteSizeFile();
    if (setNodeSize) {
        const double before = frame_.projectData.nodeSizeP;
        frame_.projectData.SetDefaultNodeSize();
        // The Plan's corners and points were sized before the size was
        // derived from the sides; they take it now, as the saved document
        // will draw them.
        if (frame_.projectData.nodeSizeP != before)
            for (int i = 1; i < PlanManagers::kCount; ++i)
                frame_.plans.Plan(i).ApplyPlanNodeSize();
    }
    // The corners clicked stay on their photos, an object short of a
    // corner too; the Plan takes its measuring object for them, as the
    // document saved and opened again has it.
    EndCornerTools();
    frame_.plans.EnsureOrientirs();
    frame_.camera->RecomputeOrientation(true);
    frame_.OnDefaultLayout();
    return true;
}

void OrientDlg::OnClose() {
    if (frame_.HoldClose(*this))
        return;
    if (!KeepSidesAndRecompute(true))
        return;
    hide();
    frame_.ResetMode(false);
}

void OrientDlg::OnFinish() {
    KeepSidesAndRecompute(false);
    // Also after the dialog's own close (which reaches here through the mode
    // reset): no photo may go on placing corners, shown or stepped away from.
    EndCornerTools();
}

void OrientDlg::EndCornerTools() {
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (Manag* page = frame_.ShownPage(v))
            page->EndCurrentTool();
    for (Manag* page : frame_.photoSet.pages)
        if (ArmedOrientir(page))
            page->EndCurrentTool();
    frame_.RedrawAllViews();
}

void OrientDlg::SetProgressRange(int range) {
    progress_->setRange(0, range);
}

void OrientDlg::SetProgressPosition(int position) {
    progress_->setValue(position);
    // No events are pumped while a pass holds the redraws: the bar alone is
    // painted now, once a photo, which costs the pass nothing.
    if (!FrameState().bRedraw && progress_->isVisible())
        progress_->repaint();
}

bool OrientDlg::HandleKey(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_R:
            // Consumed: an edit with the focus must not get the letter.
            ReloadMeasuredSides();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (ViewWidget* view = frame_.View(frame_.ActiveView())) {
                view->activateWindow();
                view->setFocus();
            }
            ReadFields();
            return true;
        case Qt::Key_Escape:
            OnClose();
            return true;
        default:
            return false;
    }
}

bool OrientDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched != this)
        if (HandleKey(static_cast<QKeyEvent*>(event)))
            return true;
    return QDialog::eventFilter(watched, event);
}

void OrientDlg::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

void OrientDlg::closeEvent(QCloseEvent* event) {
    if (frame_.HoldClose(*this)) {
        event->ignore();
        return;
    }
    OnClose();
    event->accept();
}

void OrientDlg::reject() {
    OnClose();
}
