#pragma once

#include <QTextBrowser>

namespace tramelo {

// A read-only rich text box that turns the links in its text (http, https,
// ftp, www., mailto:) into clickable links and reports a left click on one
// through OnURLClick with the link's text; it opens nothing itself.
class TRichEditURL : public QTextBrowser {
    Q_OBJECT
public:
    explicit TRichEditURL(QWidget *parent = nullptr);

    // Appends a line; its first boldChars characters are bold.
    void appendLine(const QString &text, int boldChars = 0);
    void clearText();
    // Texts of the links found so far, in order.
    const QStringList &links() const { return m_links; }

signals:
    void OnURLClick(QObject *sender, const QString &linkText);

private:
    void insertText(QTextCursor &cursor, const QString &text, bool bold);

    QStringList m_links;
    bool m_empty = true;
};

} // namespace tramelo
