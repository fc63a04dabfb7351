/*
 * Wraps the file and print dialogs. ChooseSaveFile and ChooseOpenFile share Run, which differs
 * between them only in accept mode and file mode; both return an empty string when the user
 * cancels. SetUpPrinter edits the given printer in place and reports whether the dialog was
 * accepted.
 */
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "ui/common/AppContext.hpp"

namespace ui {
namespace {

// "PDF files (*.pdf)|*.pdf" -> "PDF files (*.pdf)": Qt names the patterns inside the text.
QString NameFilter(const QString& filter) {
    const auto bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) return filter;
    const QString description = filter.left(bar);
    const QString pattern = filter.mid(bar + 1);
    // When the description already names the pattern, it is used as it is; otherwise "Text|*.txt"
    // becomes "Text (*.txt)".
    return description.contains(pattern) ? description : description + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

QString Run(QWidget* owner, const FileChoice& choice, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(NameFilter(choice.filter));
    dialog.setDefaultSuffix(choice.defaultSuffix);
    dialog.selectFile(QString());
    // A dialog accepted with no selected file also yields an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString ChooseSaveFile(QWidget* owner, const FileChoice& choice) { return Run(owner, choice, QFileDialog::AcceptSave); }

QString ChooseOpenFile(QWidget* owner, const FileChoice& choice) { return Run(owner, choice, QFileDialog::AcceptOpen); }

bool SetUpPrinter(QWidget* owner, QPrinter& printer) {
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace ui
