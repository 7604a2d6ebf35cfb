#include "fragments/ui/FragSetDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "fragments/BmpRectFrag.h"
#include "fragments/FragmentLibrary.h"
#include "fragments/ui/FragShowDlg.h"
#include "host/DialogHost.h"
#include "host/HostView.h"
#include "model/MainFrameState.h"
#include "model/ManagPlan.h"
#include "model/NumberFormat.h"
#include "model/PlanManagers.h"
#include "model/Settings.h"
#include "platform/MessageBox.h"

namespace {

FragSetDlg* g_instance = nullptr;

constexpr int kPathRole = Qt::UserRole;          // the file or folder, full path
constexpr int kRelativeRole = Qt::UserRole + 1;  // the same from the library folder
constexpr int kFolderRole = Qt::UserRole + 2;    // true for a folder, wherever it lies

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// A fragment file is listed by its name alone, as the user reads it: the
// ending every one of them has says nothing.
QString ShownFileName(const QString& name) {
    static const QString kEnding = QStringLiteral(".frag");
    return name.size() > kEnding.size() && name.endsWith(kEnding, Qt::CaseInsensitive)
               ? name.chopped(kEnding.size())
               : name;
}

// The library's names are read whole: a long one wraps within the tree's
// width, its row as high as the lines need.
class FragmentTree : public QTreeWidget {
public:
    explicit FragmentTree(QWidget* parent) : QTreeWidget(parent) {
        setHeaderHidden(true);
        setWordWrap(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setItemDelegate(new WrappedNames(this));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTreeWidget::resizeEvent(event);
        doItemsLayout();  // the rows' heights follow the new width
    }

private:
    // The tree asks its rows' heights without the width they get: the
    // delegate gives it, the column less the item's indentation.
    class WrappedNames : public QStyledItemDelegate {
    public:
        explicit WrappedNames(FragmentTree* tree) : QStyledItemDelegate(tree), tree_(tree) {}
        QSize sizeHint(const QStyleOptionViewItem& option,
                       const QModelIndex& index) const override {
            int depth = tree_->rootIsDecorated() ? 1 : 0;
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
                ++depth;
            QStyleOptionViewItem o(option);
            o.rect =
                QRect(0, 0, std::max(1, tree_->viewport()->width() - depth * tree_->indentation()),
                      std::max(1, option.rect.height()));
            return QStyledItemDelegate::sizeHint(o, index);
        }

    private:
        FragmentTree* tree_;
    };
};

std::string Utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

FragSetDlg* FragSetDlgInstance() {
    return g_instance;
}

FragSetDlg::FragSetDlg(DialogHost& host) : ToolDialog(host) {
    setWindowTitle(QStringLiteral("Фрагмент"));
    tabs = new QTabWidget(this);
    tabs->setObjectName("1043");
    preview_ = new FragShowDlg(tabs);
    tabs->addTab(preview_, QStringLiteral("Просмотр"));
    preview_->onCursorText = [this](const std::string& text) { cursorLabel->setText(Text(text)); };

    tree = new FragmentTree(this);
    tree->setObjectName("1106");
    tree->setMinimumWidth(280);

    cursorLabel = new QLabel(this);
    cursorLabel->setObjectName("1108");
    lengthLabel = new QLabel(QStringLiteral("Длина"), this);
    lengthLabel->setObjectName("1113");

    createButton = new QPushButton(QStringLiteral("Создать фрагмент"), this);
    createButton->setObjectName("10270");
    fitButton = new QPushButton(QStringLiteral("Под разм.окна"), this);
    fitButton->setObjectName("1025");
    placeButton = new QPushButton(QStringLiteral("Установить фрагмент"), this);
    placeButton->setObjectName("1107");
    cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName("1111");
    for (QPushButton* b : {createButton, fitButton, placeButton, cancelButton})
        b->setAutoDefault(false);

    noRotateCheck = new QCheckBox(QStringLiteral("Не вращать фрагмент(для бланков)"), this);
    noRotateCheck->setObjectName("10248");
    scalingCheck = new QCheckBox(QStringLiteral("Масштабирование(клав. + -) "), this);
    scalingCheck->setObjectName("10244");
    scaleXCheck = new QCheckBox(QStringLiteral("X"), this);
    scaleXCheck->setObjectName("10378");
    scaleYCheck = new QCheckBox(QStringLiteral("Y"), this);
    scaleYCheck->setObjectName("10379");

    auto* labels = new QHBoxLayout;
    labels->addWidget(cursorLabel, 1);
    labels->addWidget(lengthLabel);
    auto* left = new QVBoxLayout;
    left->addWidget(tabs, 1);
    left->addLayout(labels);
    auto* upper = new QHBoxLayout;
    upper->addLayout(left, 1);
    upper->addWidget(tree);
    auto* scaling = new QHBoxLayout;
    scaling->addWidget(scalingCheck);
    scaling->addWidget(scaleXCheck);
    scaling->addWidget(scaleYCheck);
    scaling->addStretch();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {createButton, fitButton, placeButton, cancelButton})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(upper, 1);
    layout->addWidget(noRotateCheck);
    layout->addLayout(scaling);
    layout->addLayout(buttons);

    FillTree();
    ProjectSettings& data = host_.DocumentSettings();
    noRotateCheck->setChecked(data.iFragNoRotate != 0);
    scalingCheck->setChecked(data.iFragScaling != 0);
    // Each opening stretches both ways again.
    data.iFragScaleX = data.iFragScaleY = 1;
    scaleXCheck->setChecked(true);
    scaleYCheck->setChecked(true);
    scaleXCheck->setEnabled(scalingCheck->isChecked());
    scaleYCheck->setEnabled(scalingCheck->isChecked());

    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnItemChosen(item); });
    connect(placeButton, &QPushButton::clicked, this, [this] { OnPlaceFragment(); });
    connect(createButton, &QPushButton::clicked, this, [this] { OnCreateFragment(); });
    connect(fitButton, &QPushButton::clicked, this, [this] { OnFitToWindow(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { OnCancelPlacing(); });
    for (QCheckBox* c : {noRotateCheck, scalingCheck, scaleXCheck, scaleYCheck})
        connect(c, &QCheckBox::toggled, this, [this] { ReadChecks(); });
    resize(720, 480);
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    g_instance = this;
}

FragSetDlg::~FragSetDlg() {
    if (g_instance == this)
        g_instance = nullptr;
}

void FragSetDlg::FillTree() {
    tree->clear();
    openFolders_.clear();
    const std::string installed = fragments::InstalledLibraryFolder();
    const std::string user = fragments::UserLibraryFolder();
    for (const std::string& library : fragments::LibraryFolders()) {
        auto* root = new QTreeWidgetItem(tree);
        root->setText(0, library == user && library != installed
                             ? QStringLiteral("Мои фрагменты")
                             : QStringLiteral("Библиотека программы"));
        root->setData(0, kPathRole, Text(library));
        root->setData(0, kRelativeRole, QString());
        root->setData(0, kFolderRole, true);
        root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        FillFolder(root, library, "");
        root->setExpanded(true);
    }
}

void FragSetDlg::FillFolder(QTreeWidgetItem* parent, const std::string& library,
                            const std::string& relative) {
    namespace fs = std::filesystem;
    // Every folder shows its content, also one reached through a link, and
    // however many links lead to it; only a link back to a folder being
    // listed above it shows nothing, or the listing would not end.
    struct stat st {};
    if (::stat((library + relative).c_str(), &st) != 0)
        return;
    const std::pair<unsigned long long, unsigned long long> folderId{
        static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    if (!openFolders_.insert(folderId).second)
        return;
    std::error_code ec;
    fs::directory_iterator it(fs::u8path(library + relative), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = Utf8(it->path().filename());
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        // Only what can be opened is listed: folders and regular files, links
        // followed; dangling links, loops, pipes and devices are left out.
        std::error_code typeError;
        const fs::file_status status = it->status(typeError);
        const bool folder = !typeError && fs::is_directory(status);
        if (!folder && (typeError || !fs::is_regular_file(status)))
            continue;
        // Directly in the library any file is listed; deeper down only
        // fragment files (or whatever lies in a folder named like one).
        if (!folder && !relative.empty() && rel.find(".frag") == std::string::npos)
            continue;
        auto* item = new QTreeWidgetItem(parent);
        item->setText(0, folder ? Text(name) : ShownFileName(Text(name)));
        item->setToolTip(0, item->text(0));
        item->setData(0, kPathRole, Text(library + rel));
        item->setData(0, kRelativeRole, Text(rel));
        item->setData(0, kFolderRole, folder);
        // A folder looks like one whatever its name says, and so does a link
        // to one, even one that leads back up and lists nothing.
        std::error_code linkError;
        const bool link = it->is_symlink(linkError);
        item->setIcon(0, style()->standardIcon(
                             folder ? (link ? QStyle::SP_DirLinkIcon : QStyle::SP_DirIcon)
                                    : (link ? QStyle::SP_FileLinkIcon : QStyle::SP_FileIcon)));
        if (folder)
            FillFolder(item, library, rel);
    }
    openFolders_.erase(folderId);
}

std::string FragSetDlg::ItemPath(const QTreeWidgetItem* item) {
    if (!item)
        return {};
    const std::string path = item->data(0, kPathRole).toString().toStdString();
    return fragments::NotAFileReason(path).empty() ? path : std::string();
}

void FragSetDlg::OnItemChosen(QTreeWidgetItem* item) {
    if (!item)
        return;
    const std::string relative = item->data(0, kRelativeRole).toString().toStdString();
    // Folders are no fragments, whatever their names: the preview stays, as
    // it does for a file whose path does not say "frag".
    if (item->data(0, kFolderRole).toBool() || relative.find("frag") == std::string::npos)
        return;
    // What the tree listed may have changed since: a file that cannot be
    // opened now is named with the reason, never read (a pipe would block).
    const std::string path = item->data(0, kPathRole).toString().toStdString();
    if (const std::string why = fragments::NotAFileReason(path); !why.empty()) {
        platform::ShowMessage("Не удалось прочитать файл фрагмента \"" + path + "\": " + why + ".");
        return;
    }
    preview_->LoadFragment(path);
    ShowLength(preview_->Manager().GetFragmentLength());
}

void FragSetDlg::ShowLength(double lengthMm) {
    lengthLabel->setText(QStringLiteral("Длина: ") + Text(FormatFixed(lengthMm, 0)) +
                         QStringLiteral(" мм"));
}

void FragSetDlg::ReadChecks() {
    ProjectSettings& data = host_.DocumentSettings();
    data.iFragNoRotate = noRotateCheck->isChecked() ? 1 : 0;
    data.iFragScaling = scalingCheck->isChecked() ? 1 : 0;
    data.iFragScaleX = scaleXCheck->isChecked() ? 1 : 0;
    data.iFragScaleY = scaleYCheck->isChecked() ? 1 : 0;
    scaleXCheck->setEnabled(scalingCheck->isChecked());
    scaleYCheck->setEnabled(scalingCheck->isChecked());
}

bool FragSetDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool plus = key == Qt::Key_Plus || key == Qt::Key_Equal;
        if ((plus || key == Qt::Key_Minus) &&
            StepFragmentScale(host_.Plans().Shown(), FrameState().iMode, plus)) {
            host_.RedrawView(ViewId::Plan);
            if (auto* waiting = dynamic_cast<BmpRectFrag*>(host_.Plans().Shown().placedShape))
                ShowLength(waiting->GetLengthMm());
            return true;
        }
    }
    return ToolDialog::eventFilter(watched, event);
}

void FragSetDlg::OnPlaceFragment() {
    BmpRectFrag* copy = preview_->CloneAnchoredFragment();
    if (!copy)
        return;
    HostView* plan = host_.ViewOf(ViewId::Plan);
    if (!plan || !plan->StartPlacingPicture(copy)) {
        delete copy;
        return;
    }
    ShowLength(copy->GetLengthMm());
}

void FragSetDlg::OnCreateFragment() {
    host_.OnCreateFragment();
}

void FragSetDlg::OnFitToWindow() {
    preview_->FitToWindow();
}

void FragSetDlg::OnCancelPlacing() {
    if (HostView* plan = host_.ViewOf(ViewId::Plan))
        plan->LeaveCurrentTool();
}
