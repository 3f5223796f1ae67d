/*
 * Runs path discovery through a user interface object installed process-wide with setRovianUi.
 * TRovian::Execute fills the connection dialog's arguments from its settings, and the dialog
 * returns menu and paths texts. The user picks a menu entry when there are several, and the chosen
 * entry's caption and paths are stored. The answer texts are line-aligned: line i of the paths
 * text belongs to menu entry i, with tab-separated paths inside it. Execute throws unless a user
 * interface is installed.
 */
#include "discovery/Rovian.h"

namespace tramelo {

namespace {

// Not owned; setRovianUi only stores the pointer, and the caller keeps the object alive.
RovianUi *g_ui = nullptr;

QString discoveryAddress(const char *hostAndPort)
{
    return QStringLiteral("http://%1/scripts/RovianSrv.dll").arg(QLatin1String(hostAndPort));
}

} // namespace

void setRovianUi(RovianUi *ui)
{
    g_ui = ui;
}

RovianUi *rovianUi()
{
    return g_ui;
}

// CR, LF and CRLF each end a line. For example, "a\r\nb\n\nc" gives "a", "b", "" and "c". A
// trailing break adds no empty line, and an empty text gives an empty list.
QStringList textToLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = ++i;
            continue;
        }
        ++i;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString linesToText(const QStringList &lines)
{
    QString text;
    // Every line, the last included, ends in CRLF, so textToLines reads the text back as the same
    // list.
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

QStringList answerLines(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return textToLines(t);
}

RovianEntry selectRovianEntry(const QStringList &menuEntries, const QString &pathsText, int index)
{
    // The menu index is checked first; the paths text must then also have a line at that index.
    if (index < 0 || index >= menuEntries.size())
        throw ListIndexError(index);
    const QStringList pathLines = answerLines(pathsText);
    if (index >= pathLines.size())
        throw ListIndexError(index);
    QString line = pathLines.at(index);
    // Turning tabs into line breaks splits the line into its paths; for example, "p1\tp2" gives
    // "p1" and "p2".
    line.replace(QLatin1Char('\t'), QLatin1String("\r\n"));
    RovianEntry entry;
    entry.MenuCaption = menuEntries.at(index);
    entry.Paths = textToLines(line);
    if (entry.Paths.isEmpty())
        throw ListIndexError(0);
    return entry;
}

const QString TRovian::kAbout = QStringLiteral("TRovian 2.1: service path discovery component");

QStringList TRovian::defaultRovianURL()
{
    // The local exchange's default listen address, by name and by IP (IPv4
    // and IPv6 loopback), standing in for the exchange's public service.
    return {discoveryAddress("localhost:8080"), discoveryAddress("127.0.0.1:8080"), discoveryAddress("[::1]:8080")};
}

QStringList TRovian::localRovianURL()
{
    return {discoveryAddress("127.0.0.1:8080")};
}

QStringList TRovian::dataModuleRovianURL()
{
    return {discoveryAddress("127.0.0.1:8080"), discoveryAddress("localhost:8080")};
}

TRovian::TRovian() : m_about(kAbout), m_rovianURL(defaultRovianURL()) {}

QString TRovian::rovianURLText() const
{
    // A custom list that is empty falls back to the default addresses.
    switch (m_urlType) {
    case TRovianURLType::plLocal:
        return linesToText(localRovianURL());
    case TRovianURLType::plCustom: {
        const QString text = linesToText(m_rovianURL);
        return text.isEmpty() ? linesToText(defaultRovianURL()) : text;
    }
    case TRovianURLType::plDefault:
        break;
    }
    return linesToText(defaultRovianURL());
}

bool TRovian::Execute()
{
    // Clearing first means a failed or cancelled run leaves no results from an earlier one.
    m_paths.clear();
    m_menuCaption.clear();
    m_basePath.clear();
    m_errorMessage.clear();

    RovianUi *ui = rovianUi();
    if (!ui)
        throw Error(QStringLiteral("Path discovery has no user interface installed"));

    ConnectionDialogArgs args;
    args.caption = m_caption;
    args.rovianURL = rovianURLText();
    args.connectionDelay = m_connectionDelay;
    args.allowSetProxy = m_allowSetProxy;
    args.softwareID = m_softwareID;
    args.menuID = m_menuID;
    args.proxy = m_proxy;
    args.proxyUserName = m_proxyUserName;
    args.proxyPassword = m_proxyPassword;
    // On failure only the dialog's error text is kept; proxy changes made in the dialog are not
    // stored.
    if (!ui->showConnectionDialog(args)) {
        m_errorMessage = args.errorText;
        return false;
    }
    // Storing the proxy settings back makes the next run's dialog start with them.
    m_proxy = args.proxy;
    m_proxyUserName = args.proxyUserName;
    m_proxyPassword = args.proxyPassword;

    const QStringList entries = answerLines(args.menu);
    int index = 0;
    // The menu is shown only for two or more entries; a single entry is taken as index 0 without
    // asking.
    if (entries.size() >= 2)
        index = ui->showServiceMenu(m_caption, linesToText(entries));
    // Any index outside the entries, such as a negative one, or an empty menu ends the run with
    // false and no error message.
    if (index < 0 || index >= entries.size())
        return false;

    const RovianEntry entry = selectRovianEntry(entries, args.paths, index);
    m_menuCaption = entry.MenuCaption;
    m_paths = entry.Paths;
    // selectRovianEntry throws rather than return no paths, so the first path is always there to
    // serve as the base path.
    m_basePath = m_paths.first();
    return true;
}

} // namespace tramelo
