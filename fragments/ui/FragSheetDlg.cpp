#include "fragments/ui/FragSheetDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "fragments/FragmentLibrary.h"
#include "fragments/ui/FragPage1Dlg.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "platform/ui/NumberEdit.h"

namespace {

// The fragment's sides are lengths in the scene.
constexpr numberedit::Rules kSideRules{.comma = true, .length = numberedit::Length::Millimetres};

bool EndsWithFrag(const std::string& name) {
    if (name.size() < 5)
        return false;
    std::string tail = name.substr(name.size() - 5);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".frag";
}

}  // namespace

FragSheetDlg::FragSheetDlg(DialogHost& host) : ToolDialog(host) {
    setWindowTitle(QStringLiteral("Создание фрагмента"));
    tabs = new QTabWidget(this);
    tabs->setObjectName("1088");
    page_ = new FragPage1Dlg(tabs);
    tabs->addTab(page_, QStringLiteral("Рисунок"));

    lengthEdit = new QLineEdit(QStringLiteral("0"), this);
    lengthEdit->setObjectName("1109");
    defaultWidthCheck = new QCheckBox(QStringLiteral("Ширина по умолчанию"), this);
    defaultWidthCheck->setObjectName("10245");
    defaultWidthCheck->setChecked(true);
    widthEdit = new QLineEdit(QStringLiteral("0"), this);
    widthEdit->setObjectName("10271");
    widthEdit->setEnabled(false);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName("fragmentName");
    loadButton = new QPushButton(QStringLiteral("Загрузить рисунок"), this);
    loadButton->setObjectName("1032");
    saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    saveButton->setObjectName("1110");
    for (QPushButton* b : {loadButton, saveButton})
        b->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Длина, мм"), lengthEdit);
    form->addRow(defaultWidthCheck);
    form->addRow(QStringLiteral("Ширина, мм"), widthEdit);
    form->addRow(QStringLiteral("Имя файла"), nameEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(loadButton);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(loadButton, &QPushButton::clicked, this, [this] { OnLoadPicture(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(defaultWidthCheck, &QCheckBox::toggled, this, [this] { OnDefaultWidth(); });
    resize(560, 520);
}

void FragSheetDlg::ReadFields() {
    // Quietly: saving says what is wrong with a text.
    length = numberedit::Value(lengthEdit->text(), kSideRules).value_or(length);
    width = numberedit::Value(widthEdit->text(), kSideRules).value_or(width);
}

void FragSheetDlg::OnLoadPicture() {
    if (page_->LoadPicture())
        nameEdit->setText(QString::fromStdString(page_->PictureName()));
}

void FragSheetDlg::OnDefaultWidth() {
    ReadFields();
    if (defaultWidthCheck->isChecked()) {
        widthEdit->setEnabled(false);
        width = 0;
        widthEdit->setText(QStringLiteral("0"));
    } else {
        widthEdit->setEnabled(true);
    }
}

std::string FragSheetDlg::TargetPath(const std::string& folder, const std::string& name,
                                     std::string& error) {
    std::string n = QString::fromStdString(name).trimmed().toStdString();
    if (n.empty()) {
        error = "Укажите имя файла фрагмента";
        return {};
    }
    // The fragment goes into the library folder itself, never elsewhere.
    if (n.find_first_of("/\\") != std::string::npos || n.find("..") != std::string::npos ||
        n.find('\0') != std::string::npos) {
        error = "Имя файла фрагмента не может содержать символы «/», «\\» и «..»";
        return {};
    }
    if (folder.empty()) {
        error = "Не удалось создать папку с фрагментами";
        return {};
    }
    if (!EndsWithFrag(n))
        n += ".frag";
    return folder + n;
}

bool FragSheetDlg::OnSave() {
    if (!page_->HasPicture()) {
        platform::ShowMessage("Выберите файл рисунка");
        return false;
    }
    std::vector<numberedit::Field> sides{{lengthEdit, &length, kSideRules}};
    if (widthEdit->isEnabled())
        sides.push_back({widthEdit, &width, kSideRules});
    if (!numberedit::Take(sides))
        return false;
    if (!(length > 0)) {
        platform::ShowMessage("Укажите длину фрагмента");
        return false;
    }
    const bool defaultWidth = defaultWidthCheck->isChecked();
    if (!defaultWidth && !(width > 0)) {
        platform::ShowMessage("Укажите ширину фрагмента");
        return false;
    }
    std::string error;
    const std::string path =
        TargetPath(fragments::UserLibraryFolder(), nameEdit->text().toStdString(), error);
    if (path.empty()) {
        platform::ShowMessage(error);
        return false;
    }
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::u8path(path), ec) &&
        platform::ShowMessage("Фрагмент " + path + " уже есть. Заменить его?",
                              platform::MsgButtons::YesNo,
                              platform::MsgIcon::Question) != platform::MsgResult::Yes)
        return false;
    const bool saved = page_->SaveFragment(length, defaultWidth ? 0 : width, path);
    if (saved)
        nameEdit->clear();
    return saved;
}
