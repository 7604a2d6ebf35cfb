#include "app/ObjPage3.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/MainFrame.h"
#include "app/SettingsFields.h"
#include "model/SettingsLimits.h"
#include "platform/MessageBox.h"

namespace {
// A height in metres, as the Plan's other sizes: above zero and within the
// scene's bound, which a reader of single-precision numbers also holds.
const settingsfields::Range kTextHeightRange{settingslimits::kDxfText,
                                             "размер текста для экспорта в формат DXF", " м"};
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
    // A click leaves the keyboard in the field: the button itself takes the
    // typed height, and does nothing when it refuses it.
    create->setFocusPolicy(Qt::TabFocus);
    grid->addWidget(create, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
    connect(height_, &QLineEdit::editingFinished, this, [this] { ReadTextHeight(); });
    connect(create, &QPushButton::clicked, this, [this] { OnCreateDxf(); });
}

bool ObjPage3::ReadTextHeight() {
    return settingsfields::TakeTyped(height_, kTextHeightRange, frame_.projectData.dxfText);
}

void ObjPage3::Store() {
    ReadTextHeight();
}

void ObjPage3::OnCreateDxf() {
    if (!ReadTextHeight())
        return;
    frame_.OnExportDxf();
}
