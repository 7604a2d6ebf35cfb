/*
 * Loads the per-user notes template, seeds it from the installed copy, and runs the notes dialog.
 * The constructor builds the editor and print button, then fills the editor from the document's
 * notes, or from the template when they are empty. Closing by the window button or Esc copies the
 * text back to the document, hides the window and resets the frame's mode. OnFinish copies the
 * text only if no close has done so already, guarded by closing_.
 */
#include "app/TextDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "app/MainFrame.h"
#include "platform/FileIO.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/TextFile.h"
#include "platform/ui/QtPrintDialog.h"

namespace {

constexpr const char* kTemplate = "report.txt";

// Plain concatenation: no separator is inserted before "source/".
std::string UserTemplatePath() {
    return platform::UserDataFolder() + "source/" + kTemplate;
}

}  // namespace

std::string LoadNotesTemplate() {
    const std::string path = UserTemplatePath();
    std::string bytes, error;
    // The read is capped at kMaxNotesTemplateBytes; on failure error holds the reason.
    if (!platform::ReadFileBytes(path, bytes, platform::kMaxNotesTemplateBytes, &error)) {
        // No template is no fault; one that is there but cannot be taken is told.
        struct stat st {};
        // lstat tells a missing file (silent, empty result) from one that exists but cannot be
        // read (warning, empty result); a symlink counts as existing.
        if (::lstat(path.c_str(), &st) == 0)
            platform::ShowMessage("Шаблон заметок не загружен.\n" + error, platform::MsgButtons::Ok,
                                  platform::MsgIcon::Warning);
        return {};
    }
    // The Windows version's templates are in Windows-1251; one written by an
    // editor here is in UTF-8.
    std::string text;
    if (!platform::DecodeTextFile(bytes, text)) {
        platform::ShowMessage("Шаблон заметок не загружен.\n" + platform::NotATextMessage(path),
                              platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        return {};
    }
    std::string notes;
    std::string_view rest = text;
    // Each line, with a trailing CR removed, is appended with "\n". E.g. "a\r\nb" gives "a\n" and
    // then "b\n". Text ending in "\n" gets no extra empty line, and empty text gives empty notes.
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A template written on Windows ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        notes.append(line);
        notes += '\n';
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return notes;
}

bool SeedNotesTemplate() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string user = UserTemplatePath();
    // A template the user already has is never overwritten; if exists fails, ec is set and the
    // copy is attempted.
    if (fs::exists(fs::path(user), ec))
        return true;
    std::string bytes;
    if (!platform::ReadFileBytes(platform::DataFolder() + kTemplate, bytes,
                                 platform::kMaxNotesTemplateBytes))
        return false;
    // A failure to create the folder is swallowed here and shows up as the write's failure.
    fs::create_directories(fs::path(user).parent_path(), ec);
    return platform::WriteFileAtomic(user, bytes);
}

TextDlg::TextDlg(CMainFrame& frame) : QDialog(&frame), frame_(frame) {
    setWindowTitle(QString::fromUtf8("Заметки"));
    edit_ = new QTextEdit(this);
    edit_->setObjectName("1100");
    // Pasted rich text goes in as plain text.
    edit_->setAcceptRichText(false);
    // Times New Roman, 15 points, black.
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(15);
    edit_->setFont(font);
    edit_->setTextColor(Qt::black);
    printButton_ = new QPushButton(QString::fromUtf8("Печать"), this);
    printButton_->setObjectName("1015");
    // Kept from becoming the dialog's default button, so Return does not print.
    printButton_->setAutoDefault(false);
    connect(printButton_, &QPushButton::clicked, this, [this] { OnPrintNotes(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(printButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_, 1);
    layout->addLayout(buttons);
    resize(820, 600);
    OnInitDialog();
}

void TextDlg::OnInitDialog() {
    closing_ = false;
    std::string& notes = frame_.projectData.notes;
    // The template is written straight into the document's notes, before the window ever closes.
    if (notes.empty())
        notes = LoadNotesTemplate();
    edit_->setPlainText(QString::fromStdString(notes));
}

void TextDlg::OnClose() {
    // Set before ResetMode, which runs OnFinish, so the text is stored only once.
    closing_ = true;
    frame_.projectData.notes = edit_->toPlainText().toStdString();
    hide();
    frame_.ResetMode(false);
}

void TextDlg::OnFinish() {
    if (closing_)
        return;
    closing_ = true;
    frame_.projectData.notes = edit_->toPlainText().toStdString();
}

void TextDlg::closeEvent(QCloseEvent* event) {
    // Accepted, the window is hidden by OnClose rather than destroyed.
    event->accept();
    OnClose();
}

void TextDlg::reject() {
    // Esc takes the same route as the window's close button.
    OnClose();
}

void TextDlg::OnPrintNotes() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("text"));
    // Cancelled printer dialog: nothing is printed.
    if (!platform::AskPrinter(printer, this))
        return;
    // Every page, as far as the notes reach.
    edit_->print(&printer);
}
