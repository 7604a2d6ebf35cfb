/*
 * Builds and runs the calibration refinement dialog, keeping three combo boxes, eight sliders and
 * the host's camera model in step. The lists pick a database camera, LoadSelectedCamera copies its
 * record into record_, and InitSliders sets each slider's range and start position from that
 * record. A slider move turns its position into a value through ValueAt, writes it into the camera
 * model and into shown_, and recomputes the orientation. Reset copies the record back into the
 * model, and Save writes shown_ into the database record. The settingUp_ flag stops programmatic
 * slider changes from reaching the camera model, and mouseDown_ holds back recomputation until a
 * mouse release.
 */
#include "calibration/ui/ImproveCalibDlg.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "calibration/CameraBase.h"
#include "host/DialogHost.h"
#include "model/BmpRect.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "model/NumberFormat.h"
#include "model/Settings.h"
#include "orientation/CameraModel.h"
#include "orientation/PhotoSet.h"
#include "platform/MessageBox.h"

namespace {

// Set by the constructor. The destructor clears it only while it still points at that dialog, so a
// newer instance stays registered.
ImproveCalibDlg* g_instance = nullptr;

// How a slider moves its value: pixels move opposite to the thumb within a
// fifth of the stored value; distortion moves with it in fixed steps.
struct SliderKind {
    const char* id;
    const char* labelId;
    const char* name;
    double CalibrationRecord::*recordField;
    double CameraModel::*modelField;
    bool pixels;
    int positionsPerUnit;  // negative: the value falls as the thumb moves right
    int decimals;          // of the label
};

// Indexed by the Slider enum, so the rows must keep the enum's order. For K1 a record value of
// 0.05 puts the thumb at 5, and position 10 then stands for 0.05 + (10 - 5) / 100 = 0.10.
constexpr SliderKind kSliders[ImproveCalibDlg::SliderCount] = {
    {"10463", "10471", "Fx=", &CalibrationRecord::fpix, &CameraModel::fpix, true, -1, 0},
    {"10464", "10472", "Cx=", &CalibrationRecord::cx, &CameraModel::cx, true, -1, 0},
    {"10465", "10473", "Cy=", &CalibrationRecord::cy, &CameraModel::cy, true, -1, 0},
    {"10466", "10474", "K1=", &CalibrationRecord::k1, &CameraModel::k1, false, 100, 3},
    {"10467", "10475", "K2=", &CalibrationRecord::k2, &CameraModel::k2, false, 100, 3},
    {"10468", "10476", "K3=", &CalibrationRecord::k3, &CameraModel::k3, false, 100, 3},
    {"10469", "10477", "P1=", &CalibrationRecord::p1, &CameraModel::p1, false, 1000, 3},
    {"10470", "10478", "P2=", &CalibrationRecord::p2, &CameraModel::p2, false, 1000, 3},
};

// For fpix = 3000 the half-range is 600, so the slider spans -600..600, starts at 0, and each
// position is one pixel.
constexpr double kPixelFactor = 0.2;

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string Text(const QComboBox* box) {
    return box->currentText().toStdString();
}

// Signals are blocked, so clearing and refilling never runs the selection handlers.
void Fill(QComboBox* box, const std::vector<std::string>& texts) {
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& t : texts)
        box->addItem(Text(t));
}

// Selects the entry with exactly this text, or none.
void Select(QComboBox* box, const std::string& text) {
    const QSignalBlocker block(box);
    // findText answers -1 for an absent text, which leaves the box with no selection and an empty
    // current text.
    box->setCurrentIndex(box->findText(Text(text), Qt::MatchExactly));
}

}  // namespace

ImproveCalibDlg* ImproveCalibDlgInstance() {
    return g_instance;
}

ImproveCalibDlg::ImproveCalibDlg(DialogHost& host) : ToolDialog(host) {
    g_instance = this;
    setWindowTitle(QStringLiteral("Уточнение калибровки камеры"));

    auto* cameraRow = new QGridLayout;
    const std::pair<const char*, const char*> lists[] = {
        {"Марка", "10460"}, {"Модель", "10461"}, {"Номер", "10462"}};
    QComboBox** combos[] = {&makeCombo, &modelCombo, &serialCombo};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QComboBox(this);
        box->setObjectName(lists[i].second);
        box->setMinimumContentsLength(14);
        cameraRow->addWidget(new QLabel(QString::fromUtf8(lists[i].first), this), 0, i);
        cameraRow->addWidget(box, 1, i);
        *combos[i] = box;
    }

    auto* sliderGrid = new QGridLayout;
    for (int i = 0; i < SliderCount; ++i) {
        labels[i] = new QLabel(this);
        labels[i]->setObjectName(kSliders[i].labelId);
        sliders[i] = new QSlider(Qt::Horizontal, this);
        sliders[i]->setObjectName(kSliders[i].id);
        sliders[i]->setTickPosition(QSlider::NoTicks);
        sliders[i]->setMinimumWidth(360);
        // The filter watches mouse press and release on each slider, so that drags recompute only
        // once.
        sliders[i]->installEventFilter(this);
        sliderGrid->addWidget(labels[i], i, 0);
        sliderGrid->addWidget(sliders[i], i, 1);
        const auto which = static_cast<Slider>(i);
        // The lambda captures the slider's index, so one handler serves all eight sliders.
        connect(sliders[i], &QSlider::valueChanged, this,
                [this, which](int position) { OnSliderValue(which, position); });
    }

    // A fixed minimum on the labels would cap them: a longer value must widen
    // the column, and the dialog with it.
    sliderGrid->setColumnMinimumWidth(
        0, fontMetrics().horizontalAdvance(QStringLiteral("Fx=-0.000000")));

    resetButton = new QPushButton(QStringLiteral("Сбросить"), this);
    resetButton->setObjectName("10479");
    saveButton = new QPushButton(QStringLiteral("Сохранить изменения"), this);
    saveButton->setObjectName("10427");
    // Enter takes the values; it must not press a button.
    for (QPushButton* b : {resetButton, saveButton})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(resetButton);
    buttons->addWidget(saveButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cameraRow);
    layout->addLayout(sliderGrid);
    layout->addLayout(buttons);

    connect(makeCombo, &QComboBox::currentIndexChanged, this, [this] { OnMakeChanged(); });
    connect(modelCombo, &QComboBox::currentIndexChanged, this, [this] { OnModelChanged(); });
    connect(serialCombo, &QComboBox::currentIndexChanged, this, [this] { OnSerialChanged(); });
    connect(resetButton, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { OnSaveChanges(); });

    // Opening leaves the camera model as it is: the document camera keeps
    // its current values until a slider moves or Reset is pressed, and the
    // sliders show those values.
    FillCameraCombos();
    // LoadSelectedCamera reads the record that the filled lists name and sets up the sliders.
    // ShowCameraValues then moves the thumbs to whatever the camera model already holds.
    LoadSelectedCamera();
    ShowCameraValues();
}

ImproveCalibDlg::~ImproveCalibDlg() {
    if (g_instance == this)
        g_instance = nullptr;
}

CameraBase* ImproveCalibDlg::Cameras() const {
    return host_.CameraDatabase();
}

// ---------------------------------------------------------------- lists

void ImproveCalibDlg::FillCameraCombos() {
    CameraBase* base = Cameras();
    if (!base)
        return;
    // The lists are filled from the document camera's names, and filling stops at the first empty
    // name. The deeper lists stay empty then.
    const DialogHost::CameraName doc = host_.DocumentCamera();
    Fill(makeCombo, base->GetMakes());
    Fill(modelCombo, {});
    Fill(serialCombo, {});
    Select(makeCombo, doc.make);
    if (doc.make.empty())
        return;
    Fill(modelCombo, base->GetModels(doc.make));
    Select(modelCombo, doc.model);
    if (doc.model.empty())
        return;
    Fill(serialCombo, base->GetSerials(doc.make, doc.model));
    Select(serialCombo, doc.serial);
}

void ImproveCalibDlg::FillModels() {
    CameraBase* base = Cameras();
    Fill(modelCombo, base ? base->GetModels(Text(makeCombo)) : std::vector<std::string>{});
    const QSignalBlocker block(modelCombo);
    // The first model is selected quietly. The caller goes on to refill the serials and reload.
    modelCombo->setCurrentIndex(modelCombo->count() > 0 ? 0 : -1);
}

void ImproveCalibDlg::FillSerials() {
    CameraBase* base = Cameras();
    Fill(serialCombo,
         base ? base->GetSerials(Text(makeCombo), Text(modelCombo)) : std::vector<std::string>{});
    const QSignalBlocker block(serialCombo);
    serialCombo->setCurrentIndex(serialCombo->count() > 0 ? 0 : -1);
}

void ImproveCalibDlg::OnMakeChanged() {
    FillModels();
    FillSerials();
    OnSerialChanged();
}

void ImproveCalibDlg::OnModelChanged() {
    // Only a model change clears the document's bfmod flag. A make change reaches FillSerials
    // without clearing it.
    host_.DocumentSettings().bfmod = false;
    FillSerials();
    OnSerialChanged();
}

// The lists name the camera whose values the dialog shows, the camera model
// holds and Save writes: choosing another camera makes it the document's
// camera, or is refused when its calibrated frame does not fit the photos.
void ImproveCalibDlg::OnSerialChanged() {
    // Reselecting the camera that is already loaded does nothing, so neither the sliders nor the
    // model's values are reset.
    if (loaded_ && Text(makeCombo) == make_ && Text(modelCombo) == model_ &&
        Text(serialCombo) == serial_)
        return;
    const DialogHost::CameraName doc = host_.DocumentCamera();
    const bool documentCamera = Text(makeCombo) == doc.make && Text(modelCombo) == doc.model &&
                                Text(serialCombo) == doc.serial;
    // The record must be loaded before FrameMismatch runs, because that check reads record_. A
    // camera without a calibration returns here with the controls disabled.
    if (!LoadSelectedCamera())
        return;
    // The camera model already holds the document camera, maybe refined.
    if (documentCamera) {
        ShowCameraValues();
        return;
    }
    const std::string mismatch = FrameMismatch();
    if (!mismatch.empty()) {
        platform::ShowMessage(mismatch);
        // On a mismatch, the lists, the record and the sliders are put back to the document
        // camera, so the rejected choice leaves nothing behind.
        FillCameraCombos();
        LoadSelectedCamera();
        ShowCameraValues();
        return;
    }
    host_.SetDocumentCamera({make_, model_, serial_});
    FrameState().bModified = true;
    // Unlike the document camera's own case, a newly chosen camera replaces the model's
    // calibration with its record before recomputing.
    host_.Camera().TakeCalibration(record_);
    Recompute();
}

std::string ImproveCalibDlg::FrameMismatch() const {
    const int width = static_cast<int>(record_.width);
    const int height = static_cast<int>(record_.height);
    for (const Manag* page : host_.Photos().pages) {
        if (!page->pagePicture->HasPicture())
            continue;
        const BmpRect::Info info = page->pagePicture->GetInfo();
        // An upright photo of the calibrated camera is the calibration turned.
        if ((info.width == width && info.height == height) ||
            (info.width == height && info.height == width))
            continue;
        return "Размер " + info.title + " " + std::to_string(info.width) + "x" +
               std::to_string(info.height) + " не соответствует калибровочным параметрам " +
               std::to_string(width) + "x" + std::to_string(height);
    }
    return {};
}

bool ImproveCalibDlg::LoadSelectedCamera() {
    CameraBase* base = Cameras();
    CalibrationRecord record;
    bool hasMain = false;
    const std::string make = Text(makeCombo), model = Text(modelCombo), serial = Text(serialCombo);
    // All three names must be non-empty, and the database must answer with a record. Otherwise
    // everything is cleared, so Save never writes to a half-named camera.
    loaded_ = base && !make.empty() && !model.empty() && !serial.empty() &&
              base->GetCalibration(make, model, serial, record, hasMain);
    if (loaded_) {
        record_ = record;
        make_ = make;
        model_ = model;
        serial_ = serial;
    } else {
        record_ = CalibrationRecord{};
        make_.clear();
        model_.clear();
        serial_.clear();
    }
    InitSliders();
    return loaded_;
}

// ---------------------------------------------------------------- sliders

void ImproveCalibDlg::InitSliders() {
    // This is raised while the ranges and values are set, so the valueChanged signals they cause
    // are ignored by OnSliderValue.
    settingUp_ = true;
    for (int i = 0; i < SliderCount; ++i) {
        const SliderKind& kind = kSliders[i];
        QSlider* slider = sliders[i];
        slider->setEnabled(loaded_);
        if (!loaded_) {
            slider->setRange(0, 100);
            slider->setValue(0);
            labels[i]->clear();
            startPosition_[i] = 0;
            continue;
        }
        const double value = record_.*kind.recordField;
        if (kind.pixels) {
            const int half = static_cast<int>(kPixelFactor * value);
            // The min/max ordering keeps the range valid when the stored value is negative: a
            // value of -500 gives a half of -100 and still yields -100..100.
            slider->setRange(std::min(-half, half), std::max(-half, half));
            slider->setValue(0);
        } else {
            slider->setRange(-100, 100);
            // A value beyond the range puts the thumb at its end.
            slider->setValue(static_cast<int>(value * kind.positionsPerUnit));
        }
        // The start is read back after clamping. For a K1 of 2, the requested position 200 lands
        // at 100, and ValueAt(100) still gives 2.
        startPosition_[i] = slider->value();
        shown_[i] = value;
        SetLabel(static_cast<Slider>(i), value);
    }
    resetButton->setEnabled(loaded_);
    saveButton->setEnabled(loaded_);
    settingUp_ = false;
}

void ImproveCalibDlg::ShowCameraValues() {
    if (!loaded_)
        return;
    settingUp_ = true;
    const CameraModel& camera = host_.Camera();
    for (int i = 0; i < SliderCount; ++i) {
        const SliderKind& kind = kSliders[i];
        const double value = camera.*kind.modelField;
        // For the pixel sliders, positionsPerUnit is -1. A model fx of 2950 against a record of
        // 3000 gives steps = 50, so the thumb moves 50 to the right of its start.
        const double steps = (value - record_.*kind.recordField) * kind.positionsPerUnit;
        // The control clamps the position; the label keeps the value.
        const int offset =
            std::isfinite(steps) ? static_cast<int>(std::lround(std::clamp(steps, -1e6, 1e6))) : 0;
        sliders[i]->setValue(startPosition_[i] + offset);
        // The label and shown_ keep the model's exact value even when the thumb is clamped, so
        // Save writes that value and not the thumb's.
        shown_[i] = value;
        SetLabel(static_cast<Slider>(i), value);
    }
    settingUp_ = false;
}

double ImproveCalibDlg::ValueAt(Slider slider, int position) const {
    const SliderKind& kind = kSliders[slider];
    return record_.*kind.recordField +
           static_cast<double>(position - startPosition_[slider]) / kind.positionsPerUnit;
}

void ImproveCalibDlg::SetLabel(Slider slider, double value) {
    const SliderKind& kind = kSliders[slider];
    labels[slider]->setText(Text(std::string(kind.name) + FormatFixed(value, kind.decimals)));
}

void ImproveCalibDlg::OnSliderValue(Slider slider, int position) {
    // Programmatic moves and moves made with no loaded record never touch the camera model.
    if (settingUp_ || !loaded_)
        return;
    const double value = ValueAt(slider, position);
    // The model is written on every step, so its values follow the thumb even before the
    // recompute.
    host_.Camera().*kSliders[slider].modelField = value;
    shown_[slider] = value;
    SetLabel(slider, value);
    // A drag or a press beside the thumb recomputes when the button comes
    // up; the keyboard and the wheel at once.
    if (mouseDown_)
        movedWhileDown_ = true;
    else
        Recompute();
}

bool ImproveCalibDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // Each press starts a new gesture, so a move left over from an earlier drag is forgotten.
        mouseDown_ = true;
        movedWhileDown_ = false;
    } else if (event->type() == QEvent::MouseButtonRelease && mouseDown_) {
        // After the slider has handled the release, so its last move is in.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const bool moved = movedWhileDown_;
                mouseDown_ = false;
                movedWhileDown_ = false;
                if (moved)
                    Recompute();
            },
            Qt::QueuedConnection);
    }
    // The event is passed on rather than consumed, so the slider still handles the press and
    // release itself.
    return ToolDialog::eventFilter(watched, event);
}

void ImproveCalibDlg::Recompute() {
    // The pose recomputation runs first, so the redraw shows the new poses.
    host_.RecomputeOrientation(true);
    host_.RedrawAllViews();
}

// ---------------------------------------------------------------- buttons

void ImproveCalibDlg::ApplyLoadedRecord() {
    CameraModel& camera = host_.Camera();
    for (const SliderKind& kind : kSliders)
        camera.*kind.modelField = record_.*kind.recordField;
}

void ImproveCalibDlg::OnReset() {
    if (!loaded_)
        return;
    // InitSliders runs first, with settingUp_ raised. The thumbs return to their starts without
    // writing the model, and ApplyLoadedRecord then writes all eight values at once.
    InitSliders();
    ApplyLoadedRecord();
    Recompute();
}

void ImproveCalibDlg::OnSaveChanges() {
    CameraBase* base = Cameras();
    if (!loaded_ || !base)
        return;
    // The record is copied so that its size and any other fields stay as they are. Only the eight
    // slider fields are replaced, by what the labels show.
    CalibrationRecord record = record_;
    for (int i = 0; i < SliderCount; ++i)
        record.*kSliders[i].recordField = shown_[i];
    // The sliders never change the picture size: the record keeps its own.
    if (base->ReplaceCalibration(make_, model_, serial_, record))
        host_.ShowStatusText("Калибровка камеры " + make_ + " " + model_ + " № " + serial_ +
                             " сохранена");
}
