/*
 * Wraps a Qt file dialog and adds a button whose menu offers files listed in the settings. The
 * constructor reads the name and path pairs once into two parallel lists; BuildMenu turns an index
 * into a command number, and the click handler turns it back into an index for ChooseEntry. Both
 * ways of picking end in m_path: ChooseEntry sets it before closing the dialog, and DoModal takes
 * the dialog's own selection when it is empty.
 */
#include "dialogs/FileDialogTmpl.h"

#include "controls/FileDialogs.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>

namespace {

constexpr unsigned kTextLibrary = 10514;
constexpr unsigned kTextNoneInstalled = 10515;
const QString kSection = QStringLiteral("ClipShows");

// "Description (*.ovk)|*.ovk||" -> Qt name filters.
QStringList NameFilters(const QString& filter)
{
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // "Shows (*.ovk)|*.ovk||" splits into four parts; the pair at 0 gives a filter and the empty
    // pair at 2 is skipped below.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (description.isEmpty() || patterns.isEmpty())
            continue;
        // Qt reads the patterns from the parentheses, so a description without any gets them
        // appended: "Shows" with "*.ovk" becomes "Shows (*.ovk)".
        filters << (description.contains(QLatin1Char('(')) ? description
                                                           : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

} // namespace

CFileDialogTmpl::CFileDialogTmpl(const QString& filter, QWidget* parent)
    : m_dialog(std::make_unique<QFileDialog>(parent))
{
    for (const QString& name : GetProfileValueNames(kSection)) {
        const QString file = GetProfileString(kSection, name);
        // A name without a file is left out of both lists, which keeps their indexes matched.
        if (file.isEmpty())
            continue;
        m_names << name;
        m_files << file;
    }
    // The layout and button box used below belong to Qt's own widget dialog, so the native one
    // must be ruled out first.
    m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->setFileMode(QFileDialog::ExistingFile);
    m_dialog->setNameFilters(NameFilters(filter));

    m_library = new QPushButton(LoadUiText(kTextLibrary), m_dialog.get());
    m_library->setObjectName(QString::number(kIdLibrary));
    m_library->setAutoDefault(false);
    // Under the dialog's own buttons, as wide as Cancel.
    if (auto* grid = qobject_cast<QGridLayout*>(m_dialog->layout())) {
        auto* box = m_dialog->findChild<QDialogButtonBox*>();
        int row = grid->rowCount();
        int column = grid->columnCount() - 1;
        if (box) {
            const int index = grid->indexOf(box);
            int rowSpan = 1, columnSpan = 1;
            if (index >= 0)
                grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            // The first row below the box: a box at row 2 spanning 2 rows puts the button in row
            // 4.
            row += rowSpan;
            if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
                m_library->setMinimumWidth(cancel->sizeHint().width());
        }
        grid->addWidget(m_library, row, column, Qt::AlignRight);
    }
    QObject::connect(m_library, &QPushButton::clicked, m_dialog.get(), [this] {
        std::unique_ptr<QMenu> menu = BuildMenu();
        QAction* chosen = menu->exec(m_library->mapToGlobal(m_library->rect().bottomLeft()));
        // A dismissed menu returns null, and the greyed entry carries 0, below the first command.
        if (chosen && chosen->data().toInt() >= kFirstCommand)
            ChooseEntry(chosen->data().toInt() - kFirstCommand);
    });
}

CFileDialogTmpl::~CFileDialogTmpl() = default;

QString CFileDialogTmpl::FileOf(const QString& name) const
{
    // The match is exact and case-sensitive; of duplicate names the first one counts.
    const qsizetype at = m_names.indexOf(name);
    return at >= 0 ? m_files[at] : QString();
}

std::unique_ptr<QMenu> CFileDialogTmpl::BuildMenu() const
{
    auto menu = std::make_unique<QMenu>();
    if (m_names.isEmpty()) {
        QAction* none = menu->addAction(LoadUiText(kTextNoneInstalled));
        none->setEnabled(false);
        none->setData(0);
        return menu;
    }
    for (qsizetype i = 0; i < m_names.size(); ++i)
        menu->addAction(m_names[i])->setData(kFirstCommand + int(i));
    return menu;
}

bool CFileDialogTmpl::ChooseEntry(int index)
{
    if (index < 0 || index >= m_names.size())
        return false;
    const QString file = m_files[index];
    if (!QFileInfo(file).isFile())
        return false;
    m_dialog->selectFile(file);
    m_path = file;
    // QFileDialog makes done() protected, so it is called through QDialog; being virtual, it still
    // runs QFileDialog's version.
    static_cast<QDialog*>(m_dialog.get())->done(QDialog::Accepted);
    return true;
}

int CFileDialogTmpl::DoModal()
{
    const int result = controls::RunFileDialog(*m_dialog);
    // A path set by ChooseEntry is kept; value(0) yields an empty string if nothing is selected.
    if (result == QDialog::Accepted && m_path.isEmpty())
        m_path = m_dialog->selectedFiles().value(0);
    return result;
}
