// The document commands of the main window: New, Open, Save, Save As, the
// recent files and the question before work is discarded.
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "app/MainFrame.h"
#include "app/TextDlg.h"
#include "app/ViewWidget.h"
#include "calibration/CameraBase.h"
#include "crater/ui/VoronkaDlg.h"
#include "exports/DxfExport.h"
#include "exports/PixelExport.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/ToolMode.h"
#include "orientation/Calculate.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace {

const std::vector<platform::FileFilter> kDocumentFilter = {{"*.mrv", "*.mrv"}};
constexpr int kRecentCount = 4;
constexpr const char* kSaveAsTitle = "Сохранить файл как";
constexpr const char* kReadWithCamera = "пересчёт документа с добавленной фотокамерой";

// The window title of a document: its full path, whichever way it came (the
// command line, the recent files, "Открыть", "Сохранить как"). A "[*]" in it
// would be taken for the modified mark and dropped, so it is doubled to be
// shown as it is.
QString TitleOf(const std::string& path) {
    return QString::fromStdString(path).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// The full path of a file named relative to the working folder, which it
// keeps naming wherever the program goes later.
std::string FullPath(const std::string& typed) {
    return QDir::cleanPath(QFileInfo(QString::fromStdString(typed)).absoluteFilePath())
        .toStdString();
}

}  // namespace

QSettings CMainFrame::Profile() {
    return QSettings("Local AppWizard-Generated Applications", "MRV");
}

bool CMainFrame::PhotoLoaded() const {
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto}) {
        const Manag* page = ShownPage(v);
        if (page && !page->pagePicture->GetStreamName().empty()) return true;
    }
    return false;
}

void CMainFrame::CameraAddedToDatabase() {
    // Only a document without its camera: one computed with a camera keeps
    // what it was computed with (and a calibration being tuned).
    const ProjectData& doc = projectData;
    if (doc.marka.empty() || doc.model.empty() || doc.nomer.empty() || HasCalibration(*camera))
        return;
    CalibrationRecord record;
    bool hasMain = false;
    if (!cameras || !cameras->GetCalibration(doc.marka, doc.model, doc.nomer, record, hasMain))
        return;
    camera->TakeCalibration(record);
    // The document is read again, now with its camera: exactly what opening
    // it again gives, the drawings that stand on its points and the placing
    // of every series included. Once the dialog that added the camera is
    // done.
    QTimer::singleShot(0, this, [this, path = projectData.docPath] { ReadAgainWithCamera(path); });
}

void CMainFrame::ReadAgainWithCamera(const std::string& path) {
    // Another document by now: it was read with the camera already.
    if (projectData.docPath != path)
        return;
    ResetMode(false);
    // The read pumps the window's events; so does the save of a copy.
    const Work work(*this, kReadWithCamera);
    // Unchanged since it was read, the file is the document. A file refused
    // now (gone meanwhile) left the document as it stands: read from that.
    if (!path.empty() && !WorkAtRisk() && OpenDocumentFile(path)) {
        SetDefaultLayout();
        for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
            FitToWindow(v);
        return;
    }
    ReadChangedAgain();
}

void CMainFrame::ReadChangedAgain() {
    // The changed document goes through the open as it stands: written to
    // a copy of its own and read back from it. Its name, its file, its notes
    // and what tells it changed stay its own. Run inside the re-read's work.
    QTemporaryDir dir;
    const std::string copy = dir.isValid() ? dir.filePath("document.mrv").toStdString() : "";
    const std::string path = projectData.docPath;
    const std::string stampPath = projectData.stampPath;
    const platform::FileStamp stamp = projectData.docStamp;
    const std::string notes = projectData.notes;
    const std::string content = savedContent_, savedNotes = savedNotes_, savedPlan = savedPlan_;
    const bool newChosen = bNewChosen;
    auto keepOwn = [&] {
        projectData.docPath = path;
        projectData.stampPath = stampPath;
        projectData.docStamp = stamp;
        projectData.notes = notes;
        bNewChosen = newChosen;
    };
    const char* const kNotRead =
        "Документ не вычислен с добавленной фотокамерой: не удалось записать и прочитать его "
        "копию";
    const char* const kSaveAndOpen =
        "Сохраните документ и откройте его снова: точки плана будут вычислены с этой "
        "фотокамерой.";
    // The notes play no part in a computation; left out of the copy, they
    // need no question about characters the file cannot hold.
    projectData.notes.clear();
    bool written = false;
    if (!copy.empty()) {
        // The save's own word would name the copy, not the document.
        std::vector<std::string> held;
        const platform::MessageBoxHandler previous =
            platform::SetMessageBoxHandler([&](const platform::MessageRequest& r) {
                held.push_back(r.text);
                return platform::DefaultAnswer(r.buttons);
            });
        written = projectData.SaveDocument(copy);
        platform::SetMessageBoxHandler(previous);
    }
    if (!written) {
        keepOwn();
        platform::ShowMessage(std::string(kNotRead) + ".\n" + kSaveAndOpen);
        return;
    }
    bNewChosen = false;
    bool discarded = false;
    const bool read = projectData.LoadDocument(copy, [this, &discarded] {
        discarded = true;
        ClearDocument();
        PumpOneMessage();
    });
    keepOwn();
    if (!read) {
        if (discarded) {
            // The work is in the copy only: it stays where it is.
            dir.setAutoRemove(false);
            bNewChosen = false;
            ClearDocument();
            bNewChosen = newChosen;
            platform::ShowMessage(std::string(kNotRead) + ". Документ сохранён в файле " + copy +
                                  "\n" + kSaveAndOpen);
        } else {
            platform::ShowMessage(std::string(kNotRead) + ".\n" + kSaveAndOpen);
        }
        return;
    }
    setWindowTitle(path.empty() ? QString::fromUtf8("Без Имени.mrv") : TitleOf(path));
    savedContent_ = content;
    savedPlan_ = savedPlan;
    savedNotes_ = savedNotes;
    FrameState().bModified = true;
    SetDefaultLayout();
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan})
        FitToWindow(v);
}

std::string CMainFrame::UncomputedPlanReason() const {
    const bool measured = std::any_of(photoSet.pages.begin(), photoSet.pages.end(),
                                      [](Manag* p) { return p->HasCompleteOrientir(); });
    if (!measured || (!photoSet.planPointsPending && HasCalibration(*camera)))
        return {};
    const ProjectData& doc = projectData;
    if (doc.marka.empty() || doc.model.empty() || doc.nomer.empty())
        return "у документа не выбрана фотокамера (окно «Загрузка снимков»)";
    const std::string name = doc.marka + " " + doc.model + " № " + doc.nomer;
    if (!HasCalibration(*camera)) {
        const std::string problem =
            cameras ? cameras->CalibrationProblem(doc.marka, doc.model, doc.nomer) : std::string();
        if (problem.empty() || problem == CameraBase::kNotFoundText)
            return "фотокамеры документа " + name +
                   " нет в базе данных по фотокамерам (добавить её: «Калибровка» → «Новая "
                   "камера»)";
        return "калибровка фотокамеры " + name +
               " в базе данных недопустима (выбрать другую фотокамеру: окно «Загрузка снимков»)";
    }
    if (!SidesUsable(photoSet.dABi, photoSet.dBCi))
        return "размеры мерного объекта неверны: стороны должны быть больше нуля";
    return "положение камер не вычислено";
}

bool CMainFrame::PlanWithoutPhotosAgreed(const std::string& consequence,
                                         const std::string& question) {
    const std::string why = UncomputedPlanReason();
    if (why.empty())
        return true;
    const std::string text = "Положение камер по снимкам не вычислено: " + why +
                             ".\nПоэтому на плане нет ни точек, отмеченных на снимках, ни мест "
                             "съёмки: " +
                             consequence + ".\n" + question;
    return platform::ShowMessage(text, platform::MsgButtons::YesNo, platform::MsgIcon::Question) ==
           platform::MsgResult::Yes;
}

bool CMainFrame::WorkAtRisk() {
    // A new document is work once it holds a photo, a drawing, a text or
    // notes (its settings follow the camera chosen and the like before any
    // of them). Otherwise what the user changed since the document was
    // opened or saved, with photos or none. The modified flag is set by
    // every command that may change the document, tools switched on and off
    // and dialogs closed unchanged among them: a saved document is asked for
    // only when it now differs from the file.
    if (projectData.docPath.empty())
        return PhotoLoaded() || NotesChanged() || plans.BuildPlanXml() != savedPlan_;
    return FrameState().bModified && (NotesChanged() || DocumentContent() != savedContent_);
}

bool CMainFrame::NothingToSave() {
    // Never saved and holding nothing of the user's: no file would keep anything.
    return projectData.docPath.empty() && !WorkAtRisk();
}

bool CMainFrame::NotesChanged() const {
    const std::string& notes = projectData.notes;
    if (notes == savedNotes_)
        return false;
    // Empty notes are filled from the template when the notes window opens:
    // no work of the user's.
    return !savedNotes_.empty() || notes != LoadNotesTemplate();
}

std::string CMainFrame::DocumentContent() {
    // The placings of the partial plans, which a save takes into the settings.
    projectData.TakePlacings(plans.General());
    std::string text = projectData.WriteCommonData();
    text.append(1, '\n').append(plans.BuildPlanXml());
    for (Manag* page : photoSet.pages)
        if (page->pagePicture && page->pagePicture->HasPicture())
            text.append(1, '\n').append(page->WritePageXml());
    return text;
}

std::string CMainFrame::DocumentFolder() const {
    if (projectData.docPath.empty())
        return projectData.lastFolder;
    return QFileInfo(QString::fromStdString(projectData.docPath)).absolutePath().toStdString();
}

void CMainFrame::KeepSavedContent() {
    savedContent_ = DocumentContent();
    savedPlan_ = plans.BuildPlanXml();
    savedNotes_ = projectData.notes;
}

bool CMainFrame::SaveWithDialog(const char* title) {
    std::optional<std::string> path;
    for (;;) {
        path = platform::AskSaveFileName(title, kDocumentFilter, DocumentFolder(), "mrv");
        if (!path)
            return false;
        bool declined = false;
        if (projectData.SaveDocument(*path, &declined))
            break;
        // The file chosen is the one another program changed and the user
        // keeps it: another file then, or Cancel.
        if (!declined)
            return false;
    }
    setWindowTitle(TitleOf(*path));
    FrameState().bModified = false;
    KeepSavedContent();
    AddRecentFile(*path);
    return true;
}

bool CMainFrame::SaveOrDiscard() {
    const auto answer =
        platform::ShowMessage("Сохранить изменения в документе?", platform::MsgButtons::YesNoCancel,
                              platform::MsgIcon::Question, "MRV");
    if (answer == platform::MsgResult::Cancel) return false;
    if (answer == platform::MsgResult::No) return true;
    if (projectData.docPath.empty()) return SaveWithDialog("Сохранение файла");
    bool declined = false;
    if (!projectData.SaveDocument(projectData.docPath, &declined))
        // Another program's version is kept; this one may still go elsewhere.
        return declined && SaveWithDialog(kSaveAsTitle);
    FrameState().bModified = false;
    KeepSavedContent();
    return true;
}

void CMainFrame::ClearDocument() {
    MainFrameState& state = FrameState();
    state.bModified = false;
    // A point chosen or waiting for its partner belongs to the document
    // that goes: its numbers would pick a point of the next one.
    state.iSelNode = state.iSelPage1 = state.iSelPage2 = state.iSelPage3 = NodeRef::kNone;
    state.listSelNodes.clear();
    state.stereoPending = false;
    photoSet.Clear();
    plans.ResetPlans();
    projectData.Clear();
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto})
        if (ViewWidget* view = View(v)) view->ClearCaption();
    RedrawAllViews();
    setWindowTitle(QString::fromUtf8("Без Имени.mrv"));
    // What the user adds to the empty document from now on is work.
    KeepSavedContent();
    // A new document starts with its photos; an opened one brings its own.
    if (bNewChosen && !IsDialogOpen(Dialog::BmpPath))
        OnLoadPhotos();
}

void CMainFrame::OnFileNew() {
    bNewChosen = true;
    ResetMode(false);
    FrameState().iMode = ToolMode::None;
    if ((!WorkAtRisk() || SaveOrDiscard()) && !CloseHeldFor(*this))
        ClearDocument();
    RedrawAllViews();
}

void CMainFrame::OnFileOpen() {
    bNewChosen = false;
    OpenDocumentPath({});
}

void CMainFrame::OpenDocumentPath(const std::string& path) {
    ResetMode(false);
    // A cancelled question or save dialog keeps the unsaved work.
    if (WorkAtRisk() && !SaveOrDiscard())
        return;
    // The window was closed during the save: the close comes next, not a
    // file dialog.
    if (CloseHeldFor(*this))
        return;
    // A file refused before the open document was let go leaves the window
    // as it was.
    if (!OpenDocumentFile(path))
        return;
    SetDefaultLayout();
    for (ViewId v : {ViewId::LeftPhoto, ViewId::RightPhoto, ViewId::Plan}) FitToWindow(v);
}

bool CMainFrame::OpenDocumentFile(const std::string& path) {
    std::string chosen = path;
    if (chosen.empty()) {
        const auto asked = platform::AskOpenFileName("Укажите файл", kDocumentFilter);
        if (!asked)
            return false;
        chosen = *asked;
    }
    // The open pumps the window's events between clearing the old document
    // and filling the new one.
    const Work work(*this, "открытие документа");
    // The open document goes only once the file has shown itself a document.
    bool discarded = false;
    const bool read = projectData.LoadDocument(chosen, [this, &discarded] {
        discarded = true;
        ClearDocument();
        PumpOneMessage();
    });
    if (read) {
        setWindowTitle(TitleOf(chosen));
        KeepSavedContent();
        AddRecentFile(chosen);
    } else if (discarded) {
        ClearDocument();
    }
    return discarded;
}

bool CMainFrame::CraterWizardTakenForSave() {
    // The crater keeps only what was computed: values typed in the wizard
    // since are computed now, or the save waits for their correction.
    auto* wizard = qobject_cast<VoronkaDlg*>(DialogOf(Dialog::Voronka));
    return !wizard || wizard->TakePages(VoronkaDlg::Leaving::Save);
}

void CMainFrame::OnFileSave() {
    if (!CraterWizardTakenForSave())
        return;
    ResetMode(false);
    if (NothingToSave()) {
        platform::ShowMessage("Файл пуст");
        return;
    }
    if (projectData.docPath.empty()) {
        SaveWithDialog("Сохранение файла");
        return;
    }
    // An unchanged saved document is not written again.
    if (!FrameState().bModified)
        return;
    bool declined = false;
    if (projectData.SaveDocument(projectData.docPath, &declined)) {
        FrameState().bModified = false;
        KeepSavedContent();
        AddRecentFile(projectData.docPath);
    } else if (declined)
        // Another program's version is kept; this one may still go elsewhere.
        OnFileSaveAs();
}

void CMainFrame::OnFileSaveAs() {
    if (!CraterWizardTakenForSave())
        return;
    ResetMode(false);
    if (NothingToSave()) {
        platform::ShowMessage("Файл пуст");
        return;
    }
    SaveWithDialog(kSaveAsTitle);
}

void CMainFrame::OnExportDxf() {
    ResetMode(false);
    if (!PlanWithoutPhotosAgreed(
            "в файл DXF попадут только мерный объект и то, что нарисовано на плане",
            "Экспортировать план всё равно?"))
        return;
    const auto path =
        platform::AskSaveFileName("Экспорт в DXF", {{"DXF", "*.dxf"}}, DocumentFolder(), "dxf");
    if (!path)
        return;
    const Work work(*this, "экспорт в DXF");
    ExportPlanToDxf(plans.Shown(), *path);
}

void CMainFrame::OnExportPixelCoords() {
    // Only a file is written: the mode, the selection and the modified flag stay.
    const auto path = AskTextFileName(DocumentFolder());
    if (!path)
        return;
    const Work work(*this, "экспорт координат пикселей");
    ExportPixelCoordinates(ShownPage(ViewId::LeftPhoto), ShownPage(ViewId::RightPhoto), *path);
}

bool CMainFrame::OpenStartupDocument(const std::string& typed) {
    // Like Open: an unreadable document leaves an empty one, not a new one
    // waiting for its photos.
    bNewChosen = false;
    // The title and the folder of the dialogs that write name the file
    // wherever the program goes later.
    const std::string path = FullPath(typed);
    AddRecentFile(path);
    const bool ok = projectData.LoadDocument(path);
    if (ok) {
        setWindowTitle(TitleOf(path));
        KeepSavedContent();
    } else {
        ClearDocument();
    }
    photoSet.UpdateNavigationButtons();
    return ok;
}

std::vector<std::string> CMainFrame::RecentFiles() {
    QSettings settings = Profile();
    std::vector<std::string> files;
    for (int i = 1; i <= kRecentCount; ++i) {
        const QString f = settings.value(QString("Recent File List/File%1").arg(i)).toString();
        if (!f.isEmpty()) files.push_back(f.toStdString());
    }
    return files;
}

void CMainFrame::AddRecentFile(const std::string& typed) {
    // The list outlives the working folder a relative path was typed in.
    const std::string path = FullPath(typed);
    std::vector<std::string> files = RecentFiles();
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    if (files.size() > kRecentCount) files.resize(kRecentCount);
    QSettings settings = Profile();
    for (int i = 0; i < kRecentCount; ++i)
        settings.setValue(QString("Recent File List/File%1").arg(i + 1),
                          i < static_cast<int>(files.size()) ? QString::fromStdString(files[i])
                                                             : QString());
}

void CMainFrame::FillRecentMenu() {
    recentMenu_->clear();
    int index = 0;
    for (const std::string& file : RecentFiles()) {
        // A '&' of the path is shown, not taken for the key of the item.
        const QString shown = QString::fromStdString(file).replace('&', QStringLiteral("&&"));
        QAction* a = recentMenu_->addAction(QString("%1 %2").arg(++index).arg(shown));
        connect(a, &QAction::triggered, this, [this, file] {
            if (RefusedWhileBusy())
                return;
            bNewChosen = false;
            OpenDocumentPath(file);
        });
    }
    recentMenu_->setEnabled(index > 0);
}
