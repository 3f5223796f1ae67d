#pragma once

#include <QWidget>

class QTextBrowser;

namespace tramelo {

// The user's guide in a window of its own beside the main window: the HTML
// pages shown in a text browser, links within them followed there, links to
// the web opened by the desktop's browser.
class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget *parent = nullptr);

    // Shows the page (a local HTML file); false when it cannot be read.
    bool showPage(const QString &path);
    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};

} // namespace tramelo
