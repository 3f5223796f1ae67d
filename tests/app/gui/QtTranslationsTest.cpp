// Qt's own texts read Russian once the program has loaded Qt's translations:
// the context menu of a text field and the standard buttons.
#include "app/StartUp.h"
#include "login/gui/ClientLoginForm.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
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
