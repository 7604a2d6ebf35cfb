/*
 * Dialog for typing or importing a camera's calibration and appending it to the camera database.
 * Three combo boxes list the database's makes, models and serials; listMake_, listModel_ and
 * listSerial_ hold the texts chosen in them, and values_ holds the names, image size, focus, Cx,
 * Cy and distortion coefficients behind the edit boxes. ShowValues pushes values_ and the list
 * texts into the controls, and TakeValues reads them back; it is the only place typed text enters
 * values_. Zephyr imports and the Add button both take the boxes first. They then show the result,
 * or check it and append it.
 */
#include "calibration/ui/CalibMrvDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <tuple>

#include "calibration/CameraBase.h"
#include "calibration/ZephyrImport.h"
#include "host/DialogHost.h"
#include "orientation/CalibrationLimits.h"
#include "platform/Desktop.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

namespace {

// Number boxes are trimmed before parsing, so spaces around a value never make it fail.
std::string Trimmed(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

// Accepts only a whole decimal integer. One leading '+' is skipped because std::from_chars takes
// only '-', and the text must be used to its end. For example, "+640" gives 640, while "640px",
// "+" and "" fail, and so does a value beyond int's range. out is written only on success, so a
// failing box leaves the caller's value as it was.
bool ParseInt(const std::string& text, int& out) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin < end && *begin == '+')
        ++begin;
    int value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return false;
    out = value;
    return true;
}

// The same rule for reals: the prefix parser must use every character, and infinities or NaN are
// refused even when they parse. out is untouched on failure.
bool ParseDouble(const std::string& text, double& out) {
    std::size_t used = 0;
    double value = 0;
    if (!platform::ParseDoublePrefix(text, value, &used) || used != text.size() ||
        !std::isfinite(value))
        return false;
    out = value;
    return true;
}

QString Number(double value) {
    return QString::fromStdString(platform::FormatGeneral(value, 15));
}

QPushButton* Button(const char* text, const char* id, const char* tip, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(id);
    if (tip)
        button->setToolTip(QString::fromUtf8(tip));
    // Return only takes the typed values; it never presses a button.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* Edit(const char* id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(id);
    return edit;
}

}  // namespace

// OnInitDialog runs last, once every control exists, because it writes into all of them.
CalibMrvDlg::CalibMrvDlg(DialogHost& host) : ToolDialog(host) {
    setWindowTitle(QStringLiteral("Новая камера"));

    auto* baseBox = new QGroupBox(QStringLiteral("Цифровые камеры в базе"), this);
    makeCombo_ = new QComboBox(baseBox);
    makeCombo_->setObjectName("10434");
    modelCombo_ = new QComboBox(baseBox);
    modelCombo_->setObjectName("10436");
    serialCombo_ = new QComboBox(baseBox);
    serialCombo_->setObjectName("10438");
    openBaseButton_ = Button("Открыть базу камер", "10455",
                             "Открыть базу с калибровочными параметрами камер", baseBox);
    auto* baseForm = new QFormLayout(baseBox);
    baseForm->addRow(QStringLiteral("Марка"), makeCombo_);
    baseForm->addRow(QStringLiteral("Модель"), modelCombo_);
    baseForm->addRow(QStringLiteral("Номер"), serialCombo_);
    baseForm->addRow(openBaseButton_);

    auto* importBox = new QGroupBox(QStringLiteral("Загрузить калибровку из 3DF Zephyr"), this);
    xmlButton_ = Button("XML", "10427", nullptr, importBox);
    txtButton_ =
        Button("TXT", "10457", "Загрузить файл калибровки из программы 3DF Zephyr Free", importBox);
    auto* importRow = new QHBoxLayout(importBox);
    importRow->addWidget(xmlButton_);
    importRow->addWidget(txtButton_);

    auto* nameBox = new QGroupBox(QStringLiteral("Новая камера"), this);
    makeEdit_ = Edit("10440", nameBox);
    modelEdit_ = Edit("10442", nameBox);
    serialEdit_ = Edit("10444", nameBox);
    auto* nameForm = new QFormLayout(nameBox);
    nameForm->addRow(QStringLiteral("Марка"), makeEdit_);
    nameForm->addRow(QStringLiteral("Модель"), modelEdit_);
    nameForm->addRow(QStringLiteral("Номер"), serialEdit_);

    auto* imageBox = new QGroupBox(QStringLiteral("Параметры снимка"), this);
    widthEdit_ = Edit("10453", imageBox);
    heightEdit_ = Edit("10454", imageBox);
    auto* imageForm = new QFormLayout(imageBox);
    imageForm->addRow(QStringLiteral("Ширина"), widthEdit_);
    imageForm->addRow(QStringLiteral("Высота"), heightEdit_);

    auto* lensBox = new QGroupBox(QStringLiteral("Параметры объектива в пикселях"), this);
    focusEdit_ = Edit("10445", lensBox);
    cxEdit_ = Edit("10446", lensBox);
    cyEdit_ = Edit("10447", lensBox);
    auto* lensForm = new QFormLayout(lensBox);
    lensForm->addRow(QStringLiteral("Фокус"), focusEdit_);
    lensForm->addRow(QStringLiteral("Cx"), cxEdit_);
    lensForm->addRow(QStringLiteral("Cy"), cyEdit_);

    auto* distortionBox = new QGroupBox(QStringLiteral("Коэфф. дисторсии"), this);
    k1Edit_ = Edit("10448", distortionBox);
    k2Edit_ = Edit("10449", distortionBox);
    k3Edit_ = Edit("10450", distortionBox);
    p1Edit_ = Edit("10451", distortionBox);
    p2Edit_ = Edit("10452", distortionBox);
    auto* distortionForm = new QFormLayout(distortionBox);
    distortionForm->addRow(QStringLiteral("K1"), k1Edit_);
    distortionForm->addRow(QStringLiteral("K2"), k2Edit_);
    distortionForm->addRow(QStringLiteral("K3"), k3Edit_);
    distortionForm->addRow(QStringLiteral("P1"), p1Edit_);
    distortionForm->addRow(QStringLiteral("P2"), p2Edit_);

    addButton_ = Button("Добавить камеру", "10429", "Добавить калибровку камеры в базу", this);

    // Two columns: in one the dialog would be taller than a laptop's screen.
    auto* layout = new QGridLayout(this);
    auto* chosen = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(baseBox), static_cast<QWidget*>(importBox),
                       static_cast<QWidget*>(nameBox)})
        chosen->addWidget(w);
    chosen->addStretch(1);
    auto* values = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(imageBox), static_cast<QWidget*>(lensBox),
                       static_cast<QWidget*>(distortionBox)})
        values->addWidget(w);
    values->addStretch(1);
    layout->addLayout(chosen, 0, 0);
    layout->addLayout(values, 0, 1);
    layout->addWidget(addButton_, 1, 0, 1, 2);

    // currentIndexChanged fires on programmatic changes as well as user choices, so FillList and
    // ShowValues block these signals while they set the lists.
    connect(makeCombo_, &QComboBox::currentIndexChanged, this, [this] { OnMakeChanged(); });
    connect(modelCombo_, &QComboBox::currentIndexChanged, this, [this] { OnModelChanged(); });
    connect(openBaseButton_, &QPushButton::clicked, this, [this] { OnOpenCameraBase(); });
    connect(txtButton_, &QPushButton::clicked, this, [this] { OnImportZephyrTxt(); });
    connect(xmlButton_, &QPushButton::clicked, this, [this] { OnImportZephyrXml(); });
    connect(addButton_, &QPushButton::clicked, this, [this] { OnAddCamera(); });
    OnInitDialog();
}

// Maps a field reported by the range checks to its box so that box can take the focus. P2 leaves
// the switch and shares the final return with any value outside the enum, so every path returns a
// box.
QLineEdit* CalibMrvDlg::EditOf(CalibrationField field) const {
    switch (field) {
        case CalibrationField::Width:
            return widthEdit_;
        case CalibrationField::Height:
            return heightEdit_;
        case CalibrationField::Focus:
            return focusEdit_;
        case CalibrationField::Cx:
            return cxEdit_;
        case CalibrationField::Cy:
            return cyEdit_;
        case CalibrationField::K1:
            return k1Edit_;
        case CalibrationField::K2:
            return k2Edit_;
        case CalibrationField::K3:
            return k3Edit_;
        case CalibrationField::P1:
            return p1Edit_;
        case CalibrationField::P2:
            break;
    }
    return p2Edit_;
}

// The database is asked of the host on each call, so every caller checks for null.
CameraBase* CalibMrvDlg::Cameras() const {
    return host_.CameraDatabase();
}

void CalibMrvDlg::OnInitDialog() {
    FillCameraCombos();
    ShowValues();
}

// Blocking keeps the clear and refill from running OnMakeChanged or OnModelChanged. Index -1
// leaves nothing chosen until ShowValues or the user picks an entry.
void CalibMrvDlg::FillList(QComboBox* combo, const std::vector<std::string>& entries) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& entry : entries)
        combo->addItem(QString::fromStdString(entry));
    combo->setCurrentIndex(-1);
}

// Rebuilds the makes from the database, empties the other two lists, then picks list texts level
// by level. A level is filled only when the document's camera names it, and a name already in
// values_ wins over the document's. Example: the document camera is A/B/7, values_.make is "C" and
// the other names are empty. This gives listMake_ "C", the models of C in the list, listModel_ "B"
// and the serials of C/B with listSerial_ "7". If B is not a model of C, ShowValues finds no entry
// and leaves the model list unchosen.
void CalibMrvDlg::FillCameraCombos() {
    CameraBase* cameras = Cameras();
    FillList(makeCombo_, cameras ? cameras->GetMakes() : std::vector<std::string>{});
    FillList(modelCombo_, {});
    FillList(serialCombo_, {});
    listMake_.clear();
    listModel_.clear();
    listSerial_.clear();
    const DialogHost::CameraName document = host_.DocumentCamera();
    if (!cameras || document.make.empty())
        return;
    listMake_ = !values_.make.empty() ? values_.make : document.make;
    if (document.model.empty())
        return;
    FillList(modelCombo_, cameras->GetModels(listMake_));
    listModel_ = !values_.model.empty() ? values_.model : document.model;
    if (document.serial.empty())
        return;
    FillList(serialCombo_, cameras->GetSerials(listMake_, listModel_));
    listSerial_ = !values_.serial.empty() ? values_.serial : document.serial;
}

// A list text missing from its combo makes findText return -1, which clears that combo's choice.
// Each combo is blocked while set so that OnMakeChanged does not refill the models and serials and
// overwrite the choices being made.
void CalibMrvDlg::ShowValues() {
    for (auto [combo, text] :
         {std::pair{makeCombo_, &listMake_}, std::pair{modelCombo_, &listModel_},
          std::pair{serialCombo_, &listSerial_}}) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(combo->findText(QString::fromStdString(*text)));
    }
    makeEdit_->setText(QString::fromStdString(values_.make));
    modelEdit_->setText(QString::fromStdString(values_.model));
    serialEdit_->setText(QString::fromStdString(values_.serial));
    widthEdit_->setText(QString::number(values_.width));
    heightEdit_->setText(QString::number(values_.height));
    const std::pair<QLineEdit*, double> numbers[] = {
        {focusEdit_, values_.focus}, {cxEdit_, values_.cx}, {cyEdit_, values_.cy},
        {k1Edit_, values_.k1},       {k2Edit_, values_.k2}, {k3Edit_, values_.k3},
        {p1Edit_, values_.p1},       {p2Edit_, values_.p2}};
    for (const auto& [edit, value] : numbers)
        edit->setText(Number(value));
}

// Names are taken as typed, and numbers are parsed into a copy of values_ in the order width,
// height, focus, Cx, Cy, K1, K2, K3, P1, P2. With quiet set, a box that fails keeps its earlier
// value and the call always returns true.
bool CalibMrvDlg::TakeValues(bool quiet) {
    listMake_ = makeCombo_->currentText().toStdString();
    listModel_ = modelCombo_->currentText().toStdString();
    listSerial_ = serialCombo_->currentText().toStdString();
    CalibMrvValues read = values_;
    read.make = makeEdit_->text().toStdString();
    read.model = modelEdit_->text().toStdString();
    read.serial = serialEdit_->text().toStdString();
    // Values up to the first wrong box are taken, as the boxes are read in
    // turn; the refusal names the field's range.
    auto fail = [&](QLineEdit* edit, CalibrationField field) {
        values_ = read;
        platform::ShowMessage(CalibrationRangeMessage(RecordOf(read), field));
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    using F = CalibrationField;
    // Width and height go through ParseInt, so "4000.0" is refused there though it would pass as a
    // double.
    for (auto [edit, field, value] : {std::tuple{widthEdit_, F::Width, &read.width},
                                      std::tuple{heightEdit_, F::Height, &read.height}})
        if (!ParseInt(Trimmed(edit), *value) && !quiet)
            return fail(edit, field);
    const std::tuple<QLineEdit*, F, double*> numbers[] = {
        {focusEdit_, F::Focus, &read.focus}, {cxEdit_, F::Cx, &read.cx}, {cyEdit_, F::Cy, &read.cy},
        {k1Edit_, F::K1, &read.k1},          {k2Edit_, F::K2, &read.k2}, {k3Edit_, F::K3, &read.k3},
        {p1Edit_, F::P1, &read.p1},          {p2Edit_, F::P2, &read.p2}};
    for (const auto& [edit, field, value] : numbers)
        if (!ParseDouble(Trimmed(edit), *value) && !quiet)
            return fail(edit, field);
    values_ = read;
    return true;
}

// Choosing a make refills the models and picks the first, then refills that model's serials and
// picks the first. The model list is set with its signal blocked so that OnModelChanged does not
// refill the serials a second time. No handler is connected to the serial list, so its choice is
// set directly. A make with no models stops after emptying the model list. values_ and the edit
// boxes are not touched.
void CalibMrvDlg::OnMakeChanged() {
    CameraBase* cameras = Cameras();
    if (!cameras)
        return;
    listMake_ = makeCombo_->currentText().toStdString();
    FillList(modelCombo_, cameras->GetModels(listMake_));
    if (modelCombo_->count() == 0)
        return;
    {
        const QSignalBlocker block(modelCombo_);
        modelCombo_->setCurrentIndex(0);
    }
    listModel_ = modelCombo_->currentText().toStdString();
    FillList(serialCombo_, cameras->GetSerials(listMake_, listModel_));
    serialCombo_->setCurrentIndex(serialCombo_->count() > 0 ? 0 : -1);
}

void CalibMrvDlg::OnModelChanged() {
    CameraBase* cameras = Cameras();
    if (!cameras)
        return;
    listMake_ = makeCombo_->currentText().toStdString();
    listModel_ = modelCombo_->currentText().toStdString();
    FillList(serialCombo_, cameras->GetSerials(listMake_, listModel_));
    serialCombo_->setCurrentIndex(serialCombo_->count() > 0 ? 0 : -1);
}

// Without a database from the host, the path is built from the default folder and file name.
void CalibMrvDlg::OnOpenCameraBase() {
    const std::string path = Cameras() ? Cameras()->DatabasePath()
                                       : CameraBase::DefaultFolder() + CameraBase::kDatabaseFile;
    platform::OpenWithDesktop(path);
}

void CalibMrvDlg::OnImportZephyrTxt() {
    const auto path = platform::AskOpenFileName(
        "Открыть файл калибровки камеры из программы 3DF Zephyr", {{"*.txt", "*.txt"}});
    if (path)
        Import(*path, ImportZephyrTxt);
}

void CalibMrvDlg::OnImportZephyrXml() {
    const auto path = platform::AskOpenFileName(
        "Открыть файл xml калибровки камеры из программы 3DF Zephyr", {{"*.xml", "*.xml"}});
    if (path)
        Import(*path, ImportZephyrXml);
}

// import fills values_ in place and reports failure through its return value and error text. The
// quiet take first puts what was typed into values_, so fields the file does not name keep it.
void CalibMrvDlg::Import(const std::string& path, ImportFunction import) {
    // What is typed and not yet taken stays where the file names nothing.
    TakeValues(true);
    std::string error;
    if (!import(path, values_, error)) {
        // Refused whole: the boxes keep what was typed.
        platform::ShowMessage("Не удалось загрузить файл калибровки\n" + path + "\n" + error,
                              platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return;
    }
    ShowValues();
}

// The checks run in this order: the boxes parse, all three names are given, the database accepts
// the names, each value is in its range, a database exists, and it has no camera with these names.
// A missing database ends the call without a message.
void CalibMrvDlg::OnAddCamera() {
    if (!TakeValues())
        return;
    const CalibMrvValues& v = values_;
    if (v.make.empty() || v.model.empty() || v.serial.empty()) {
        platform::ShowMessage("Укажите название камеры");
        return;
    }
    // Names the database could not read back are refused before anything
    // is written.
    const std::string refused = CameraBase::CheckCameraNames(v.make, v.model, v.serial);
    if (!refused.empty()) {
        platform::ShowMessage(refused, platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return;
    }
    // Only values a camera can have go into the database: the first one out
    // of its range is named with the range, and its box gets the focus.
    const CalibrationRecord typed = RecordOf(v);
    CalibrationField field{};
    if (!CalibrationFault(typed, &field).empty()) {
        platform::ShowMessage(CalibrationRangeMessage(typed, field));
        QLineEdit* edit = EditOf(field);
        edit->setFocus();
        edit->selectAll();
        return;
    }
    CameraBase* cameras = Cameras();
    if (!cameras)
        return;
    CalibrationRecord record;
    bool hasMain = false;
    if (cameras->GetCalibration(v.make, v.model, v.serial, record, hasMain)) {
        platform::ShowMessage("Камера с данной маркой, моделью и номером уже есть в базе");
        return;
    }
    // The record filled by the lookup is replaced by the checked values before appending.
    record = typed;
    // A failed write has been reported; the typed camera stays for another try.
    if (!cameras->AppendCamera(v.make, v.model, v.serial, record))
        return;
    host_.CameraAddedToDatabase();
    FillCameraCombos();
    // values_ is cleared only after FillCameraCombos has read its names into the list texts.
    // Clearing it first would leave the lists on the document's camera instead of the one just
    // added.
    values_ = CalibMrvValues{};
    ShowValues();
}
