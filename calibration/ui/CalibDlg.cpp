/*
 * A dialog for tuning the simple model of the host's camera by hand. Each slider is tied to one
 * CameraModel field through kParams: its position is the value times the scale. Moving a slider
 * writes the field. The orientation and the residual list are recomputed during the drag only when
 * the scroll checkbox is on, and always on release. The serial list loads database records into
 * the same camera_. The batch buttons run RunGridSearch against dimension lines of the shown Plan,
 * then write its result files and report their paths.
 */
#include "calibration/ui/CalibDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QProgressDialog>
#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

#include "calibration/CameraBase.h"
#include "calibration/ui/ResidualList.h"
#include "calibration/ui/TrackBar.h"
#include "host/DialogHost.h"
#include "model/DistanceDimension.h"
#include "model/NumberFormat.h"
#include "model/Settings.h"
#include "model/MainFrameState.h"
#include "model/Manag.h"
#include "orientation/CameraModel.h"
#include "platform/Desktop.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

// One slider row: the object names of the slider and its label, the label prefix, the slider
// range, and the CameraModel field it edits; diag's 5000..50000 at scale 1e6 covers values
// 0.005..0.05.
struct ParamInfo {
    const char* sliderId;
    const char* labelId;
    const char* prefix;
    int low;
    int high;
    double scale;  // slider position per unit of the value
    // A pointer to a member, read and written only through Value().
    double CameraModel::*value;
};

// In the order of CalibDlg::Param.
constexpr ParamInfo kParams[] = {
    {"1056", "1058", "diag = ", 5000, 50000, 1e6, &CameraModel::diag},
    {"1057", "1059", "focus = ", 15000, 40000, 1e6, &CameraModel::focus},
    {"1064", "1065", "distor = ", -1000, 1000, 1.0, &CameraModel::distor},
    {"1060", "1062", "xf = ", -2000, 2000, 1e6, &CameraModel::xf},
    {"1061", "1063", "yf = ", -2000, 2000, 1e6, &CameraModel::yf},
    {"1067", "1069", "xm = ", -2000, 2000, 1e6, &CameraModel::xm},
    {"1068", "1070", "ym = ", -2000, 2000, 1e6, &CameraModel::ym},
};

// How often a grid search shows its progress, milliseconds.
constexpr qint64 kProgressIntervalMs = 200;

// The slider keeps the position inside its range; the value may lie outside.
int PositionOf(double value, const ParamInfo& p) {
    // Truncates toward zero and then clamps: a distor of -0.7 at scale 1.0 gives position 0, and a
    // focus of 0.05 gives 50000, which is clamped to 40000.
    const double t = std::trunc(value * p.scale);
    return static_cast<int>(std::clamp(t, static_cast<double>(p.low), static_cast<double>(p.high)));
}

}  // namespace

// camera_ refers to the host's camera, so every slider edits that model in place and does not work
// on a copy.
CalibDlg::CalibDlg(DialogHost& host) : ToolDialog(host), camera_(host.Camera()) {
    setWindowTitle(QStringLiteral("Калибровка фотоаппарата"));

    auto* sliderGrid = new QGridLayout;
    for (int i = 0; i < ParamCount; ++i) {
        const ParamInfo& p = kParams[i];
        sliders_[i] = new TrackBar(Qt::Horizontal, this);
        sliders_[i]->setObjectName(p.sliderId);
        sliders_[i]->setTickPosition(QSlider::NoTicks);
        sliders_[i]->setMinimumWidth(200);
        labels_[i] = new QLabel(this);
        labels_[i]->setObjectName(p.labelId);
        sliderGrid->addWidget(labels_[i], i, 0);
        sliderGrid->addWidget(sliders_[i], i, 1);
        const auto param = static_cast<Param>(i);
        // valueChanged reaches OnHScroll for every position, while dragging too; released lets
        // OnReleased recompute once at the end.
        connect(sliders_[i], &QSlider::valueChanged, this, [this, param] { OnHScroll(param); });
        connect(sliders_[i], &TrackBar::released, this, [this, param] { OnReleased(param); });
    }

    sliderGrid->setColumnStretch(1, 1);
    // On the column, not the labels: a longer value widens it.
    sliderGrid->setColumnMinimumWidth(0, 160);

    serials_ = new QComboBox(this);
    serials_->setObjectName("1071");
    calibMode_ = new QCheckBox(QStringLiteral("Поставить при калибровке"), this);
    calibMode_->setObjectName("1086");
    scrollUpdate_ = new QCheckBox(QStringLiteral("Изм. параметров при прокрутке"), this);
    scrollUpdate_->setObjectName("1075");
    auto* print = new QPushButton(QStringLiteral("Печать"), this);
    print->setObjectName("1076");
    print->setAutoDefault(false);
    // A button of the dialog with no action of its own.
    auto* dimensions = new QPushButton(QStringLiteral("Проставить размеры"), this);
    dimensions->setObjectName("1045");
    dimensions->setAutoDefault(false);
    list_ = new ResidualList(this);
    list_->setObjectName("10343");
    summary_ = new QLabel(this);
    summary_->setObjectName("10344");

    auto* options = new QVBoxLayout;
    options->addWidget(serials_);
    options->addWidget(calibMode_);
    options->addWidget(scrollUpdate_);
    options->addWidget(print);
    options->addWidget(dimensions);
    // A batch button: its object name, its caption and its action. The buttons are added below the
    // options in this order.
    struct Job {
        const char* id;
        const char* text;
        std::function<void()> run;
    };
    const Job jobs[] = {
        {"10331", "Подбор1", [this] { OnSearch(GridSearchKind::Search1); }},
        {"10332", "Подбор2", [this] { OnSearch(GridSearchKind::Search2); }},
        {"10333", "NEX-6", [this] { OnSearch(GridSearchKind::Nex6); }},
        {"10430", "Nikon\nP500", [this] { OnSearch(GridSearchKind::P500); }},
        // Named by what it writes: a sample camera database.
        {"10386", "Образец базы", [this] { OnWriteSampleBase(); }},
    };
    for (const Job& job : jobs) {
        auto* button = new QPushButton(QString::fromUtf8(job.text), this);
        button->setObjectName(job.id);
        button->setAutoDefault(false);
        options->addWidget(button);
        connect(button, &QPushButton::clicked, this, job.run);
    }
    options->addStretch();
    auto* residuals = new QVBoxLayout;
    residuals->addWidget(list_);
    residuals->addWidget(summary_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(sliderGrid, 3);
    layout->addLayout(options, 1);
    layout->addLayout(residuals, 1);

    // OnInitDialog fills this box under a QSignalBlocker, so this handler only runs on a later
    // change of selection.
    connect(serials_, &QComboBox::currentIndexChanged, this, [this] { OnSerialChanged(); });
    connect(calibMode_, &QCheckBox::clicked, this, [this] { OnPlaceDuringCalibration(); });
    connect(print, &QPushButton::clicked, this, [this] { OnPrintParameters(); });

    // Runs last because it sets the sliders, labels, checkbox and list, which must all exist by
    // then.
    OnInitDialog();
}

// The method is const yet returns a writable reference, because camera_ is a reference and the
// field is reached through the member pointer.
double& CalibDlg::Value(Param p) const {
    return camera_.*(kParams[p].value);
}

void CalibDlg::SetPosition(Param p) {
    sliders_[p]->SetPositionQuietly(PositionOf(Value(p), kParams[p]));
}

void CalibDlg::SetLabel(Param p) {
    // Shows six decimals, for example "focus = 0.035000 М".
    labels_[p]->setText(QString::fromUtf8(kParams[p].prefix) +
                        QString::fromStdString(FormatFixed(Value(p), 6)) + QStringLiteral(" М"));
}

void CalibDlg::OnInitDialog() {
    const DialogHost::CameraName doc = host_.DocumentCamera();
    CameraBase* cameras = host_.CameraDatabase();
    // The serial list and the database record are used only when the document names both a make
    // and a model and a database exists; otherwise the dialog starts from the camera's current
    // values.
    if (!doc.make.empty() && !doc.model.empty() && cameras) {
        QStringList serials;
        for (const std::string& s : cameras->GetSerials(doc.make, doc.model))
            serials << QString::fromStdString(s);
        std::sort(serials.begin(), serials.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        const QSignalBlocker block(serials_);
        serials_->addItems(serials);
        std::string serial = doc.serial;
        // A document serial that is not in the list leaves no item selected (findText gives -1),
        // yet it is still used for the lookup. With no document serial, the first serial is
        // selected and looked up.
        if (!serial.empty()) {
            serials_->setCurrentIndex(serials_->findText(QString::fromStdString(serial)));
        } else if (serials_->count() > 0) {
            serials_->setCurrentIndex(0);
            serial = serials_->itemText(0).toStdString();
        }
        SimpleModelRecord record;
        bool hasMain = false;
        // Values tuned since the program started win over the database.
        if (cameras->GetSimpleModel(doc.make, doc.model, serial, record, hasMain) &&
            !camera_.simpleModelEdited)
            camera_.TakeSimpleModel(record);
    }
    // Recomputed whether or not a record was taken, so the residuals below match the values the
    // sliders show.
    camera_.RecomputeOrientation(true);
    for (int i = 0; i < ParamCount; ++i) {
        const auto p = static_cast<Param>(i);
        // The range is set before the position, so PositionOf clamps into the range the slider
        // really has.
        sliders_[p]->SetRangeQuietly(kParams[p].low, kParams[p].high);
        SetPosition(p);
        SetLabel(p);
    }
    // The document's calibration flag is copied to the camera and to the checkbox, so all three
    // agree from the start.
    const bool calibMode = host_.DocumentSettings().bCalib;
    camera_.calibMode = calibMode;
    calibMode_->setChecked(calibMode);
    RefreshResiduals();
}

void CalibDlg::OnHScroll(Param moved) {
    const double position = sliders_[moved]->value();
    // The two values of a pair are taken from their sliders together.
    switch (moved) {
        case Diag:
        case Focus:
            // A diag slider at 25000 gives diag 0.025. The partner of the pair is also taken again
            // from its own slider position.
            camera_.diag = sliders_[Diag]->value() / 1e6;
            camera_.focus = sliders_[Focus]->value() / 1e6;
            break;
        case Xf:
        case Yf:
            camera_.xf = sliders_[Xf]->value() / 1e6;
            camera_.yf = sliders_[Yf]->value() / 1e6;
            break;
        default:
            // Other parameters divide by their own scale: a distor slider at -250 with scale 1.0
            // gives distor -250.
            Value(moved) = position / kParams[moved].scale;
    }
    SetLabel(moved);
    // With the box unchecked, the orientation waits for the release, so a drag stays cheap.
    if (scrollUpdate_->isChecked()) {
        camera_.RecomputeOrientation(true);
        RefreshResiduals();
    }
    // Marks the model as tuned, so a later OnInitDialog keeps these values over the database
    // record.
    camera_.simpleModelEdited = true;
}

void CalibDlg::OnReleased(Param released) {
    // The release recomputes whatever the scroll checkbox says.
    Value(released) = sliders_[released]->value() / kParams[released].scale;
    camera_.RecomputeOrientation(true);
    RefreshResiduals();
}

void CalibDlg::OnSerialChanged() {
    DialogHost::CameraName doc = host_.DocumentCamera();
    CameraBase* cameras = host_.CameraDatabase();
    if (doc.make.empty() || doc.model.empty() || !cameras)
        return;
    const std::string serial = serials_->currentText().toStdString();
    SimpleModelRecord record;
    bool hasMain = false;
    // No record for the selected serial leaves the camera and the document as they were. A record
    // found is taken even over hand-tuned values, because simpleModelEdited is not checked here.
    if (!cameras->GetSimpleModel(doc.make, doc.model, serial, record, hasMain))
        return;
    camera_.TakeSimpleModel(record);
    doc.serial = serial;
    host_.SetDocumentCamera(doc);
    for (int i = 0; i < ParamCount; ++i) {
        SetPosition(static_cast<Param>(i));
        SetLabel(static_cast<Param>(i));
    }
    camera_.RecomputeOrientation(true);
    RefreshResiduals();
}

void CalibDlg::OnPlaceDuringCalibration() {
    const bool on = calibMode_->isChecked();
    camera_.calibMode = on;
    // Written to both the camera and the document settings, which OnInitDialog reads again next
    // time.
    host_.DocumentSettings().bCalib = on;
}

void CalibDlg::RefreshResiduals() {
    const PairResiduals pairs =
        list_->Fill(host_.ShownPage(ViewId::LeftPhoto), host_.ShownPage(ViewId::RightPhoto), 1.0);
    // The sum is shown with four decimals and the mean with three.
    summary_->setText(QString::fromStdString("Сумм.погр - " + FormatFixed(pairs.SumAbs(), 4) +
                                             "\n Сред.погр - " + FormatFixed(pairs.MeanAbs(), 3)));
}

std::string CalibDlg::ParametersPath() {
    return platform::UserDataFolder() + "калиб.txt";
}

std::string CalibDlg::ParametersText(const CameraModel& model) {
    // One line per parameter, as name, a tab, the value in general format and CR LF. The order
    // differs from the sliders: distor comes after yf.
    const std::pair<const char*, double> lines[] = {
        {"diag", model.diag},     {"focus", model.focus}, {"xf", model.xf}, {"yf", model.yf},
        {"distor", model.distor}, {"xm", model.xm},       {"ym", model.ym},
    };
    std::string text;
    for (const auto& [name, value] : lines)
        text += std::string(name) + "\t" + platform::FormatGeneral(value, 6) + "\r\n";
    return text;
}

void CalibDlg::OnPrintParameters() {
    const std::string path = ParametersPath();
    std::string error;
    if (!platform::WriteFileAtomic(path, ParametersText(camera_), &error)) {
        platform::ShowMessage(error);  // names the file and the reason
        return;
    }
    // Opened only after a successful write, with the desktop's handler for the file.
    platform::OpenWithDesktop(path);
}

bool CalibDlg::WriteResult(const std::string& path, const std::string& text) {
    std::error_code ec;
    // Any error here is ignored: a folder that could not be made shows up as the write's failure
    // below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string error;
    if (platform::WriteFileAtomic(path, text, &error))
        return true;
    platform::ShowMessage(error);  // names the file and the reason
    return false;
}

void CalibDlg::OnSearch(GridSearchKind kind) {
    Manag* plan = host_.ShownPlan();
    std::vector<std::function<double()>> lengths;
    // Every line is looked up before anything runs. A missing Plan or a missing line shows one
    // message, and no search or file follows.
    for (const auto& [a, b] : GridSearchLines(kind)) {
        const DistanceDimension* line = plan ? FindDimLine(*plan, a, b) : nullptr;
        if (!line) {
            platform::ShowMessage("На Плане нет размера между точками " + FormatInt(a) + " и " +
                                  FormatInt(b) + ".");
            return;
        }
        // The closure keeps the line pointer and reads its length again at each grid point, after
        // hooks.recompute.
        lengths.push_back([line] { return line->MeasuredLength(); });
    }

    // The rest of the window waits: a command in the middle of the search
    // would change what it measures.
    QProgressDialog progress(QStringLiteral("Подбор параметров"), QStringLiteral("Отмена"), 0, 1,
                             this);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Nothing is painted per grid point: the views once the search is over,
    // the progress window a few times a second, which is also when the
    // cancel button is heard.
    struct HeldRedraws {
        bool was = FrameState().bRedraw;
        HeldRedraws() { FrameState().bRedraw = false; }
        // Also when the search throws: the program must not stay undrawn.
        ~HeldRedraws() { FrameState().bRedraw = was; }
    };
    // Held in an optional so the flag can be restored at a chosen point below, before the views
    // are redrawn; the destructor still restores it on a throw.
    std::optional<HeldRedraws> held(std::in_place);
    QElapsedTimer clock;
    clock.start();
    qint64 shownAt = 0;
    GridSearchHooks hooks;
    hooks.recompute = [this] { camera_.RecomputeOrientation(true); };
    // The hooks capture locals by reference. This holds because they are called only inside
    // RunGridSearch, which returns before these locals go.
    hooks.clockMs = [&clock] { return static_cast<long long>(clock.elapsed()); };
    hooks.progress = [&](int done, int total) {
        const qint64 now = clock.elapsed();
        // The first two points are always shown: the window appears on the first
        // and lets events through from the second on.
        if (done > 2 && done < total && now - shownAt < kProgressIntervalMs)
            return !progress.wasCanceled();
        shownAt = now;
        if (progress.maximum() != total)
            progress.setMaximum(total);
        progress.setValue(done);  // lets the cancel button through
        return !progress.wasCanceled();
    };
    const GridSearchResult result = RunGridSearch(kind, camera_, lengths, hooks);
    // The order matters: the progress window closes and the redraw flag is restored before
    // RedrawAllViews runs.
    progress.reset();
    held.reset();
    host_.RedrawAllViews();
    // A cancelled search writes no file and shows no message.
    if (result.cancelled)
        return;
    std::vector<std::string> written{GridSearchOutputPath(kind)};
    // WriteResult has already shown the reason, so a failed write simply stops here. For P500 the
    // sample base is built from the search's own candidates.
    if (!WriteResult(written.back(), result.fileText))
        return;
    if (kind == GridSearchKind::P500) {
        written.push_back(SampleCameraBasePath());
        if (!WriteResult(written.back(), SampleCameraBaseText(result.candidates, "Nikon", "P500")))
            return;
    }
    // The search's message, the number of accepted grid points and every path written, one per
    // line.
    std::string text = result.message +
                       "\nУсловию отвечают точек сетки: " + FormatInt(result.accepted) + "\n" +
                       (written.size() == 1 ? "Записан файл:" : "Записаны файлы:");
    for (const std::string& path : written)
        text += "\n" + path;
    platform::ShowMessage(text);
}

void CalibDlg::OnWriteSampleBase() {
    // The same file as the P500 search writes, but built from the six fixed records and with no
    // search run.
    WriteResult(SampleCameraBasePath(),
                SampleCameraBaseText(FixedSampleRecords(), "Nikon", "P500"));
}
