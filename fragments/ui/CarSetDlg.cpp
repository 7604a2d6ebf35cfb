/*
 * A dialog for choosing a car template by class, body and view, editing the car's sizes in
 * millimetres and placing it on the Plan. A CarPreview widget shows the car through its own
 * ManagS. Changing the class, body or view loads the matching template from the data folder, which
 * replaces the preview's car and the sizes shown. Apply checks the typed sizes, gives them to the
 * car, rebuilds the preview and stores them in the project data for the next opening. Placing
 * applies first, then hands the Plan view a clone anchored at the preview click.
 */
#include "fragments/ui/CarSetDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <string>
#include <utility>

#include "document/ProjectData.h"
#include "fragments/CarFrag.h"
#include "host/DialogHost.h"
#include "host/HostView.h"
#include "host/TypedFields.h"
#include "model/ValueRange.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/PlanManagers.h"
#include "model/ToolMode.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "platform/ui/NumberEdit.h"

namespace {

// Index 1 of the class list selects the truck bodies; any other index selects the car bodies. The
// class and body texts also form the template folder path.
const char* const kClasses[] = {"легковые", "грузовые"};
const char* const kCarBodies[] = {"седан", "универсал", "хэтчбек", "джип"};
const char* const kTruckBodies[] = {"2-х осн.борт"};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Ten significant digits, so a size such as 4523.5 shows as 4523.5.
QString Number(double v) {
    return Q(platform::FormatGeneral(v, 10));
}

// The car's sizes, millimetres, as the document keeps them.
constexpr numberedit::Rules kSizeRules = typedfield::In(ranges::kCarSizeMm);

}  // namespace

// ---------------------------------------------------------------- preview

CarPreview::CarPreview(QWidget* parent) : QWidget(parent) {
    setMinimumSize(360, 160);
    setMouseTracking(true);
    // Without a matrix the view cannot be fitted: the car would stay at one
    // pixel per metre.
    port_.InitMatrix();
    // The port takes whatever size the widget has at construction; resizeEvent fits it to the real
    // size later.
    port_.Resize(width(), height());
}

CarPreview::~CarPreview() {
    // Clear deletes the car, which the manager has owned since ShowCar.
    manager_.Clear();
}

void CarPreview::ShowCar(CarFrag* car) {
    // Clear deletes the previous car before the manager takes over this one.
    manager_.Clear();
    manager_.AddShape(car);
    FitPreviewToWindow();
}

void CarPreview::FitPreviewToWindow() {
    // At least one pixel each way, so a collapsed widget never gives a zero-sized port.
    port_.Resize(std::max(1, width()), std::max(1, height()));
    const RectD bounds = manager_.Bounds();
    // A car with extent in at least one direction is fitted with no margin. An empty manager or a
    // single point keeps the current zoom.
    if (bounds.maxX > bounds.minX || bounds.maxY > bounds.minY)
        port_.FitToBounds(bounds, 0);
    update();
}

void CarPreview::Rebuild() {
    // The car's sizes changed: its copy on screen is made again.
    manager_.ShapesChanged();
    // FinishAnchorClick rebuilds the drawing list from the fresh copies, and HighlightAnchorNode
    // keeps a clicked anchor red.
    manager_.FinishAnchorClick();
    manager_.HighlightAnchorNode();
    update();
}

void CarPreview::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), Qt::white);
    g.setRenderHint(QPainter::Antialiasing);
    manager_.PaintCopy(g, port_);
}

void CarPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The click becomes cursorWorld through the port. ClickAnchor ignores it while no car
    // templates are loaded.
    port_.SetCursorDevice({event->position().x(), event->position().y()});
    manager_.ClickAnchor(port_.cursorWorld);
    update();
}

void CarPreview::wheelEvent(QWheelEvent* event) {
    // Only a plain turn away from the user zooms in; any other turn zooms out.
    const bool in = event->angleDelta().y() > 0 && event->modifiers() == Qt::NoModifier;
    // A fixed step of 120 either way, whatever the wheel actually reported.
    port_.ZoomAt(in ? 120 : -120, {event->position().x(), event->position().y()});
    event->accept();
    update();
}

void CarPreview::resizeEvent(QResizeEvent*) {
    FitPreviewToWindow();
}

// ---------------------------------------------------------------- dialog

CarSetDlg::CarSetDlg(DialogHost& host) : ToolDialog(host) {
    setWindowTitle(QStringLiteral("Автомобили"));
    auto* layout = new QVBoxLayout(this);
    preview_ = new CarPreview(this);
    layout->addWidget(preview_, 1);

    auto* grid = new QGridLayout;
    auto addCombo = [&](int row, const char* label) {
        auto* combo = new QComboBox(this);
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(combo, row, 1);
        return combo;
    };
    // Column 0 holds the labels and column 1 the combos in rows 0 to 2. Columns 2 and 3 hold the
    // title, then the edits in rows 1 to 4.
    classCombo = addCombo(0, "Класс");
    bodyCombo = addCombo(1, "Кузов");
    viewCombo = addCombo(2, "Вид");
    auto* title = new QLabel(QStringLiteral("Параметры автомобиля"), this);
    grid->addWidget(title, 0, 2, 1, 2);
    auto addEdit = [&](int row, QLabel* label) {
        auto* edit = new QLineEdit(this);
        grid->addWidget(label, row, 2);
        grid->addWidget(edit, row, 3);
        return edit;
    };
    lengthEdit = addEdit(1, new QLabel(QStringLiteral("Длина, мм"), this));
    // SetWidthLabel sets this label's text later, according to the view.
    widthLabel = new QLabel(this);
    widthEdit = addEdit(2, widthLabel);
    baseEdit = addEdit(3, new QLabel(QStringLiteral("База, мм"), this));
    overhangEdit = addEdit(4, new QLabel(QStringLiteral("Бампер-\nперед.ось, мм"), this));
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    applyButton = new QPushButton(QStringLiteral("Применить"), this);
    fitButton = new QPushButton(QStringLiteral("Под разм.окна"), this);
    placeButton = new QPushButton(QStringLiteral("Установить фрагмент"), this);
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    for (QPushButton* b : {applyButton, fitButton, placeButton, cancelButton}) {
        // With auto-default off, focus never makes a button the dialog's default.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    const std::pair<QWidget*, const char*> ids[] = {
        {viewCombo, "10308"},  {bodyCombo, "10309"},   {classCombo, "10310"},
        {widthEdit, "10311"},  {baseEdit, "10312"},    {overhangEdit, "10313"},
        {lengthEdit, "10314"}, {widthLabel, "10319"},  {applyButton, "10315"},
        {fitButton, "10316"},  {placeButton, "10307"}, {cancelButton, "10317"}};
    // Each widget gets a fixed object name by which it can be found.
    for (const auto& [w, id] : ids)
        w->setObjectName(QString::fromLatin1(id));

    ProjectData& pd = host_.Project();
    filling_ = true;
    for (const char* c : kClasses)
        classCombo->addItem(QString::fromUtf8(c));
    // Stored indexes are clamped to the two classes. A truck class with a body above 0 gets body
    // 0, the only truck body.
    classCombo->setCurrentIndex(std::clamp(pd.iCarClass, 0, 1));
    classText = classCombo->currentText().toStdString();
    if (classCombo->currentIndex() == 1 && pd.iCarBody > 0)
        pd.iCarBody = 0;
    FillBodies();
    viewCombo->addItem(QStringLiteral("сверху"));
    viewCombo->addItem(QStringLiteral("сбоку"));
    viewCombo->setCurrentIndex(std::clamp(pd.iCarView, 0, 1));
    filling_ = false;

    connect(applyButton, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(fitButton, &QPushButton::clicked, this, [this] { preview_->FitPreviewToWindow(); });
    connect(placeButton, &QPushButton::clicked, this, [this] { OnPlaceCar(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { CancelFragmentPlacement(); });
    // textChanged fires also for setText, so ShowValues marks the width as typed as well.
    connect(widthEdit, &QLineEdit::textChanged, this, [this] { OnWidthEdited(); });
    // A car waiting for its clicks has the sizes it was given: once they are
    // typed anew it no longer follows the pointer, and "Установить фрагмент"
    // gives the car the fields describe.
    for (QLineEdit* edit : {lengthEdit, widthEdit, baseEdit, overhangEdit})
        connect(edit, &QLineEdit::textEdited, this, [this] { CancelFragmentPlacement(); });
    // activated fires only on the user's choice, not on the setCurrentIndex calls made while
    // filling.
    connect(viewCombo, &QComboBox::activated, this, [this] { OnViewChanged(); });
    connect(bodyCombo, &QComboBox::activated, this, [this] { OnBodyChanged(); });
    connect(classCombo, &QComboBox::activated, this, [this] { OnClassChanged(); });

    // Loads the template for the stored class, body and view. Stored sizes, when there are any,
    // then replace the template's and are applied to the car at once.
    LoadForView();
    if (pd.bCarSizes) {
        length = pd.carSizes[0];
        width = pd.carSizes[1];
        topWidth = pd.carSizes[2];
        sideHeight = pd.carSizes[3];
        base = pd.carSizes[4];
        overhang = pd.carSizes[5];
        ShowValues();
        OnApply();
    } else {
        ShowValues();
    }
    resize(560, 420);
}

CarSetDlg::~CarSetDlg() = default;

void CarSetDlg::FillBodies() {
    ProjectData& pd = host_.Project();
    bodyCombo->clear();
    if (classCombo->currentIndex() == 1) {
        for (const char* b : kTruckBodies)
            bodyCombo->addItem(QString::fromUtf8(b));
    } else {
        for (const char* b : kCarBodies)
            bodyCombo->addItem(QString::fromUtf8(b));
    }
    // The stored body index is clamped to the new list: with the single truck body any index
    // becomes 0, and with four car bodies an index of 7 becomes 3.
    pd.iCarBody = std::clamp(pd.iCarBody, 0, bodyCombo->count() - 1);
    bodyCombo->setCurrentIndex(pd.iCarBody);
    bodyText = bodyCombo->currentText().toStdString();
}

void CarSetDlg::SetWidthLabel() {
    widthLabel->setText(viewCombo->currentIndex() == 0 ? QStringLiteral("Ширина по зеркалам, мм")
                                                       : QStringLiteral("Высота, мм"));
}

void CarSetDlg::LoadForView() {
    // The top view asks for templates of view 1, the side view for view 2.
    LoadCarTemplate(viewCombo->currentIndex() == 0 ? 1 : 2);
    SetWidthLabel();
    ShowValues();
}

bool CarSetDlg::LoadCarTemplate(int view) {
    const std::string folder =
        platform::DataFolder() + "шаблоны/" + classText + "/" + bodyText + "/";
    auto* car = new CarFrag;
    bool told = false;
    // told says whether LoadTemplates already showed a message of its own.
    if (!car->LoadTemplates(folder, view, &told)) {
        delete car;
        // Templates that are there but damaged were named with their fault.
        if (!told)
            platform::ShowMessage("Не обнаружены шаблоны автомобилей. Переустановите программу.");
        return false;
    }
    // On success, the template's sizes replace the dialog's, including any typed before, and the
    // preview takes the new car.
    length = car->dlina;
    width = car->shirina;
    base = car->baza;
    overhang = car->kapot;
    preview_->ShowCar(car);
    ShowValues();
    return true;
}

void CarSetDlg::ShowValues() {
    lengthEdit->setText(Number(length));
    widthEdit->setText(Number(width));
    baseEdit->setText(Number(base));
    overhangEdit->setText(Number(overhang));
}

void CarSetDlg::ReadFieldsQuietly() {
    // The four edits are paired with the members they fill, all under kSizeRules.
    for (auto [edit, value] : {std::pair{lengthEdit, &length}, std::pair{widthEdit, &width},
                               std::pair{baseEdit, &base}, std::pair{overhangEdit, &overhang}})
        typedfield::TakeQuietly({edit, value, kSizeRules});
}

void CarSetDlg::ReadFields() {
    // Enter: the typed sizes are the car's, or refused with the reason.
    OnApply();
}

bool CarSetDlg::TakeSizes() {
    // The label's own words: the width is a height in the side view.
    const std::string widthName = widthLabel->text().toStdString();
    // False when Take refuses a field; OnApply then stops before touching the car.
    return typedfield::Take({{lengthEdit, &length, kSizeRules, "Длина, мм"},
                             {widthEdit, &width, kSizeRules, widthName.c_str()},
                             {baseEdit, &base, kSizeRules, "База, мм"},
                             {overhangEdit, &overhang, kSizeRules, "Бампер-перед.ось, мм"}});
}

bool CarSetDlg::OnApply() {
    if (!TakeSizes())
        return false;
    CarFrag* car = preview_->Manager().FindCar();
    if (!car)
        return false;
    // SetDimensions may refuse the sizes; the preview is rebuilt either way.
    const bool taken = car->SetDimensions(length, width, base, overhang);
    preview_->Rebuild();
    // Remembered for the next opening, also when refused.
    ProjectData& pd = host_.Project();
    pd.bCarSizes = true;
    // topWidth and sideHeight are saved as they stand, since only the width edit is read from the
    // fields.
    pd.carSizes = {length, width, topWidth, sideHeight, base, overhang};
    return taken;
}

void CarSetDlg::OnPlaceCar() {
    // The car placed is the one the fields describe, not an older preview.
    if (!OnApply())
        return;
    CarFrag* clone = preview_->Manager().CloneCarWithAnchor();
    if (!clone)
        return;
    HostView* plan = host_.ViewOf(ViewId::Plan);
    // Unless the Plan view takes the clone, it is deleted here, including when there is no Plan
    // view.
    if (!plan || !plan->StartPlacingPicture(clone))
        delete clone;
}

void CarSetDlg::CancelFragmentPlacement() {
    PlanManagers* plans = PlanManagersInstance();
    // Acts only in the picture placing mode; in any other mode it returns at once.
    if (!plans || FrameState().iMode != ToolMode::BmpRectFrag)
        return;
    ManagPlan& plan = plans->Shown();
    // Only an unfinished car that the shown Plan's new-shape tool is creating is ended. Another
    // shape in creation is left alone.
    if (plan.bCreating && plan.currentTool == &plan.newShapeTool &&
        dynamic_cast<CarFrag*>(plan.newShapeTool.shape) && !plan.newShapeTool.shape->IsComplete())
        plan.EndCurrentTool();
    // The mode returns to the car dialog even when no car tool was ended.
    FrameState().iMode = ToolMode::CarDialog;
    // The view shows it gone, and says so where it asked for the clicks.
    if (HostView* view = host_.ViewOf(ViewId::Plan))
        view->LeaveCurrentTool();
}

void CarSetDlg::OnWidthEdited() {
    // Also when the dialog writes the edit itself: from then on a view
    // change keeps the width.
    widthTyped = true;
}

void CarSetDlg::OnViewChanged() {
    ReadFieldsQuietly();
    host_.Project().iCarView = viewCombo->currentIndex();
    // Once the width edit has been set, even by ShowValues, the width value is kept. Otherwise the
    // stored top width or side height is shown. LoadForView then loads the view's template, whose
    // sizes replace these when it loads.
    if (!widthTyped) {
        width = viewCombo->currentIndex() == 0 ? topWidth : sideHeight;
        widthEdit->setText(Number(width));
    }
    LoadForView();
}

void CarSetDlg::OnBodyChanged() {
    ReadFieldsQuietly();
    // The body is stored before the reload, so the template folder follows it.
    host_.Project().iCarBody = bodyCombo->currentIndex();
    bodyText = bodyCombo->currentText().toStdString();
    OnViewChanged();
}

void CarSetDlg::OnClassChanged() {
    ReadFieldsQuietly();
    ProjectData& pd = host_.Project();
    pd.iCarClass = classCombo->currentIndex();
    classText = classCombo->currentText().toStdString();
    // Trucks have one body, so a car body index above 0 becomes 0 before the list is refilled.
    if (pd.iCarClass == 1 && pd.iCarBody >= 1)
        pd.iCarBody = 0;
    FillBodies();
    // OnViewChanged then reloads the template for the new class and body.
    OnViewChanged();
}
