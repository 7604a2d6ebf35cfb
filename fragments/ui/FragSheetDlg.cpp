#include "fragments/ui/FragSheetDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vector>

#include "fragments/FragmentLibrary.h"
#include "fragments/ui/FragPage1Dlg.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/NumberEdit.h"

namespace {

// The fragment's sides are lengths in the scene.
constexpr numberedit::Rules kSideRules{.comma = true, .length = numberedit::Length::Millimetres};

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
    page_->LoadPicture();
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
    // Where and under which name is the user's choice; the user's library
    // is offered, where the library dialog lists it. The dialog asks before
    // it lets an existing file be replaced.
    const std::optional<std::string> path =
        platform::AskSaveFileName("Сохранение файла фрагмента", {{"*.frag", "*.frag"}},
                                  fragments::UserLibraryFolder(), "frag", page_->PictureName());
    if (!path || path->empty())
        return false;
    return page_->SaveFragment(length, defaultWidth ? 0 : width, *path);
}
