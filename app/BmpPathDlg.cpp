/*
 * Runs the modeless dialog for the camera and the photos. The user picks a camera in three linked
 * boxes: the make's models fill the model box, and the model's serials fill the serial box. The
 * dialog also loads JPEG files into the left view, the right view or the photo set, lists the
 * photos, and turns or deletes them. A camera choice only copies the box texts into make_, model_
 * and serial_ and sets cameraChanged_; ApplyCamera, run from OnFinish, checks the calibration and
 * writes the camera into frame_.projectData. Each list row keeps its photo's 0-based place in
 * frame_.photoSet.pages, and selection, showing and deletion all use that place.
 */
#include "app/BmpPathDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iterator>
#include <tuple>
#include <vector>

#include "app/LoadProcDlg.h"
#include "app/MainFrame.h"
#include "app/SizesFile.h"
#include "app/ViewWidget.h"
#include "calibration/CameraBase.h"
#include "model/BmpRect.h"
#include "model/Geometry.h"
#include "model/Manag.h"
#include "orientation/Calculate.h"
#include "orientation/Stitch.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The box is cleared first so each call replaces the list; callers then choose the current item
// with SelectExact or setCurrentIndex.
void Fill(QComboBox* box, const std::vector<std::string>& items) {
    box->clear();
    for (const std::string& item : items)
        box->addItem(Q(item));
}

// The item with exactly this text becomes current; none when it is missing.
void SelectExact(QComboBox* box, const std::string& text) {
    // findText gives -1 for a missing text and the box then has no current item, so UpdateData
    // reads an empty string, which ApplyCamera refuses.
    box->setCurrentIndex(box->findText(Q(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

bool HasPicture(const Manag* page) {
    // A null page counts as no picture, so ShownPage results can be passed straight in.
    return page && page->pagePicture->HasPicture();
}

QPushButton* Button(const QString& text, const char* id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    // Enter belongs to the dialog, never to a focused button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// The widgets are built and connected first; OnInitDialog runs last because it fills and selects
// in them.
BmpPathDlg::BmpPathDlg(CMainFrame& frame)
    : QDialog(&frame),
      frame_(frame),
      makeBox_(new QComboBox(this)),
      modelBox_(new QComboBox(this)),
      serialBox_(new QComboBox(this)),
      photoList_(new QTableWidget(this)),
      deleteButton_(Button(QStringLiteral("Удалить снимок"), "10233", this)) {
    setWindowTitle(QStringLiteral("Загрузка снимков"));
    setModal(false);
    makeBox_->setObjectName("1072");
    modelBox_->setObjectName("1073");
    serialBox_->setObjectName("1074");
    photoList_->setObjectName("10234");

    auto* cameraGroup = new QGroupBox(QStringLiteral("Цифровая камера"), this);
    auto* cameraGrid = new QGridLayout(cameraGroup);
    const std::pair<const char*, QComboBox*> rows[] = {
        {"Марка :", makeBox_}, {"Модель :", modelBox_}, {"Номер :", serialBox_}};
    int row = 0;
    // row++ after use puts the make box in grid row 0, the model box in 1 and the serial box in 2.
    for (const auto& [label, box] : rows) {
        box->setMinimumContentsLength(16);
        cameraGrid->addWidget(new QLabel(QString::fromUtf8(label), cameraGroup), row, 0);
        cameraGrid->addWidget(box, row++, 1);
    }
    // Column 1 takes the spare width, so the boxes grow and the labels keep their size.
    cameraGrid->setColumnStretch(1, 1);

    auto* loadButton = Button(QStringLiteral("Загрузить снимки"), "10416", this);
    // Upright photos of the calibrated camera are measured as landscape ones are.
    auto* note = new QLabel(QStringLiteral(
                                "Снимки могут быть альбомными и книжными. Размер снимка должен "
                                "совпадать с размером из калибровки камеры (у книжного снимка "
                                "ширина и высота меняются местами)."),
                            this);
    note->setObjectName("photoNote");
    note->setWordWrap(true);

    photoList_->setColumnCount(4);
    photoList_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Файл снимка"),
                                           QStringLiteral("Ориентир"),
                                           QStringLiteral("Сит.точки")});
    // The four header items exist from here on because setHorizontalHeaderLabels has just created
    // them.
    for (int c = 0; c < 4; ++c)
        photoList_->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    photoList_->horizontalHeader()->setSectionsMovable(true);
    photoList_->verticalHeader()->hide();
    photoList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    photoList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    photoList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    photoList_->setMinimumSize(520, 160);
    // Mouse events of a table arrive at its viewport, so the click filter sits there and not on
    // the table itself.
    photoList_->viewport()->installEventFilter(this);

    // Left photo: counter-clockwise, clockwise; then the right photo.
    const std::tuple<const char*, ViewId, bool> turns[] = {{"10412", ViewId::LeftPhoto, false},
                                                           {"10413", ViewId::LeftPhoto, true},
                                                           {"10414", ViewId::RightPhoto, false},
                                                           {"10415", ViewId::RightPhoto, true}};
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(deleteButton_);
    buttonRow->addStretch(1);
    int turn = 0;
    for (const auto& [id, view, clockwise] : turns) {
        auto* button = Button(QStringLiteral("90"), id, this);
        connect(button, &QPushButton::clicked, this,
                [this, view, clockwise] { Rotate(view, clockwise); });
        buttonRow->addWidget(button);
        // turn is 1 only after the second button, so the spacing separates the left photo's pair
        // from the right photo's pair.
        if (turn++ == 1)
            buttonRow->addSpacing(16);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cameraGroup);
    layout->addWidget(loadButton);
    layout->addWidget(note);
    layout->addWidget(photoList_, 1);
    layout->addLayout(buttonRow);

    // activated fires only on a user choice, so the programmatic SelectExact calls never run these
    // handlers by themselves.
    connect(makeBox_, &QComboBox::activated, this, &BmpPathDlg::OnSelchangeMake);
    connect(modelBox_, &QComboBox::activated, this, &BmpPathDlg::OnSelchangeModel);
    connect(serialBox_, &QComboBox::activated, this, &BmpPathDlg::OnSelchangeSerial);
    connect(deleteButton_, &QPushButton::clicked, this, &BmpPathDlg::OnDeletePhoto);
    connect(loadButton, &QPushButton::clicked, this, &BmpPathDlg::OnLoadPhotos);

    // Enter and Esc reach the dialog whichever control has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    OnInitDialog();
}

CameraBase* BmpPathDlg::Cameras() const {
    return frame_.cameras;
}

// FillCameraCombos either leaves the document's camera in make_, model_ and serial_ or selects the
// main camera. The SelectExact calls then make the boxes show those texts.
void BmpPathDlg::OnInitDialog() {
    closing_ = false;
    FillCameraCombos();
    FillPhotoList();
    deleteButton_->setEnabled(false);
    // A new user's measuring object starts with the usual sides.
    if (!sizesfile::Exists())
        sizesfile::Write(1.7, 1.7, 1.7);
    SelectExact(makeBox_, make_);
    SelectExact(modelBox_, model_);
    SelectExact(serialBox_, serial_);
}

void BmpPathDlg::UpdateData() {
    make_ = makeBox_->currentText().toStdString();
    model_ = modelBox_->currentText().toStdString();
    serial_ = serialBox_->currentText().toStdString();
}

// There are two paths. When the document names make, model and serial, the three lists are filled
// for them and the strings stored, but the boxes are left for the caller to select. Otherwise,
// including a document with only a make or a make and a model, the database's main camera is
// selected as if by the user. When there is no database or no main camera, only the lists filled
// so far remain.
void BmpPathDlg::FillCameraCombos() {
    CameraBase* base = Cameras();
    Fill(makeBox_, base ? base->GetMakes() : std::vector<std::string>{});
    const ProjectData& doc = frame_.projectData;
    if (!doc.marka.empty()) {
        make_ = doc.marka;
        if (!doc.model.empty()) {
            Fill(modelBox_, base ? base->GetModels(make_) : std::vector<std::string>{});
            model_ = doc.model;
            if (!doc.nomer.empty()) {
                Fill(serialBox_,
                     base ? base->GetSerials(make_, model_) : std::vector<std::string>{});
                serial_ = doc.nomer;
                return;
            }
        }
    }
    std::string make, model, serial;
    SimpleModelRecord simple;
    if (!base || !base->GetMainCamera(make, model, serial, simple))
        return;
    // As if the user chose the main camera: closing applies it.
    SelectExact(makeBox_, make);
    // Each handler reads the boxes and refills the next list, so the model and then the serial can
    // only be selected after it runs.
    OnSelchangeMake();
    SelectExact(modelBox_, model);
    OnSelchangeModel();
    SelectExact(serialBox_, serial);
    // OnSelchangeSerial is not called, so the serial text is read here; cameraChanged_ is already
    // true from the handlers above.
    UpdateData();
    // The main camera's simple model goes to frame_.camera at once, before any calibration is
    // applied on closing.
    frame_.camera->TakeSimpleModel(simple);
}

// After a make change, the first model and its first serial become current. model_ and serial_
// still hold the texts read before the refill until the next UpdateData.
void BmpPathDlg::OnSelchangeMake() {
    frame_.projectData.bfmod = false;
    UpdateData();
    CameraBase* base = Cameras();
    const std::vector<std::string> models =
        base ? base->GetModels(make_) : std::vector<std::string>{};
    Fill(modelBox_, models);
    modelBox_->setCurrentIndex(models.empty() ? -1 : 0);
    if (!models.empty()) {
        // base cannot be null here: without it the model list is empty and this branch is skipped.
        Fill(serialBox_, base->GetSerials(make_, models.front()));
        serialBox_->setCurrentIndex(serialBox_->count() > 0 ? 0 : -1);
    }
    cameraChanged_ = true;
}

void BmpPathDlg::OnSelchangeModel() {
    frame_.projectData.bfmod = false;
    UpdateData();
    CameraBase* base = Cameras();
    Fill(serialBox_, base ? base->GetSerials(make_, model_) : std::vector<std::string>{});
    serialBox_->setCurrentIndex(serialBox_->count() > 0 ? 0 : -1);
    cameraChanged_ = true;
}

// No list depends on the serial, so marking the change is all there is to do.
void BmpPathDlg::OnSelchangeSerial() {
    frame_.projectData.bfmod = false;
    cameraChanged_ = true;
}

// at counts every page, including pages without a picture, so a row's stored place is the page's
// place and not the row's. For example, pages A (picture), B (empty), C (picture) give rows 1 and
// 2 holding 0 and 2. The orientation and node marks are indexed by that same place, and a missing
// entry shows as empty.
void BmpPathDlg::FillPhotoList() {
    photoList_->setRowCount(0);
    const std::vector<std::string> orient = frame_.photoSet.OrientMarks();
    const std::vector<std::string> nodes = frame_.photoSet.NodeMarks();
    int index = 0;
    for (const Manag* page : frame_.photoSet.pages) {
        const int at = index++;
        if (!HasPicture(page))
            continue;
        // Rows are numbered from 1; the photo's place in the set goes with
        // the row.
        const int row = photoList_->rowCount();
        // The row count is read before insertRow, so it is the new row's index and row + 1 its
        // number.
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setData(Qt::UserRole, at);
        photoList_->insertRow(row);
        photoList_->setItem(row, 0, number);
        photoList_->setItem(row, 1, new QTableWidgetItem(Q(page->pagePicture->GetFilePath())));
        const std::size_t i = static_cast<std::size_t>(at);
        photoList_->setItem(row, 2, new QTableWidgetItem(Q(i < orient.size() ? orient[i] : "")));
        photoList_->setItem(row, 3, new QTableWidgetItem(Q(i < nodes.size() ? nodes[i] : "")));
    }
    // The selection went with the old rows.
    deleteButton_->setEnabled(false);
}

// With extended selection only the topmost selected row counts: rows 2 and 0 selected give row 0.
// Its stored page place is returned, not the row.
int BmpPathDlg::SelectedIndex() const {
    int first = -1;
    for (const QModelIndex& index : photoList_->selectionModel()->selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    if (first < 0)
        return -1;
    const QTableWidgetItem* item = photoList_->item(first, 0);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// This runs on every left release over the list, so a release that leaves nothing selected
// disables deletion again.
void BmpPathDlg::OnClickPhotoList() {
    const int index = SelectedIndex();
    if (index >= 0)
        frame_.photoSet.ShowPhoto(index);
    deleteButton_->setEnabled(index >= 0);
}

bool BmpPathDlg::ConfirmDeletion(int index) {
    const PhotoSet::Companions with = frame_.photoSet.WhatGoesWith(index);
    if (with.Nothing())
        return true;
    // index is a page place from SelectedIndex, so std::next reaches that very page even when
    // pages without pictures come before it.
    const Manag* page = *std::next(frame_.photoSet.pages.begin(), index);
    return platform::ShowMessage(
               DeletionQuestion(page->pagePicture->GetFilePath(), with.points,
                                with.planObjects + with.generalObjects, with.generalObjects,
                                StitchLossText(with.stitch), with.photoLines, with.partnerLines),
               platform::MsgButtons::YesNo,
               platform::MsgIcon::Question) == platform::MsgResult::Yes;
}

// Each optional part is added only when it has something to say: the general-plan share when
// generalObjects > 0, the lines sentence when photoLines > 0 (and the other-photo share inside it
// when partnerLines > 0), and the stitch paragraph when stitch is not empty. For example, points
// 3, planObjects 5 and generalObjects 2 give "…: 3 (…);\n…: 5 (…: 2)." and then the closing
// sentence.
std::string BmpPathDlg::DeletionQuestion(const std::string& path, int points, int planObjects,
                                         int generalObjects, const std::string& stitch,
                                         int photoLines, int partnerLines) {
    // The general plan's share is said apart: the user may not be showing it;
    // so are the lines on other photos.
    const std::string general =
        generalObjects > 0 ? " (из них на общем плане: " + std::to_string(generalObjects) + ")"
                           : std::string();
    const std::string lines =
        photoLines > 0
            ? ";\nразмерных линий на снимках: " + std::to_string(photoLines) +
                  (partnerLines > 0
                       ? " (из них на других снимках: " + std::to_string(partnerLines) + ")"
                       : std::string())
            : std::string();
    return "Удалить снимок\n" + path +
           "?\n\nВместе с ним будут удалены:\nситуационных точек снимка: " +
           std::to_string(points) +
           " (пара стереоточки на другом снимке удаляется вместе с ней);\nобъектов Плана на "
           "этих точках и на точке съемки снимка: " +
           std::to_string(planObjects) + general + lines + "." +
           (stitch.empty() ? std::string() : "\n\n" + stitch) +
           "\n\nОтменить удаление будет нельзя.";
}

// The photo set is changed before the list is refilled, because the deletion shifts row numbers
// and stored page places. The button is disabled on every path, also when the user declines.
void BmpPathDlg::OnDeletePhoto() {
    const int index = SelectedIndex();
    if (index >= 0 && ConfirmDeletion(index)) {
        frame_.photoSet.DeletePhoto(index);
        frame_.RecomputeOrientation(true);
        FillPhotoList();
        frame_.RedrawAllViews();
    }
    deleteButton_->setEnabled(false);
}

std::string BmpPathDlg::TurnRefusal(const std::string& path) {
    return "Снимок\n" + path +
           "\nне повернут: на нем уже отмечены мерный объект или точки.\n\nПосле поворота "
           "они оказались бы не на том, на чем их поставили, и План после сохранения "
           "изменился бы.\nПоворачивайте снимок до того, как отмечать на нем.";
}

// A view without a shown page ignores the button. A turned picture is refit in its view.
void BmpPathDlg::Rotate(ViewId view, bool clockwise) {
    Manag* page = frame_.ShownPage(view);
    if (!page)
        return;
    // The marks keep their pixels and the pose its picture size: a turn
    // under them would put them on other content and give the saved
    // document another Plan than the one shown.
    if (!page->nodeList.empty()) {
        platform::ShowMessage(TurnRefusal(page->pagePicture->GetFilePath()),
                              platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return;
    }
    if (clockwise)
        page->RotatePictureRight();
    else
        page->RotatePictureLeft();
    frame_.FitToWindow(view);
}

// On a failed read, problem takes LoadProblem's text, which may be empty; the caller adds it to
// its message only when it is not empty.
bool BmpPathDlg::LoadIntoView(ViewId view, const std::string& path, std::string& problem) {
    Manag* page = frame_.ShownPage(view);
    if (!page)
        return false;
    if (!page->pagePicture->LoadFromFile(path)) {
        problem = page->pagePicture->LoadProblem();
        return false;
    }
    // The picture is placed before its caption is set, its view redrawn and refit.
    page->pagePicture->PlaceByPoints(PointD{0, 0}, PointD{0, 100});
    page->pagePicture->SetCaption(DisplayNameOfPath(path));
    frame_.RedrawView(view);
    frame_.FitToWindow(view);
    return true;
}

// Files fill the free views first, left before right, and only then join the photo set. For
// example, three files with an empty left view and a full right view put the first on the left and
// the other two in the set. A duplicate or a failed file still advances the progress bar.
void BmpPathDlg::OnLoadPhotos() {
    if (frame_.RefusedWhileBusy())
        return;
    const std::vector<std::string> paths =
        platform::AskOpenFileNames("Выберите снимок", {{"JPEG", "*.JPG;*.JPEG"}});
    // An empty list means the file dialog was cancelled, so nothing is started.
    if (paths.empty())
        return;
    // The dialog, its list and the photo set stay until the loop ends: a
    // close of the dialog or of the window stops it after the photo in hand.
    const CMainFrame::Work work(frame_, "загрузка снимков");
    LoadProcDlg* progress = ShowLoadProgress(&frame_);
    progress->Bar()->setRange(0, static_cast<int>(paths.size()));
    progress->Bar()->setValue(0);
    PhotoSet& photos = frame_.photoSet;
    int handled = 0;
    for (const std::string& path : paths) {
        frame_.projectData.lastFolder = path;
        if (photos.HasPhotoPath(path)) {
            platform::ShowMessage("Данный файл уже загружен\n" + path);
        } else {
            bool loaded = false;
            std::string problem;
            if (!HasPicture(frame_.ShownPage(ViewId::LeftPhoto))) {
                loaded = LoadIntoView(ViewId::LeftPhoto, path, problem);
            } else if (!HasPicture(frame_.ShownPage(ViewId::RightPhoto))) {
                loaded = LoadIntoView(ViewId::RightPhoto, path, problem);
            } else {
                // A file that is no picture must not leave an empty page
                // among the photos: the list numbers would no longer match.
                // The probe reads the headers only.
                BmpRect probe;
                loaded = probe.LoadFromFile(path);
                problem = probe.LoadProblem();
                if (loaded)
                    photos.AddPhoto(path);
            }
            if (loaded)
                FillPhotoList();
            else
                platform::ShowMessage("Не удалось загрузить снимок\n" + path +
                                      (problem.empty() ? "" : "\n" + problem));
        }
        // The bar counts handled files, so it reaches paths.size() only when the loop is not
        // stopped.
        progress->Bar()->setValue(++handled);
        // One pumped message per file is what lets a close request be seen and held before the
        // next file starts.
        frame_.PumpOneMessage();
        if (frame_.CloseHeld())
            break;
    }
    // The progress dialog is deleted both after the last file and after a break.
    delete progress;
}

// A missing text is refused before the database is asked. That return leaves cameraChanged_ as it
// is. A camera is taken only when its calibration is found and PoseLostWith reports no photo whose
// pose would be lost. Then the document gets the three texts, frame_.camera the calibration, and
// the orientation is recomputed.
void BmpPathDlg::ApplyCamera() {
    UpdateData();
    if (make_.empty() || model_.empty() || serial_.empty()) {
        platform::ShowMessage("Укажите все параметры цифровой камеры.");
        return;
    }
    ProjectData& doc = frame_.projectData;
    CameraBase* base = Cameras();
    CalibrationRecord record;
    bool hasMain = false;
    std::string refused;
    if (!base || !base->GetCalibration(make_, model_, serial_, record, hasMain)) {
        // The document keeps the camera its Plan was computed with: a name
        // without its calibration would show one camera's Plan under
        // another's name.
        refused = base ? base->CalibrationProblem(make_, model_, serial_)
                       : "База данных по фотокамерам не прочитана.";
    } else if (const std::string lost = PoseLostWith(*frame_.camera, record); !lost.empty()) {
        // Taken, it would leave the photos it cannot pose with the present
        // camera's poses: the window and the export would show one camera's
        // Plan and the reopened document another's.
        refused = "С калибровкой фотокамеры " + make_ + " " + model_ + " № " + serial_ +
                  " положение камеры по снимкам не вычисляется.\n" + lost;
    }
    // On refusal the strings go back to the document's camera. The boxes are refilled only while
    // the dialog stays open and the document has a full camera; FillCameraCombos then takes its
    // document path, and the SelectExact calls show it.
    if (!refused.empty()) {
        std::string text = refused + "\nФотокамера не выбрана: ";
        if (doc.marka.empty() || doc.model.empty() || doc.nomer.empty())
            text += "у документа по-прежнему нет фотокамеры.";
        else
            text += "документ остаётся с фотокамерой " + doc.marka + " " + doc.model + " № " +
                    doc.nomer + ".";
        platform::ShowMessage(text, platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        make_ = doc.marka;
        model_ = doc.model;
        serial_ = doc.nomer;
        if (!closing_ && !doc.marka.empty() && !doc.model.empty() && !doc.nomer.empty()) {
            FillCameraCombos();
            SelectExact(makeBox_, make_);
            SelectExact(modelBox_, model_);
            SelectExact(serialBox_, serial_);
        }
        // cameraChanged_ is cleared on refusal, so a later OnFinish does not offer the refused
        // camera again.
        cameraChanged_ = false;
        return;
    }
    doc.marka = make_;
    doc.model = model_;
    doc.nomer = serial_;
    frame_.camera->TakeCalibration(record);
    frame_.RecomputeOrientation(true);
}

// Applies a changed camera first, so the size check uses the camera that now stands. The check
// runs only when a left or right view shows a picture.
void BmpPathDlg::OnFinish() {
    if (cameraChanged_)
        ApplyCamera();
    if (HasPicture(frame_.ShownPage(ViewId::LeftPhoto)) ||
        HasPicture(frame_.ShownPage(ViewId::RightPhoto))) {
        if (!make_.empty() && !model_.empty() && !serial_.empty()) {
            const int width = static_cast<int>(frame_.camera->width);
            const int height = static_cast<int>(frame_.camera->height);
            const std::vector<PhotoSet::PhotoSize> sizes = frame_.photoSet.PhotoSizes();
            // The page iterator advances with each size, so each size is checked against the page
            // at the same place.
            auto page = frame_.photoSet.pages.begin();
            for (const PhotoSet::PhotoSize& s : sizes) {
                // A page without a picture has no size to compare; an upright
                // photo of the calibrated camera is the calibration turned.
                const bool empty = !HasPicture(*page++);
                // With a calibration of 4000x3000, a 3000x4000 photo passes and a 4000x2992 photo
                // gets its own message.
                const bool matches = (s.width == width && s.height == height) ||
                                     (s.width == height && s.height == width);
                if (empty || matches)
                    continue;
                platform::ShowMessage("Размер " + s.title + " " + std::to_string(s.width) + "x" +
                                      std::to_string(s.height) +
                                      " не соответствует калибровочным параметрам " +
                                      std::to_string(width) + "x" + std::to_string(height));
            }
        } else {
            platform::ShowMessage("Укажите параметры камеры");
        }
    }
    // OnClose has already read the boxes and set closing_, so the texts are read here only when
    // closing did not go through it.
    if (!closing_) {
        UpdateData();
        closing_ = true;
    }
}

// HoldClose can keep the dialog open. ResetMode comes last because the mode reset may delete the
// dialog.
void BmpPathDlg::OnClose() {
    if (frame_.HoldClose(*this))
        return;
    UpdateData();
    closing_ = true;
    hide();
    frame_.ResetMode(false);
}

// Keys aimed at the dialog itself take the same Enter and Esc path as keys aimed at its children.
void BmpPathDlg::keyPressEvent(QKeyEvent* event) {
    if (!eventFilter(this, event))
        QDialog::keyPressEvent(event);
}

bool BmpPathDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == photoList_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Returning false lets the table still handle the release.
        OnClickPhotoList();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter is consumed, so it never activates a button or a box. It only hands the focus to the
    // active view and reads the boxes.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (ViewWidget* view = frame_.View(frame_.ActiveView()))
            view->setFocus();
        UpdateData();
        event->accept();
        return true;
    }
    if (key == Qt::Key_Escape) {
        event->accept();
        OnClose();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// An ignored event leaves the window open. OnClose then asks HoldClose once more.
void BmpPathDlg::closeEvent(QCloseEvent* event) {
    if (frame_.HoldClose(*this)) {
        event->ignore();
        return;
    }
    event->accept();
    OnClose();
}

void BmpPathDlg::reject() {
    OnClose();
}

// Column widths are set once the dialog is shown, when the viewport has its real width.
void BmpPathDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    SetColumnWidths();
}

void BmpPathDlg::SetColumnWidths() {
    // For a 600-pixel viewport the widths are 36, 396, 84 and 84, which add up to 600.
    const int width = photoList_->viewport()->width();
    const int percent[] = {6, 66, 14, 14};
    for (int c = 0; c < 4; ++c)
        photoList_->setColumnWidth(c, width * percent[c] / 100);
}
