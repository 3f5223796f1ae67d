/*
 * Read-only text view that finds links in the text it is given, formats them as anchors and
 * reports clicks by the link's text instead of navigating. Each anchor's target is its index in
 * m_links, and the click handler maps that index back to the text. For this reason, clearText
 * resets the document and the list together.
 */
#include "discovery/gui/RichEditURL.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

namespace tramelo {

TRichEditURL::TRichEditURL(QWidget *parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    // Link opening is off, so a click only emits OnURLClick.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // The anchor's target is the link's index; the text is what is reported.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        bool ok = false;
        const int index = url.toString().toInt(&ok);
        // A target that does not parse to a known index is ignored.
        if (ok && index >= 0 && index < m_links.size())
            emit OnURLClick(this, m_links.at(index));
    });
}

void TRichEditURL::clearText()
{
    clear();
    m_links.clear();
    m_empty = true;
}

void TRichEditURL::appendLine(const QString &text, int boldChars)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // A block break goes before every line except the first, so there is no empty first paragraph;
    // m_empty tracks this since the last clearText.
    if (!m_empty)
        cursor.insertBlock();
    m_empty = false;
    // Clamped to the text length: boldChars 10 on a six-character line makes all six bold and
    // leaves the rest empty.
    const int bold = qBound(0, boldChars, int(text.size()));
    if (bold > 0)
        insertText(cursor, text.left(bold), true);
    insertText(cursor, text.mid(bold), false);
}

void TRichEditURL::insertText(QTextCursor &cursor, const QString &text, bool bold)
{
    static const QRegularExpression link(
        QStringLiteral("(?:https?://|ftp://|mailto:|www\\.)[^\\s<>\"]+"), QRegularExpression::CaseInsensitiveOption);
    QTextCharFormat plain;
    plain.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    qsizetype at = 0;
    auto it = link.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString url = m.captured(0);
        // Closing punctuation after a link belongs to the sentence.
        while (!url.isEmpty() && QStringLiteral(".,;:!?)").contains(url.back()))
            url.chop(1);
        // If nothing is left, at stays put and the matched text is written as plain text with the
        // following segment.
        if (url.isEmpty())
            continue;
        cursor.insertText(text.mid(at, m.capturedStart() - at), plain);
        QTextCharFormat anchor = plain;
        anchor.setAnchor(true);
        // The anchor copies the plain format, so a link inside a bold prefix stays bold.
        anchor.setAnchorHref(QString::number(m_links.size()));
        anchor.setFontUnderline(true);
        anchor.setForeground(palette().link());
        cursor.insertText(url, anchor);
        m_links.append(url);
        at = m.capturedStart() + url.size();
    }
    cursor.insertText(text.mid(at), plain);
}

} // namespace tramelo
