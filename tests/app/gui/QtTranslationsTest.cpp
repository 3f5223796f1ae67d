// Qt's own texts read Russian once the program has loaded Qt's translations:
// the context menu of a text field, the standard buttons and the file dialog
// the lot files are chosen in.
#include "app/StartUp.h"
#include "app/gui/FileDialogs.h"
#include "login/gui/ClientLoginForm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace tramelo;

namespace {

QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            texts << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    }
    return texts;
}

// Texts that read English: a word of three Latin letters or more.
QStringList englishTexts(const QStringList &texts)
{
    static const QRegularExpression word(QStringLiteral("\\b[A-Za-z]{3,}\\b"));
    QStringList out;
    for (const QString &t : texts) {
        if (word.match(t).hasMatch())
            out.append(t);
    }
    return out;
}

} // namespace

TEST(QtTranslations, TextFieldMenusAndStandardButtonsReadRussian)
{
    const QString path = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
    // scripts/install-deps.sh installs them: their absence is a missing dependency, not a reason to pass.
    ASSERT_TRUE(QFileInfo::exists(path)) << "Qt's translations are not installed: " << qPrintable(path);
    ASSERT_TRUE(installQtTranslations());
    EXPECT_TRUE(installQtTranslations()); // a second call is harmless

    // A text field of the program's own: the login dialog's user name.
    TfmClientLogin dialog;
    auto *user = dialog.findChild<QLineEdit *>(QStringLiteral("EditLoginByPasswordUserName"));
    ASSERT_TRUE(user);
    user->setText(QStringLiteral("demo"));
    user->selectAll();
    const std::unique_ptr<QMenu> menu(user->createStandardContextMenu());
    const QStringList texts = menuTexts(menu.get());
    for (const char *expected : {"Копировать", "Вставить", "Вырезать", "Удалить", "Выделить всё"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " in: " << qPrintable(texts.join(u'|'));
    for (const char *english : {"Copy", "Paste", "Cut", "Undo", "Redo", "Select All"})
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english;

    const struct {
        QDialogButtonBox::StandardButton button;
        const char *text;
    } buttons[] = {
        {QDialogButtonBox::Close, "Закрыть"},
        {QDialogButtonBox::Cancel, "Отмена"},
        {QDialogButtonBox::Yes, "Да"},
        {QDialogButtonBox::No, "Нет"},
    };
    QMessageBox box;
    QDialogButtonBox buttonBox;
    for (const auto &b : buttons) {
        QPushButton *inBox = box.addButton(QMessageBox::StandardButton(int(b.button)));
        QPushButton *inButtonBox = buttonBox.addButton(b.button);
        EXPECT_EQ(inBox->text().remove(QLatin1Char('&')).toStdString(), b.text);
        EXPECT_EQ(inButtonBox->text().remove(QLatin1Char('&')).toStdString(), b.text);
    }
}

TEST(QtTranslations, TheFileDialogReadsRussian)
{
    ASSERT_TRUE(installQtTranslations());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("lots")));
    QFile csv(dir.filePath(QStringLiteral("lots.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("lot;name_good\r\n");
    csv.close();

    // The dialog the lot-file commands open, in its detail view.
    const std::unique_ptr<QFileDialog> dialog(makeFileDialog(nullptr, FileDialogMode::Open,
                                                             QStringLiteral("Загрузить лоты из файла"), dir.path(),
                                                             QStringLiteral("Файлы CSV (*.csv);;Все файлы (*)")));
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    auto *files = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_TRUE(files);
    QTRY_COMPARE(files->model()->rowCount(files->rootIndex()), 2);

    QStringList texts;
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(dialog.get()))
            continue;
        texts << w->toolTip() << w->whatsThis();
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << button->text();
        if (auto *box = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
        }
        for (QAction *a : w->actions())
            texts << a->text() << a->toolTip();
    }
    // The columns and what they say of a folder and a file.
    const QAbstractItemModel *model = files->model();
    for (int c = 0; c < model->columnCount(files->rootIndex()); ++c) {
        texts << model->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < model->rowCount(files->rootIndex()); ++r)
            texts << model->index(r, c, files->rootIndex()).data().toString();
    }
    // The user's own names, patterns and folders are not Qt's texts.
    texts.removeIf([&dir](const QString &t) {
        return t.isEmpty() || t.contains(QStringLiteral("csv"), Qt::CaseInsensitive) || t == QStringLiteral("lots")
               || dir.path().startsWith(t);
    });
    EXPECT_EQ(englishTexts(texts), QStringList()) << qPrintable(texts.join(u'|'));
    // A folder is a folder, a date reads the Russian way.
    EXPECT_TRUE(texts.contains(QStringLiteral("Папка"))) << qPrintable(texts.join(u'|'));
}
