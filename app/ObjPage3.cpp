#include "app/ObjPage3.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/MainFrame.h"
#include "app/SettingsFields.h"
#include "platform/MessageBox.h"
#include "platform/ui/NumberEdit.h"

namespace {
constexpr const char* kTextHeightRange =
    "Введите число больше 0 (размер текста для экспорта в формат DXF).";
}  // namespace

ObjPage3::ObjPage3(CMainFrame& frame) : frame_(frame) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QString::fromUtf8("Размер текста для экспорта в формат DXF:"), this),
                    0, 0);
    height_ = new QLineEdit(this);
    height_->setObjectName("dxfText");
    height_->setText(settingsfields::ShowDouble(frame.projectData.dxfText));
    grid->addWidget(height_, 0, 1);
    auto* create = new QPushButton(QString::fromUtf8("Создать DXF файл"), this);
    create->setObjectName("createDxf");
    create->setAutoDefault(false);
    grid->addWidget(create, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
    connect(height_, &QLineEdit::editingFinished, this, [this] { ReadTextHeight(); });
    connect(create, &QPushButton::clicked, this, [this] { OnCreateDxf(); });
}

bool ObjPage3::ReadTextHeight(bool quiet) {
    const std::optional<double> v =
        quiet ? numberedit::Value(height_->text()) : numberedit::Read(height_);
    if (!v)
        return false;  // kept for correction
    // A height of zero or below gives way to the one kept, and the user is
    // told the range.
    const bool taken = *v > 0;
    if (taken)
        frame_.projectData.dxfText = *v;
    height_->setText(settingsfields::ShowDouble(frame_.projectData.dxfText));
    if (!taken && !quiet)
        platform::ShowMessage(kTextHeightRange);
    return taken;
}

void ObjPage3::Store() {
    ReadTextHeight(true);
}

void ObjPage3::OnCreateDxf() {
    if (!ReadTextHeight())
        return;
    frame_.OnExportDxf();
}
