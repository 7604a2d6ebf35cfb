#include "app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>

#include "app/MapNodeDlg.h"
#include "app/MyPrintDlg.h"
#include "app/PropDlg.h"
#include "app/MapNodeMonoDlg.h"
#include "app/BmpPathDlg.h"
#include "app/ContextHelp.h"
#include "app/InputDuringWork.h"
#include "app/ButtDlg.h"
#include "app/ButtDlg2.h"
#include "app/SubButtDlg.h"
#include "app/OrientDlg.h"
#include "app/SaveProcDlg.h"
#include "app/SmallButtDlg.h"
#include "app/TextDlg.h"
#include "app/ViewWidget.h"
#include "calibration/ui/ImproveCalibDlg.h"
#include "calibration/ui/CalibMrvDlg.h"
#include "calibration/PairResiduals.h"
#include "calibration/ui/CalibDlg.h"
#include "calibration/ui/DeltaNodesDlg.h"
#include "calibration/ui/NewFocusDlg.h"
#include "shapes/ui/ParallDlg.h"
#include "fragments/BmpRectFrag.h"
#include "fragments/FragmentLibrary.h"
#include "fragments/ui/FragSetDlg.h"
#include "fragments/ui/FragSheetDlg.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/MapNode.h"
#include "model/OrientLine.h"
#include "model/Orientir.h"
#include "model/Shape.h"
#include "model/ToolMode.h"
#include "platform/MessageBox.h"
#include "app/RotAxisDlg.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/QtPrintDialog.h"
#include "shapes/ui/SplineDlg.h"
#include "crater/ui/VoronkaDlg.h"
#include "fragments/ui/CarSetDlg.h"
#include "app/WaitingPlacement.h"
#include "shapes/MyText.h"

namespace {

// The line and curve panels and the measuring-object window open beside the
// Plan's top-right corner, inside the main window (so off the photo views'
// stepping buttons), or where the user last moved them.
bool IsPlacedPanel(CMainFrame::Dialog which) {
    using D = CMainFrame::Dialog;
    return which == D::Parall || which == D::Spline || which == D::Orient;
}

// A photo stepped to while a mode runs takes its clicks as the photos shown
// when the mode started take them.
void ArmShownPage(Manag& page) {
    switch (FrameState().iMode) {
        case ToolMode::Move:
            page.currentTool = &page.editTool;
            break;
        case ToolMode::OrientLine:
            if (!page.bCreating || !dynamic_cast<OrientLine*>(page.newShapeTool.shape))
                page.StartNewShape(ToolMode::OrientLine);
            break;
        default:
            break;
    }
}

CMainFrame* g_frame = nullptr;

// Closing these dialogs through the mode reset marks the document modified.
constexpr bool kClosingModifies[] = {true,  true,  true,  true, false, false, true,
                                     true,  true,  true,  true, false, false, true,
                                     true,  true,  true,  true, false};
static_assert(std::size(kClosingModifies) == static_cast<std::size_t>(CMainFrame::Dialog::Count),
              "one entry per dialog");

struct MenuItem {
    int id;  // 0: separator
    const char* text;
    const char* shortcut;
};

struct Menu {
    const char* title;
    std::vector<MenuItem> items;
};

const std::vector<Menu>& MenuTable() {
    static const std::vector<Menu> menus = {
        {"Файл",
         {{57600, "Новый", "Ctrl+N"},
          {57601, "Открыть ", "Ctrl+O"},
          {32779, "Сохранить", "Ctrl+S"},
          {32817, "Сохранить как", ""},
          {0, "", ""},
          {57607, "Печать", "Ctrl+P"},
          {57606, "Настройка печати", ""},
          {0, "", ""},
          {57616, "Последние файлы", ""},
          {0, "", ""},
          {57665, "Выход", ""}}},
        {"Вид",
         {{32803, "1-2-3 Вид", ""},
          {0, "", ""},
          {32778, "Под разм.окна", ""},
          {0, "", ""},
          {32771, "1 снимок", ""},
          {32772, "2 снимок", ""},
          {32773, "План", ""},
          {0, "", ""},
          {32830, "Линия связывания мерных объектов", ""},
          {32831, "Присоединить к общему плану", ""},
          {0, "", ""},
          {59392, "Меню", ""}}},
        {"Обработка снимков",
         {{32776, "Загрузка снимков", ""},
          {32775, "Установка ориентира", ""},
          {32774, "Установка Стерео СТ", ""},
          {32777, "Установка размеров", ""},
          {0, "", ""},
          {32816, "Установка Моно СТ ", ""},
          {0, "", ""},
          {32786, "Свойства объектов", ""},
          {0, "", ""},
          {32782, "Описание снимков", ""},
          {0, "", ""},
          {32788, "Экспорт в DXF", ""},
          {0, "", ""},
          {32790, "Коорд.  пикселей", ""}}},
        {"Рисование",
         {{32797, "Линия", ""},
          {32798, "Криволинейная линия", ""},
          {32799, "Текст", ""},
          {0, "", ""},
          {32796, "Фрагмент", ""},
          {32808, "Параметрич. автомобиль", ""},
          {32794, "Создание фрагмента", ""},
          {32824, "Открыть папку с фрагментами", ""},
          {0, "", ""},
          {32800, "Размер XY на Плане", ""},
          {32809, "Угол между линиями", ""},
          {32810, "Длина криволин. линии", ""}}},
        {"Редактирование",
         {{32812, "Удалить объект", ""},
          {32813, "Изменить положение", ""},
          {32814, "Изм. толщину, тип линии, назв.узла", ""}}},
        {"Калибровка",
         {{32823, "Как калибровать камеру", ""},
          {0, "", ""},
          {32825, "Новая камера", ""},
          {32826, "Уточнение калибровки", ""}}},
        {"Помощь",
         {{57664, "Помощь", ""}, {32820, "Видео-уроки", ""}, {0, "", ""}, {32789, "О программе", ""}}},
    };
    return menus;
}

int Index(ViewId v) {
    switch (v) {
        case ViewId::LeftPhoto: return 0;
        case ViewId::RightPhoto: return 1;
        case ViewId::Plan: return 2;
        default: return -1;
    }
}

}  // namespace

CMainFrame* MainFrameInstance() { return g_frame; }

CMainFrame::CMainFrame(CameraBase* cameraBase) : cameras(cameraBase) {
    g_frame = this;
    SetProjectDataInstance(&projectData);
    FrameState() = MainFrameState{};
    SetShellInstance(this);
    inputDuringWork_ = std::make_unique<InputDuringWork>(*this);

    splitMain_ = new QSplitter(Qt::Vertical, this);
    splitPhotos_ = new QSplitter(Qt::Horizontal, splitMain_);
    views_[0] = new ViewWidget(ViewId::LeftPhoto, splitPhotos_);
    views_[1] = new ViewWidget(ViewId::RightPhoto, splitPhotos_);
    views_[0]->setObjectName("Bmp1View");
    views_[1]->setObjectName("Bmp2View");
    views_[2] = new ViewWidget(ViewId::Plan, splitMain_);
    pLeftSmallButtDlg = new SmallButtDlg(views_[0], [this] { photoSet.LeftPrevious(); },
                                         [this] { photoSet.LeftNext(); });
    pRightSmallButtDlg = new SmallButtDlg(views_[1], [this] { photoSet.RightPrevious(); },
                                          [this] { photoSet.RightNext(); });
    EnablePhotoNavButtons(false);
    for (ViewWidget* v : views_) v->installEventFilter(this);
    views_[2]->setObjectName("PlanView");
    for (QSplitter* s : {splitMain_, splitPhotos_}) {
        s->setChildrenCollapsible(true);
        s->installEventFilter(this);
        // The user's own division is kept as the splitter keeps it.
        connect(s, &QSplitter::splitterMoved, this, [this] { layoutDivisors_.reset(); });
    }
    setCentralWidget(splitMain_);
    camera = std::make_unique<CameraModel>();

    // A narrow virtual screen leaves the photo row a little more height.
    const QRect virtualScreen = QGuiApplication::primaryScreen()
                                    ? QGuiApplication::primaryScreen()->virtualGeometry()
                                    : QRect();
    dTopRowDivisor = virtualScreen.width() > 1024 ? 1.95 : 1.85;

    BuildMenus();
    BuildToolBar();
    statusBar();  // from the start, so the views keep their size when a note comes
    // Undo and redo of the Plan, calibration and help, from anywhere in the window.
    for (auto [keys, slot] : {std::pair{QKeySequence("Ctrl+Z"), &CMainFrame::OnUndo},
                              std::pair{QKeySequence("Ctrl+Y"), &CMainFrame::OnRedo},
                              std::pair{QKeySequence("Ctrl+K"), &CMainFrame::OnCalibration},
                              std::pair{QKeySequence(Qt::Key_F1), &CMainFrame::OnContextHelp},
                              std::pair{QKeySequence("Ctrl+H"), &CMainFrame::ToggleVoronkaDlg}}) {
        auto* a = new QAction(this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
    }
    // The next and the previous view, as the class library's pane keys did.
    for (auto [keys, step] : {std::pair{QKeySequence(Qt::Key_F6), 1},
                              std::pair{QKeySequence(Qt::SHIFT | Qt::Key_F6), -1}}) {
        auto* a = new QAction(this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, step = step] { ActivateNextView(step); });
        addAction(a);
    }
    // Saving, opening, printing, undo and redo reach the window from its tool
    // dialogs and palettes too. A field that uses the key itself (undo in an
    // edit) still takes it first; a modal box blocks them.
    for (QAction* a : findChildren<QAction*>())
        for (const char* keys : {"Ctrl+S", "Ctrl+O", "Ctrl+P", "Ctrl+Z", "Ctrl+Y"})
            if (a->shortcut() == QKeySequence(QString::fromLatin1(keys)))
                a->setShortcutContext(Qt::ApplicationShortcut);
    setWindowTitle(QString::fromUtf8("Без Имени.mrv"));
    // Every dialog, message box and file dialog gives the keyboard back to
    // the window when it closes, whichever way it closes.
    platform::ReturnKeyboardOnClose();
    // The empty document the window starts with: what the user adds is work.
    KeepSavedContent();
}

// The compiler's date ("Dec 13 2026") in Russian: "13 декабря 2026 г.".
static QString RussianBuildDate(const char* compilerDate) {
    static const char* const months[][2] = {
        {"Jan", "января"}, {"Feb", "февраля"}, {"Mar", "марта"},    {"Apr", "апреля"},
        {"May", "мая"},    {"Jun", "июня"},    {"Jul", "июля"},     {"Aug", "августа"},
        {"Sep", "сентября"}, {"Oct", "октября"}, {"Nov", "ноября"}, {"Dec", "декабря"}};
    const QStringList parts = QString::fromLatin1(compilerDate).simplified().split(' ');
    if (parts.size() != 3) return QString::fromLatin1(compilerDate);
    for (const auto& [english, russian] : months)
        if (parts[0] == QLatin1String(english))
            return QStringLiteral("%1 %2 %3 г.").arg(parts[1], QString::fromUtf8(russian), parts[2]);
    return QString::fromLatin1(compilerDate);
}

QString CMainFrame::VersionText() {
    return QStringLiteral("MRV, версия %1, сборка от %2").arg(PROJECT_VERSION, RussianBuildDate(__DATE__));
}

void CMainFrame::OnAppAbout() {
    platform::ShowMessage(VersionText().toStdString(), platform::MsgButtons::Ok,
                          platform::MsgIcon::Information, "О программе MRV");
}

void CMainFrame::OnOpenFragmentFolder() {
    ResetMode(false);
    fragments::OpenLibraryFolder();
}

QPrinter& CMainFrame::Printer() {
    if (!printer_) {
        printer_ = platform::NewPrinterSetup();
        QSettings profile = Profile();
        platform::RestorePrinterSetup(*printer_, profile);
    }
    return *printer_;
}

void CMainFrame::OnFilePrintSetup() {
    // The printer, its paper and orientation are chosen here; printing
    // later uses them without asking again.
    if (platform::AskPrinter(Printer(), this)) {
        QSettings profile = Profile();
        platform::SavePrinterSetup(Printer(), profile);
        // The print dialog asks itself before it takes an existing PDF
        // file: the next print takes that file without asking again
        // (MainFramePrint.cpp).
        const QString file = Printer().outputFormat() == QPrinter::PdfFormat
                                 ? Printer().outputFileName()
                                 : QString();
        const QFileInfo info(file);
        setProperty("pdfReplaceAgreed",
                    !file.isEmpty() && info.exists() && !info.isDir() ? file : QString());
    }
}

CMainFrame::~CMainFrame() {
    for (auto& entry : dialogs_) delete entry.dialog.data();
    if (g_frame == this) g_frame = nullptr;
    SetShellInstance(nullptr);
    SetProjectDataInstance(nullptr);
}

QAction* CMainFrame::Action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

ViewWidget* CMainFrame::View(ViewId view) const {
    const int i = Index(view);
    return i < 0 ? nullptr : views_[i];
}

HostView* CMainFrame::ViewOf(ViewId view) const {
    return View(view);
}

DialogHost::CameraName CMainFrame::DocumentCamera() const {
    return {projectData.marka, projectData.model, projectData.nomer};
}

void CMainFrame::SetDocumentCamera(const CameraName& name) {
    projectData.marka = name.make;
    projectData.model = name.model;
    projectData.nomer = name.serial;
}

void CMainFrame::BuildMenus() {
    // The menu shows no running tool, so its command starts the tool afresh
    // rather than switching off one that runs (a dimension placed re-arms
    // it); the palette's pressed button switches it off.
    auto restart = [this](int mode, void (CMainFrame::*command)()) {
        return [this, mode, command] {
            if (FrameState().iMode == mode)
                ResetMode(false);
            (this->*command)();
        };
    };
    // Commands whose work is not in this program yet are shown disabled.
    const std::map<int, std::function<void()>> handlers = {
        {57600, [this] { OnFileNew(); }},
        {57601, [this] { OnFileOpen(); }},
        {32779, [this] { OnFileSave(); }},
        {32817, [this] { OnFileSaveAs(); }},
        {57665, [this] { close(); }},
        {32788, [this] { OnExportDxf(); }},
        {32824, [this] { OnOpenFragmentFolder(); }},
        {32808, [this] { OnCars(); }},
        {32796, [this] { OpenFragSetDlg(); }},
        {32794, [this] { OnCreateFragment(); }},
        {32789, [this] { OnAppAbout(); }},
        {57606, [this] { OnFilePrintSetup(); }},
        {57607, [this] { OnFilePrint(); }},
        {32786, [this] { OnProperties(); }},
        {32803, [this] { OnDefaultLayout(); }},
        {32778, [this] { OnFitToWindow(); }},
        {32771, [this] { OnViewPhoto1(); }},
        {32772, [this] { OnViewPhoto2(); }},
        {32773, [this] { OnViewPlan(); }},
        {32830, [this] { OnStitchLine(); }},
        {32831, [this] { OnJoinPartialPlan(); }},
        {59392, [this] { toolBar_->setVisible(!toolBar_->isVisible()); }},
        {32777, [this] { OnDimensions(); }},
        {32800, restart(ToolMode::DimPlan, &CMainFrame::OnDimPlan)},
        {32809, restart(ToolMode::DimAngle, &CMainFrame::OnDimAngle)},
        {32810, restart(ToolMode::DimSpline, &CMainFrame::OnDimSpline)},
        {32798, [this] { OnSpline(); }},
        {32812, [this] { OnDeleteObject(); }},
        {32813, [this] { OnMoveObject(); }},
        {32814, [this] { OnChangeParam(); }},
        {32799, [this] { OnText(); }},
        {32797, [this] { OnLine(); }},
        {32774, [this] { OnStereoPoints(); }},
        {32816, [this] { OnMonoPoints(); }},
        {32776, [this] { OnLoadPhotos(); }},
        {32775, [this] { OnMeasuringObject(); }},
        {32826, [this] { OnImproveCalibration(); }},
        {32825, [this] { OnNewCamera(); }},
        {32790, [this] { OnExportPixelCoords(); }},
        {32782, [this] { OnNotes(); }},
        {57664, [this] { OnHelpContents(); }},
        {32823, [this] { OnHowToCalibrate(); }},
        {32820, [this] { OnVideoLessons(); }},
    };
    for (const Menu& m : MenuTable()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.title));
        if (std::string_view(m.title) == "Вид") viewMenu_ = menu;
        for (const MenuItem& item : m.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            if (item.id == 57616) {
                recentMenu_ = menu->addMenu(QString::fromUtf8(item.text));
                connect(recentMenu_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
                continue;
            }
            QAction* a = menu->addAction(QString::fromUtf8(item.text));
            if (*item.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            auto h = handlers.find(item.id);
            // A checkable command checks itself when triggered, a refused one
            // too (and the toolbar's button with it): afterwards each shows
            // the mode that is.
            if (h != handlers.end())
                connect(a, &QAction::triggered, this, [this, id = item.id, run = h->second] {
                    // "Выход" is a close: held like the window's own.
                    if (id == 57665 || !RefusedWhileBusy())
                        run();
                    UpdateCheckMarks();
                });
            else
                a->setEnabled(false);
            actions_[item.id] = a;
        }
    }
    connect(menuBar(), &QMenuBar::hovered, this, [this] { UpdateCheckMarks(); });
}

QAction* CMainFrame::ToolAction(int id) const {
    auto it = toolActions_.find(id);
    return it == toolActions_.end() ? nullptr : it->second;
}

void CMainFrame::UpdateCheckMarks() {
    // The views' pointer shows the mode as the check marks do.
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
        if (ViewWidget* view = View(v))
            view->UpdatePointer();
    const std::pair<int, bool> marks[] = {
        {32776, IsDialogOpen(Dialog::BmpPath)},
        {32775, IsDialogOpen(Dialog::Orient)},
        {32774, IsDialogOpen(Dialog::MapNode)},
        {32777, FrameState().iMode == ToolMode::DimLine},
        {32786, IsDialogOpen(Dialog::Prop)},
        {32782, IsDialogOpen(Dialog::Text)},
        {57607, IsDialogOpen(Dialog::MyPrint)},
    };
    for (const auto& [id, on] : marks)
        for (QAction* a : {Action(id), ToolAction(id)})
            if (a) {
                a->setCheckable(true);
                a->setChecked(on);
            }
}

void CMainFrame::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("Standard"));
    toolBar_->setObjectName("Standard");
    const std::pair<int, const char*> buttons[] = {
        {57600, "Новый"},     {57601, "Открыть"},     {32779, "Сохран."},  {0, ""},
        {57607, "Печать"},    {0, ""},                {32776, "Снимки"},   {32775, "Ориентир"},
        {32774, "Стерео СТ"}, {32777, "Размер(XYZ)"}, {0, ""},             {32786, "Св-ва"},
        {0, ""},              {32782, "Заметки"},     {0, ""},             {57664, "Помощь"},
    };
    for (const auto& [id, label] : buttons) {
        if (id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* menuAction = Action(id);
        QAction* a = toolBar_->addAction(QString::fromUtf8(label));
        a->setToolTip(QString::fromUtf8(label));
        a->setEnabled(menuAction && menuAction->isEnabled());
        if (menuAction) connect(a, &QAction::triggered, menuAction, &QAction::trigger);
        toolActions_[id] = a;
    }
    UpdateCheckMarks();
}

// ---------------------------------------------------------------- shell

ViewId CMainFrame::ActiveView() const {
    for (ViewWidget* v : views_)
        if (v->hasFocus()) return v->Id();
    return lastActive_;
}

void CMainFrame::RedrawView(ViewId view) {
    if (!FrameState().bRedraw) return;
    if (ViewWidget* v = View(view)) v->update();
}

void CMainFrame::RedrawAllViews() {
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan}) RedrawView(v);
}

void CMainFrame::PumpOneMessage() {
    // Paints and timers run; clicks and keys are refused, so no command can
    // start in the middle of another. A batch job that holds the redraws
    // pumps on its own schedule (its progress window), not once per step.
    if (!FrameState().bRedraw) return;
    Pump();
}

void CMainFrame::PumpWhileWaiting() {
    Pump();
}

void CMainFrame::Pump() {
    // Every event runs, the user's too: while busy, inputDuringWork_ refuses
    // clicks and keys and holds closes. Left in the queue instead, the user's
    // input would wait where the end of the work wakes nothing (on X a
    // window manager's close counts as input): the close would be lost and
    // the clicks would run at some later event.
    if (!Busy())
        inputDuringWork_->WorkBegins();
    ++pumpDepth_;
    QCoreApplication::processEvents();
    --pumpDepth_;
    if (!Busy())
        inputDuringWork_->WorkEnds();
    PostHeldCloses();
}

void CMainFrame::BeginWork(const char* what) {
    if (!Busy())
        inputDuringWork_->WorkBegins();
    if (workDepth_++ == 0) {
        // The pointer shows that clicks are not taken now.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // The user knows the work they started, not the steps inside it (the
        // save of a copy, the pose pass of an open).
        workName_ = what;
    }
}

void CMainFrame::EndWork() {
    // What the user did while the work computed without a pause is answered
    // now, as during the work, instead of running once it is over.
    if (workDepth_ == 1 && std::uncaught_exceptions() == 0) {
        // A round trip to the window system first: input the user gave
        // before the end may still be on its way to us.
        QGuiApplication::sync();
        Pump();
    }
    if (--workDepth_ == 0) {
        workName_ = nullptr;
        QApplication::restoreOverrideCursor();
    }
    if (!Busy())
        inputDuringWork_->WorkEnds();
    PostHeldCloses();
}

bool CMainFrame::HoldClose(QWidget& window) {
    if (!Busy())
        return false;
    if (!CloseHeldFor(window))
        heldCloses_.emplace_back(&window);
    return true;
}

bool CMainFrame::CloseHeldFor(const QWidget& window) const {
    return std::any_of(heldCloses_.begin(), heldCloses_.end(),
                       [&window](const QPointer<QWidget>& w) { return w == &window; });
}

void CMainFrame::PostHeldCloses() {
    if (heldCloses_.empty() || heldClosesPosted_ || Busy())
        return;
    heldClosesPosted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { DeliverHeldCloses(); }, Qt::QueuedConnection);
}

void CMainFrame::DeliverHeldCloses() {
    heldClosesPosted_ = false;
    // Reached from a later pump of the same handler: the next quiet moment.
    if (Busy())
        return;
    std::vector<QPointer<QWidget>> held;
    held.swap(heldCloses_);
    // The dialogs first: the window's question then sees what their close did.
    std::stable_partition(held.begin(), held.end(),
                          [this](const QPointer<QWidget>& w) { return w != this; });
    // A window closed or hidden meanwhile (the main window by the close whose
    // save question ran the work) is left as it is: its close would run its
    // handler a second time.
    for (const QPointer<QWidget>& window : held)
        if (window && window->isVisible())
            window->close();
}

bool CMainFrame::RefusedWhileBusy() {
    if (!Busy())
        return false;
    const std::string what = workName_ ? std::string("идёт ") + workName_ : "программа занята";
    ShowStatusText("Команда не выполнена: " + what + ". Дождитесь окончания.");
    // Now, not at the work's next pause, which may be seconds away.
    if (statusBar()->isVisible())
        statusBar()->repaint();
    return true;
}

void CMainFrame::ShowViewMenu(ViewWidget* view, QPoint at) {
    if (viewMenu_ && view) viewMenu_->popup(view->mapToGlobal(at));
}

void CMainFrame::ClearViewPanFlags() {
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
        if (ViewWidget* view = View(v)) view->StopPanning();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == splitMain_ || watched == splitPhotos_) {
        // The chosen layout holds at every size the window takes, so that
        // choosing it again moves nothing.
        if (event->type() == QEvent::Resize && layoutDivisors_) ApplyLayout();
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) return HandleKey(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyRelease) FrameState().bCtrlDown = false;
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::HandleKey(QKeyEvent* event) {
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_Escape) {
        ResetMode(false);
        RedrawView(ViewId::Plan);
    }
    if (key == Qt::Key_F) {
        FitToWindow(ActiveView());
        OnNewFocus();
    }
    if (key == Qt::Key_R) ToggleRotAxisDlg();
    if (key == Qt::Key_Control) FrameState().bCtrlDown = true;
    const int mode = FrameState().iMode;
    if (IsDialogOpen(Dialog::Orient) || mode == ToolMode::Move || mode == ToolMode::MapNode) {
        float& radius = projectData.sightRadius;
        float& stretch = projectData.sightStretch;
        bool sightKey = true;
        switch (key) {
            case Qt::Key_Q:
                if (radius > 20.0f) radius -= 10.0f;
                break;
            case Qt::Key_W: radius += 10.0f; break;
            case Qt::Key_1: stretch -= 0.02f; break;
            case Qt::Key_2: stretch += 0.02f; break;
            default: sightKey = false;
        }
        if (sightKey) {
            RedrawView(ViewId::LeftPhoto);
            RedrawView(ViewId::RightPhoto);
        }
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)
        RedrawView(ActiveView());
    if (key == Qt::Key_Delete) {
        DeleteSelected();
        RedrawAllViews();
    }
    // The plus key with or without Shift, on the main keyboard or the pad.
    const bool plus = key == Qt::Key_Plus || key == Qt::Key_Equal;
    if ((plus || key == Qt::Key_Minus) && StepTextSize(plans.Shown(), mode, plus))
        RedrawView(ViewId::Plan);
    // The palettes, each alone: A the all-in-one, S the group palette, D the
    // drawing primitives.
    if (!ctrl && (key == Qt::Key_A || key == Qt::Key_S || key == Qt::Key_D)) {
        QWidget* const shown[] = {pButtDlg, pButtDlg2, pButtDlg3};
        ShowOnlyPalette(shown[key == Qt::Key_A ? 0 : key == Qt::Key_S ? 1 : 2]);
    }
    // The fragment waiting to be placed stretches by a step.
    if ((plus || key == Qt::Key_Minus) && StepFragmentScale(plans.Shown(), mode, plus)) {
        RedrawView(ViewId::Plan);
        auto* waiting = dynamic_cast<BmpRectFrag*>(plans.Shown().placedShape);
        if (FragSetDlg* library = FragSetDlgInstance(); library && waiting)
            library->ShowLength(waiting->GetLengthMm());
    }
    if (key == Qt::Key_Tab) {
        const ViewId order[] = {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan};
        const ViewId active = ActiveView();
        int i = 0;
        while (i < 3 && order[i] != active) ++i;
        const ViewId next = order[(i + 1) % 3];
        ActivateView(next);
        // Reached by the keyboard: the next click on it acts at once.
        if (ViewWidget* v = View(next)) v->ActOnNextClick();
        return true;
    }
    return false;
}

void CMainFrame::ShowSaveProgress(int range) {
    CloseSaveProgress();
    saveProgress_ = new SaveProcDlg(this);
    saveProgress_->Bar()->setRange(0, range);
    saveProgress_->Bar()->setValue(0);
    saveProgress_->ShowOver(this);
}

void CMainFrame::SetSaveProgress(int position) {
    if (saveProgress_) saveProgress_->Bar()->setValue(position);
}

void CMainFrame::CloseSaveProgress() {
    delete saveProgress_;
    saveProgress_ = nullptr;
}

void CMainFrame::ShowPage(ViewId view, Manag* page) {
    ViewWidget* shown = View(view);
    if (!shown || view == ViewId::Plan) return;
    if (page && page->pageNumber >= 1) {
        FrameState().iSelNode = NodeRef::kNone;
        FrameState().iSelPage1 = NodeRef::kNone;
    }
    // A photo stepped into a view while objects are being moved takes part
    // in the move as the photos shown when it began.
    if (page && FrameState().iMode == ToolMode::Move && page->currentTool == &page->idleTool)
        page->currentTool = &page->editTool;
    shown->UpdateCaption(projectData.iMultiOrient);
    if (!page || page->pageNumber < 1) return;
    ArmShownPage(*page);
    const Manag* left = ShownPage(ViewId::LeftPhoto);
    const Manag* right = ShownPage(ViewId::RightPhoto);
    plans.Shown().HighlightStandpoints(left ? left->pageNumber : 0, right ? right->pageNumber : 0);
    RedrawView(ViewId::Plan);
}

void CMainFrame::FitToWindow(ViewId view) {
    if (ViewWidget* v = View(view)) v->FitToWindow();
}

void CMainFrame::RedrawIfHasNodes(ViewId view) {
    Manag* page = ShownPage(view);
    if (page && page->HasMapNode()) RedrawView(view);
}

void CMainFrame::ActivateView(ViewId view) {
    lastActive_ = view;
    if (ViewWidget* v = View(view)) v->setFocus();
}

void CMainFrame::EnablePhotoNavButtons(bool enable) {
    navButtonsEnabled = enable;
    for (SmallButtDlg* panel : {pLeftSmallButtDlg, pRightSmallButtDlg})
        if (panel) panel->EnableButtons(enable);
}

void CMainFrame::PhotosChanged() {
    // The open photo list shows the photos as the views number them.
    if (auto* dlg = qobject_cast<BmpPathDlg*>(DialogOf(Dialog::BmpPath))) dlg->FillPhotoList();
}

void CMainFrame::RecomputeOrientation(bool newPoses) { camera->RecomputeOrientation(newPoses); }

void CMainFrame::SetCursorReadout(ViewId view, const std::string& text) {
    if (ViewWidget* v = View(view)) v->readout = text;
}

void CMainFrame::ShowStatusText(const std::string& text) {
    statusBar()->showMessage(QString::fromStdString(text), 5000);
}

// ---------------------------------------------------------------- modes

namespace {

// Nothing picked: what a mode picked stops being highlighted with it.
void ClearNodeSelection(MainFrameState& frame) {
    frame.iSelNode = frame.iSelPage1 = frame.iSelPage2 = frame.iSelPage3 = NodeRef::kNone;
    frame.listSelNodes.clear();
}

}  // namespace

void CMainFrame::EndTools() {
    projectData.sightStretch = 1.0f;
    EndShapeTools();
    FrameState().iMode = ToolMode::None;
    RedrawAllViews();
    UpdateCheckMarks();
}

bool CMainFrame::ResetMode(bool hidePalettes) {
    MainFrameState& frame = FrameState();
    const bool modeRan = frame.iMode != ToolMode::None;
    EditedTextInstance() = nullptr;
    views_[0]->fitLocked = views_[1]->fitLocked = false;
    ReleasePalettes(hidePalettes);
    if (frame.iMode == ToolMode::Delete) frame.bModified = true;
    // A partial plan whose joining was not finished does not stay half placed.
    plans.General().CancelPlacing();
    // A curve being drawn is not lost with its mode: it joins the Plan as
    // "Завершить сплайн" would join it.
    if (frame.iMode == ToolMode::Spline) views_[2]->KeepCurveBeingDrawn();
    EndTools();
    // A dialog closed here that had the keyboard gives it back to the window
    // (see the constructor), so the keys of the next mode (Delete, Esc) reach
    // the views.
    for (int i = 0; i < static_cast<int>(Dialog::Count); ++i) {
        OpenDialogEntry& entry = dialogs_[i];
        if (!entry.dialog) continue;
        if (entry.finish) entry.finish();
        const bool panel = IsPlacedPanel(static_cast<CMainFrame::Dialog>(i));
        if (panel && entry.dialog->pos() != entry.placedAt)
            entry.userPlace = entry.dialog->pos();
        // Deleted later: the reset may run inside one of the dialog's own handlers.
        entry.dialog->hide();
        entry.dialog->deleteLater();
        entry.dialog = nullptr;
        entry.finish = {};
        frame.iMode = ToolMode::None;
        if (kClosingModifies[i]) frame.bModified = true;
    }
    if (pButtDlg) pButtDlg->ReleaseAllButtons();
    frame.bEditIdle = true;
    frame.iMode = ToolMode::None;
    // A point picked in a mode (moved, or chosen in a point list) is
    // highlighted only while that mode runs.
    if (modeRan) ClearNodeSelection(frame);
    bPaletteCmd = false;
    UpdateCheckMarks();
    return true;
}

void CMainFrame::OpenDialog(Dialog which, QDialog* dialog, std::function<void()> finish) {
    OpenDialogEntry& entry = dialogs_[static_cast<int>(which)];
    entry.dialog = dialog;
    entry.finish = std::move(finish);
    AddDialogHelp(*this, which, dialog);
    UpdateCheckMarks();
}

bool CMainFrame::IsDialogOpen(Dialog which) const {
    return !dialogs_[static_cast<int>(which)].dialog.isNull();
}

QDialog* CMainFrame::DialogOf(Dialog which) const {
    return dialogs_[static_cast<int>(which)].dialog.data();
}

QDialog* CMainFrame::GetOpenDialog() const {
    for (Dialog d : {Dialog::MapNode, Dialog::Orient, Dialog::BmpPath, Dialog::Calib, Dialog::Prop,
                     Dialog::Text, Dialog::NewFocus, Dialog::FragSheet, Dialog::FragSet,
                     Dialog::MyPrint, Dialog::Voronka})
        if (IsDialogOpen(d)) return DialogOf(d);
    return DialogOf(Dialog::Parall);
}

void CMainFrame::EndPlanTool() {
    PlaceWaitingObject(*this);
    plans.Shown().EndCurrentTool();
    UpdatePlacingHint(*this);
}

void CMainFrame::ShowPlan(int index) {
    if (index == plans.ShownIndex())
        return;
    // A curve being drawn joins its plan, as the mode's end would join it.
    if (FrameState().iMode == ToolMode::Spline)
        views_[2]->KeepCurveBeingDrawn();
    EndPlanTool();
    plans.Show(index);
    RedrawView(ViewId::Plan);
}

void CMainFrame::EndShapeTools() {
    photoSet.EndToolAll();
    EndPlanTool();
}

void CMainFrame::ToggleMode(int mode, const std::function<void()>& on,
                            const std::function<void()>& off) {
    MainFrameState& frame = FrameState();
    frame.bModified = true;
    if (frame.iMode == mode) {
        off();
        frame.iMode = ToolMode::None;
        ClearNodeSelection(frame);
    } else {
        ResetMode(false);
        frame.iMode = mode;
        on();
    }
    RedrawAllViews();
    UpdateCheckMarks();
    UpdatePlacingHint(*this);
}

void CMainFrame::OnDimensions() {
    ToggleMode(
        ToolMode::DimLine,
        [this] {
            photoSet.StartNewShapeAll(ToolMode::DimLine);
            plans.Shown().StartPlanShape(ToolMode::DimLine);
        },
        [this] { EndShapeTools(); });
}

void CMainFrame::OnDimPlan() {
    ToggleMode(
        ToolMode::DimPlan, [this] { plans.Shown().StartPlanShape(ToolMode::DimPlan); },
        [this] { EndShapeTools(); });
}

void CMainFrame::OnDimAngle() {
    ToggleMode(
        ToolMode::DimAngle, [this] { plans.Shown().StartPlanShape(ToolMode::DimAngle); },
        [this] { EndShapeTools(); });
}

void CMainFrame::OnDimSpline() {
    ToggleMode(
        ToolMode::DimSpline,
        [this] {
            plans.Shown().StartPlanShape(ToolMode::DimSpline);
            views_[2]->setFocus();
        },
        [this] { EndPlanTool(); });
}

void CMainFrame::OnSpline() {
    ToggleDialog<SplineDlg>(Dialog::Spline, [this] {
        FrameState().iMode = ToolMode::Spline;
        plans.Shown().StartPlanShape(ToolMode::Spline);
        FrameState().bModified = true;
    });
}

void CMainFrame::OnChangeParam() {
    ToggleMode(ToolMode::ChangeParam, [this] { ArmChangeParam(); }, [this] { EndShapeTools(); });
}

void CMainFrame::ArmChangeParam() {
    FrameState().iMode = ToolMode::ChangeParam;
    photoSet.StartNewShapeAll(ToolMode::ChangeParam);
    plans.Shown().StartPlanShape(ToolMode::ChangeParam);
}

void CMainFrame::OnText() {
    ToggleMode(
        ToolMode::MyText, [this] { StartText(plans.Shown()); },
        [this] {
            EndPlanTool();
            if (pButtDlg) pButtDlg->ReleaseAllButtons();
        });
}

void CMainFrame::ToggleRotAxisDlg() {
    const bool opening = !IsDialogOpen(Dialog::RotAxis);
    ToggleDialog<RotAxisDlg>(Dialog::RotAxis);
    if (opening) FrameState().bModified = true;
}

void CMainFrame::OnLine() {
    const bool wasOpen = IsDialogOpen(Dialog::Parall);
    ToggleDialog<ParallDlg>(Dialog::Parall);
    if (!wasOpen) {
        ArmLineTool(false);
        RedrawView(ViewId::Plan);
    }
}

void CMainFrame::RearmLineTool() {
    EndPlanTool();
    ArmLineTool(true);
    RedrawView(ViewId::Plan);
    UpdateCheckMarks();
}

void CMainFrame::ArmLineTool(bool editKinds) {
    // Kinds 1..6: parallel, perpendicular, stretch, new line, fillet, rectangle.
    static constexpr int kCreating[] = {ToolMode::ParalLine, ToolMode::PerpenLine,
                                        ToolMode::StretchLine, ToolMode::Sline,
                                        ToolMode::FilletLine, ToolMode::RectShape};
    const int kind = projectData.iLineTool;
    ManagPlan& plan = plans.Shown();
    if (kind >= 1 && kind <= 6) {
        FrameState().iMode = kCreating[kind - 1];
        plan.StartPlanShape(FrameState().iMode);
    } else if (editKinds && (kind == 7 || kind == 8)) {
        // Delete, or change (move) an object, with the Plan's edit tool.
        FrameState().iMode = kind == 7 ? ToolMode::Delete : ToolMode::Move;
        plan.currentTool = &plan.editPlanTool;
    }
}

void CMainFrame::OnMoveObject() {
    ToggleMode(
        ToolMode::Move,
        [this] {
            for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
                if (Manag* page = ShownPage(v))
                    page->currentTool = &page->editTool;
            plans.Shown().currentTool = &plans.Shown().editPlanTool;
        },
        [this] { EndShapeTools(); });
}

void CMainFrame::OnDeleteObject() {
    MainFrameState& frame = FrameState();
    if (frame.iMode == ToolMode::Delete) {
        ResetMode(false);
        return;
    }
    ResetMode(false);
    frame.iMode = ToolMode::Delete;
    photoSet.SelectEditToolAll();
    plans.Shown().currentTool = &plans.Shown().editPlanTool;
}

std::pair<std::size_t, const Manag::Snapshot*> CMainFrame::HistoryPlace() {
    ManagPlan& plan = plans.Shown();
    return {photoSet.stitchHistory.UndoCount(),
            plan.undoHistory.empty() ? nullptr : &*plan.undoCurrent};
}

void CMainFrame::OnUndo() {
    FrameState().bModified = true;
    // The last point of a curve being drawn goes back before any step.
    if (views_[2]->UndoCurvePoint())
        return;
    const auto before = HistoryPlace();
    // A stitch line drawn or deleted after the shown plan's last action
    // goes back first.
    if (!photoSet.stitchHistory.UndoCommand())
        plans.Shown().UndoCommand();
    if (HistoryPlace() != before)
        views_[2]->NoteHistoryStepUnderCurve(true);
    if (auto* wizard = qobject_cast<VoronkaDlg*>(DialogOf(Dialog::Voronka)))
        wizard->FollowCrater();
    RedrawView(ViewId::Plan);
}

void CMainFrame::OnRedo() {
    FrameState().bModified = true;
    if (views_[2]->RedoCurvePoint())
        return;
    const auto before = HistoryPlace();
    if (!photoSet.stitchHistory.RedoCommand())
        plans.Shown().RedoCommand();
    if (HistoryPlace() != before)
        views_[2]->NoteHistoryStepUnderCurve(false);
    if (auto* wizard = qobject_cast<VoronkaDlg*>(DialogOf(Dialog::Voronka)))
        wizard->FollowCrater();
    RedrawView(ViewId::Plan);
}

template <class Dlg>
void CMainFrame::ToggleDialog(Dialog which, const std::function<void()>& beforeOpen,
                              const std::function<void()>& beforeClose) {
    if (IsDialogOpen(which)) {
        if (beforeClose) beforeClose();
        ResetMode(false);
        return;
    }
    ResetMode(false);
    if (beforeOpen) beforeOpen();
    auto* dlg = new Dlg(*this);
    OpenDialog(which, dlg, [dlg] { dlg->OnFinish(); });
    dlg->show();
    if (IsPlacedPanel(which))
        PlacePanel(which, *dlg);
}

void CMainFrame::PlacePanel(Dialog which, QDialog& panel) {
    OpenDialogEntry& entry = dialogs_[static_cast<int>(which)];
    if (entry.userPlace) {
        panel.move(*entry.userPlace);
        entry.placedAt = panel.pos();
        return;
    }
    constexpr int kGap = 8;
    const QWidget* plan = views_[2];
    const QSize size = panel.frameGeometry().size();
    const QPoint corner = plan->mapToGlobal(QPoint(plan->width(), 0));
    QPoint at(corner.x() - size.width() - kGap, corner.y() + kGap);
    // Inside the main window, even when the Plan is narrow.
    const QRect inside = geometry();
    at.setX(
        std::clamp(at.x(), inside.left(), std::max(inside.left(), inside.right() - size.width())));
    at.setY(
        std::clamp(at.y(), inside.top(), std::max(inside.top(), inside.bottom() - size.height())));
    panel.move(at);
    entry.placedAt = panel.pos();
}

void CMainFrame::OpenFragSetDlg() { ToggleDialog<FragSetDlg>(Dialog::FragSet); }

void CMainFrame::OnCreateFragment() { ToggleDialog<FragSheetDlg>(Dialog::FragSheet); }

void CMainFrame::ToggleVoronkaDlg() {
    const bool wasOpen = IsDialogOpen(Dialog::Voronka);
    ToggleDialog<VoronkaDlg>(Dialog::Voronka);
    if (!wasOpen) FrameState().iMode = ToolMode::Voronka;
}

void CMainFrame::OnCars() {
    const bool wasOpen = IsDialogOpen(Dialog::CarSet);
    ToggleDialog<CarSetDlg>(Dialog::CarSet);
    if (!wasOpen && IsDialogOpen(Dialog::CarSet)) FrameState().iMode = ToolMode::CarDialog;
}

void CMainFrame::OnCalibration() {
    if (IsDialogOpen(Dialog::Calib)) {
        FrameState().iMode = ToolMode::None;
        return;
    }
    ResetMode(false);
    auto* dlg = new CalibDlg(*this);
    OpenDialog(Dialog::Calib, dlg);
    FrameState().iMode = ToolMode::CalibDialog;
    dlg->show();
}

void CMainFrame::OnNewFocus() {
    if (IsDialogOpen(Dialog::NewFocus)) {
        ResetMode(false);
        return;
    }
    ResetMode(false);
    const PairResiduals pairs =
        CollectPairResiduals(ShownPage(ViewId::LeftPhoto), ShownPage(ViewId::RightPhoto));
    if (pairs.rows == 0) {
        platform::ShowMessage("Выберите снимки на которых указаны сходственные пары точек.");
        return;
    }
    auto* dlg = new NewFocusDlg(*this);
    OpenDialog(Dialog::NewFocus, dlg);
    FrameState().bCtrlDown = false;
    dlg->show();
}

bool CMainFrame::IsDeltaNodesDlgOpen() const {
    return IsDialogOpen(Dialog::DeltaNodes);
}

void CMainFrame::OpenDeltaNodesDlg() {
    if (IsDialogOpen(Dialog::DeltaNodes)) {
        ResetMode(false);
        return;
    }
    auto* dlg = new DeltaNodesDlg(*this);
    OpenDialog(Dialog::DeltaNodes, dlg);
    // Opened in the middle of a drag: the photo view keeps the keyboard.
    dlg->setAttribute(Qt::WA_ShowWithoutActivating);
    dlg->show();
}

bool CMainFrame::IsPhotoFitLocked(ViewId view) const {
    const ViewWidget* v = View(view);
    return v && v->fitLocked;
}

void CMainFrame::SetPhotoFitLock(ViewId view, bool locked) {
    if (ViewWidget* v = View(view))
        v->fitLocked = locked;
}

void CMainFrame::RefreshDeltaNodesDlg() {
    if (auto* dlg = static_cast<DeltaNodesDlg*>(DialogOf(Dialog::DeltaNodes)))
        dlg->Refresh();
}

void CMainFrame::OnStereoPoints() {
    Manag* left = ShownPage(ViewId::LeftPhoto);
    Manag* right = ShownPage(ViewId::RightPhoto);
    if (!left || !right || !left->FindOrientir() || !right->FindOrientir()) {
        platform::ShowMessage("На одном из снимков не установлен мерный объект.");
        return;
    }
    if (projectData.iMultiOrient > 1) {
        if (left->orientNumber != right->orientNumber) {
            platform::ShowMessage("Номер мерного объекта на правом и левом снимке различается.");
            return;
        }
        // The points go onto the partial plan of their measuring object.
        if (!plans.IsGeneralPlanShown())
            ShowPlan(left->orientNumber);
    }
    ToggleDialog<MapNodeDlg>(Dialog::MapNode);
}

void CMainFrame::OnNotes() { ToggleDialog<TextDlg>(Dialog::Text); }
void CMainFrame::OnFilePrint() {
    if (!PhotoLoaded()) {
        platform::ShowMessage("Файл пуст");
        return;
    }
    // Printing lays its pages out on its own: the views keep their layout.
    ToggleDialog<MyPrintDlg>(Dialog::MyPrint);
}

void CMainFrame::OnProperties() {
    ToggleDialog<PropDlg>(Dialog::Prop, [] { FrameState().iMode = ToolMode::PropDialog; });
}

void CMainFrame::OnMonoPoints() { ToggleDialog<MapNodeMonoDlg>(Dialog::MapNodeMono); }

void CMainFrame::OnNewCamera() { ToggleDialog<CalibMrvDlg>(Dialog::CalibMrv); }

bool CMainFrame::SightShown(int toolMode) const {
    if (toolMode == ToolMode::MapNode)
        return MapNodeDlgInstance() && MapNodeDlgInstance()->ShowSight();
    if (toolMode == ToolMode::MapNodeMono)
        return MapNodeMonoDlgInstance() && MapNodeMonoDlgInstance()->ShowSight();
    return false;
}

void CMainFrame::DeleteSelected() {
    // Only what is highlighted in the view the pointer is in goes: a photo
    // no longer shown keeps the hover it had when it was.
    for (ViewWidget* v : views_) {
        if (!v->PointerInside())
            continue;
        if (v->Id() == ViewId::Plan) {
            ManagPlan& plan = plans.Shown();
            if (plan.currentTool->DeleteSelected())
                plan.SaveUndoPoint();
        } else if (Manag* page = ShownPage(v->Id())) {
            photoSet.DeleteSelectedOn(*page);
        }
    }
    RedrawAllViews();
}

void CMainFrame::OnLoadPhotos() {
    ToggleDialog<BmpPathDlg>(Dialog::BmpPath, [this] { SetDefaultLayout(); });
}

// ---------------------------------------------------------------- layout

void CMainFrame::SetLayout(double rowDivisor, double columnDivisor) {
    layoutDivisors_ = {rowDivisor, columnDivisor};
    ApplyLayout();
}

void CMainFrame::ApplyLayout() {
    const auto [rowDivisor, columnDivisor] = *layoutDivisors_;
    const int height = splitMain_->height();
    const int width = splitPhotos_->width() > 0 ? splitPhotos_->width() : splitMain_->width();
    const int h = static_cast<int>(height / rowDivisor);
    const int w = static_cast<int>(width / columnDivisor);
    splitMain_->setSizes({h, height - h});
    splitPhotos_->setSizes({w, width - w});
}

void CMainFrame::SetDefaultLayout() { SetLayout(dTopRowDivisor, 2.05); }

void CMainFrame::OnDefaultLayout() {
    SetDefaultLayout();
    for (ViewWidget* v : views_) v->FitToWindow();
}

void CMainFrame::OnViewPhoto1() {
    SetLayout(1.1, 1.1);
    views_[0]->FitToWindow();
}

void CMainFrame::OnViewPhoto2() {
    SetLayout(1.1, 14);
    views_[1]->FitToWindow();
}

void CMainFrame::OnViewPlan() {
    SetLayout(14, 2.05);
    views_[2]->FitToWindow();
}

void CMainFrame::OnStitchLine() {
    ResetMode(false);
    FrameState().iMode = ToolMode::OrientLine;
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (Manag* page = ShownPage(v); page && page->pageNumber >= 1)
            page->StartNewShape(ToolMode::OrientLine);
    RedrawAllViews();
}

void CMainFrame::OnJoinPartialPlan() {
    ResetMode(false);
    const Manag* left = ShownPage(ViewId::LeftPhoto);
    if (left && left->orientNumber >= 1 && left->orientNumber < PlanManagers::kCount)
        ShowPlan(left->orientNumber);
    views_[2]->StartJoiningPlan();
    RedrawAllViews();
}

void CMainFrame::OnFitToWindow() {
    if (ViewWidget* v = View(ActiveView())) v->FitToWindow();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Work running now would find its dialog and data gone, and the save
    // question would see only what is in place so far.
    if (HoldClose(*this)) {
        event->ignore();
        return;
    }
    ResetMode(false);
    if (WorkAtRisk() && !SaveOrDiscard()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------- measuring object

void CMainFrame::OnMeasuringObject() {
    ToggleDialog<OrientDlg>(Dialog::Orient, {}, [this] {
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
            if (Manag* page = ShownPage(v)) page->EndCurrentTool();
    });
}

void CMainFrame::OnImproveCalibration() {
    ToggleDialog<ImproveCalibDlg>(Dialog::ImproveCalib, {}, [this] {
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
            if (Manag* page = ShownPage(v)) page->EndCurrentTool();
    });
}

void CMainFrame::ArmMeasuringObject(ViewId view) {
    // The creation tool takes a new measuring object of the page's series,
    // or goes on with the one the page has short of a corner: the clicks
    // place the corners it lacks.
    if (Manag* page = ShownPage(view)) {
        if (Orientir* unfinished = page->FindUnfinishedOrientir())
            page->ResumeOrientir(*unfinished);
        else
            page->StartNewShape(ToolMode::Orientir);
    }
    FrameState().iMode = ToolMode::Orientir;
}

// Only while the dialog is open: a closed one may still wait for its deletion.
OrientDlg* CMainFrame::OpenOrientDlg() const {
    return IsDialogOpen(Dialog::Orient) ? OrientDlgInstance() : nullptr;
}

void CMainFrame::RefreshOrientDlgStatus() {
    if (OrientDlg* dlg = OpenOrientDlg())
        dlg->RefreshStatus();
}

void CMainFrame::OnOrientirSet() {
    if (OrientDlg* dlg = OpenOrientDlg())
        dlg->OnObjectSet();
}

// A point's name went with it; the document's list by number follows what
// is left.
void CMainFrame::OnStereoPointDeleted(int) {
    projectData.vecInfo = photoSet.StereoNamesByNumber();
}

void CMainFrame::OnStereoPointsDropped() {
    projectData.vecInfo = photoSet.StereoNamesByNumber();
}

void CMainFrame::SetRecognitionProgressRange(int range) {
    if (OrientDlg* dlg = OpenOrientDlg())
        dlg->SetProgressRange(range);
}

void CMainFrame::SetRecognitionProgressPosition(int position) {
    if (OrientDlg* dlg = OpenOrientDlg())
        dlg->SetProgressPosition(position);
}
